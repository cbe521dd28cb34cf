#!/usr/bin/env bash
# The certificate checker (maxnpv-verify --certificates) against the LP verifier
# (maxnpv-verify) and the solve itself, per instance, on generated networks of 500 and
# 1000 activities in both directions. Every run is a whole process; the times are its
# CPU seconds (user + system) divided by the instances, so that other work on the
# machine counts as little as it can (to the microsecond, by wait4); the search's own time is the solver's cpu_ns in
# instances.csv. Never run by the tests.
#
#   bench/certificates.sh [--solver BIN] [--count K] [--jobs J] WORKDIR
#
# --solver defaults to build/release/maxnpv (it must know --schedules), --count to 20
# instances per set, --jobs to 4 cells at a time. A cell whose table line is already in
# WORKDIR/cells/ is not run again. The table goes to standard output and WORKDIR/table.txt.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
solver="$here/build/release/maxnpv"
gen="$here/build/release/tools/maxnpv-gen"
verify="$here/build/release/tools/maxnpv-verify"
count=20
jobs=4
while [ $# -gt 1 ]; do
  case "$1" in
    --solver) solver=$(realpath "$2"); shift 2 ;;
    --count) count=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
work=$(mkdir -p "$1" && cd "$1" && pwd)
mkdir -p "$work/sets" "$work/cells"

# Network styles: the generator's defaults (2 successors), half the pairs with a maximal
# lag, order strength 0.3, and 5 successors.
styles="plain: maxlags:--max-share=0.5 os0.3:--os=0.3 succ5:--succ=5"
answers="30,10,0.05 80,10,0.01 51,0,0.01 30,200,1"

for acts in 498 998; do
  for style in $styles; do
    name=${style%%:*}
    args=${style#*:}
    dir="$work/sets/$name-$((acts + 2))"
    if [ ! -f "$dir/D$count.gpr" ]; then
      mkdir -p "$dir"
      # shellcheck disable=SC2086
      "$gen" --first 1 --last "$count" --acts "$acts" --seed 16 ${args//=/ } "$dir" >/dev/null
    fi
  done
done

# The CPU seconds (user + system, to the microsecond) of one command, into the file $1;
# stdin and stdout as given to this function.
cputime() {
  local into=$1
  shift
  python3 -c '
import os, resource, sys
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
_, status, use = os.wait4(pid, 0)
open(sys.argv[1], "w").write("%.6f\n" % (use.ru_utime + use.ru_stime))
' "$into" "$@"
}

# One cell: a set and the answers. Leaves its table line in cells/<set>-<answers>.
runcell() {
  local set=$1 pct=$2 dl=$3 rate=$4
  local out="$work/cells/$set-p$pct-d$dl-r$rate"
  [ -f "$out" ] && return
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX")
  ln -s "$work/sets/$set"/D*.gpr "$dir/"
  cd "$dir"
  printf '1\n%s\n%s\n%s\n%s\n\n' "$count" "$pct" "$dl" "$rate" >answers.txt
  local args="--first 1 --last $count --pctneg $pct --dlextra $dl --rate $rate"
  cputime solve.time "$solver" --schedules <answers.txt >/dev/null 2>&1
  # shellcheck disable=SC2086
  cputime check.time "$verify" --certificates $args >check.txt 2>&1
  # shellcheck disable=SC2086
  cputime lp.time "$verify" $args >lp.txt 2>&1
  local search proved agree
  search=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "cpu_ns") c = i; next } { s += $c; n++ }
                    END { printf "%.3f", n ? s / n / 1e6 : 0 }' instances.csv)
  proved=$(tail -1 check.txt | awk '{ print $1 }')
  agree=$(tail -1 lp.txt | awk '{ print $1 }')
  # ms per instance of a whole run, and without the program's start (which loads CLP)
  local chk lp slv chk0 lp0
  chk=$(awk -v k="$count" '{ printf "%.3f", $1 * 1000 / k }' check.time)
  lp=$(awk -v k="$count" '{ printf "%.3f", $1 * 1000 / k }' lp.time)
  slv=$(awk -v k="$count" '{ printf "%.3f", $1 * 1000 / k }' solve.time)
  chk0=$(awk -v k="$count" -v s="$(cat "$work/start.time")" '{ printf "%.3f", ($1 - s) * 1000 / k }' check.time)
  lp0=$(awk -v k="$count" -v s="$(cat "$work/start.time")" '{ printf "%.3f", ($1 - s) * 1000 / k }' lp.time)
  printf '%-12s %3s %4s %5s %4s | %6s %7s | %7s %7s | %7s %7s %8s %8s | %7s %7s\n' "$set" "$pct" "$dl" "$rate" "$count" \
    "$proved" "$agree" "$search" "$slv" "$chk" "$chk0" "$lp" "$lp0" \
    "$(awk -v a="$lp0" -v b="$chk0" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="$chk0" -v b="$search" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" >"$out"
  cd "$work"
  rm -rf "$dir"
}
export -f runcell cputime
# the start of maxnpv-verify alone: the least of five
for i in 1 2 3 4 5; do cputime "$work/start.$i" "$verify" --help >/dev/null; done
sort -n "$work"/start.[1-5] | head -1 >"$work/start.time"
export work count solver verify

for acts in 500 1000; do
  for style in $styles; do
    for a in $answers; do
      IFS=, read -r pct dl rate <<<"$a"
      echo "${style%%:*}-$acts $pct $dl $rate"
    done
  done
done | xargs -P "$jobs" -L 1 bash -c 'runcell "$@"' _

{
  echo "ms of CPU per instance. search: the solver's search (cpu_ns of instances.csv); solve: the solver's whole run;"
  echo "check: maxnpv-verify --certificates, lp: maxnpv-verify, whole runs, and (check0, lp0) without the start of"
  echo "the program ($(awk '{ printf "%.1f", $1 * 1000 }' "$work/start.time") ms, mostly loading CLP); lp0/check0; check0/search"
  printf '%-12s %3s %4s %5s %4s | %6s %7s | %7s %7s | %7s %7s %8s %8s | %7s %7s\n' set pct dl rate inst proved lpagree \
    search solve check check0 lp lp0 lp/chk chk/srch
  for acts in 500 1000; do
    for style in $styles; do
      for a in $answers; do
        IFS=, read -r pct dl rate <<<"$a"
        cat "$work/cells/${style%%:*}-$acts-p$pct-d$dl-r$rate"
      done
    done
  done
} | tee "$work/table.txt"
