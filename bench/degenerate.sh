#!/usr/bin/env bash
# Passes and CPU time of the backward search on dense generated networks, where
# long runs of cuts that move no start used to stall it, and every value
# checked by maxnpv-verify. Takes about a quarter of an hour on six cores;
# never run by the tests.
#
#   bench/degenerate.sh [--before BIN] [--after BIN] [--cap SECONDS] [--jobs J]
#                       [--seeds "5 6"] [--succ "50 100"] [--last K] WORKDIR
#
# --before names a solver built from an earlier revision (its runs are cut off
# after --cap seconds, 60 by default); --after defaults to build/release/maxnpv
# ("none" runs the earlier revision alone).
# Each instance runs alone in WORKDIR/runs/<label>/<cell>/<k>; a run whose
# status is already there is not repeated. The table goes to standard output
# and to WORKDIR/table.txt.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
before=""
after="$here/build/release/maxnpv"
gen="$here/build/release/tools/maxnpv-gen"
verify="$here/build/release/tools/maxnpv-verify"
cap=60
jobs=6
seeds="5 6"
succs="50 100"
last=5
pcts="51 70 100"
dls="0 10"
rate=0.01
while [ $# -gt 1 ]; do
  case "$1" in
    --before) before=$(realpath "$2"); shift 2 ;;
    --after) after=$2; [ "$2" = none ] || after=$(realpath "$2"); shift 2 ;;
    --cap) cap=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --succ) succs=$2; shift 2 ;;
    --last) last=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
work=$(mkdir -p "$1" && cd "$1" && pwd)

for succ in $succs; do
  for seed in $seeds; do
    set_dir="$work/sets/s$succ-seed$seed"
    if [ ! -f "$set_dir/D$last.gpr" ]; then
      mkdir -p "$set_dir"
      "$gen" --first 1 --last "$last" --acts 998 --succ "$succ" --seed "$seed" "$set_dir" >/dev/null
    fi
  done
done

# One run: label binary cap set cell k pct dl. Leaves output.txt, stderr.txt,
# status and verify.txt in its own directory.
runone() {
  local label=$1 bin=$2 limit=$3 set_dir=$4 cell=$5 k=$6 pct=$7 dl=$8
  local dir="$work/runs/$label/$cell/$k"
  if [ ! -f "$dir/status" ]; then
    mkdir -p "$dir"
    ln -sf "$set_dir/D$k.gpr" "$dir/D$k.gpr"
    printf '%s %s %s %s %s\n' "$k" "$k" "$pct" "$dl" "$rate" >"$dir/answers.txt"
    local status=0
    (cd "$dir" && timeout "$limit" "$bin" <answers.txt >console.txt 2>stderr.txt) || status=$?
    echo "$status" >"$dir/status"
  fi
  if [ ! -f "$dir/verify.txt" ]; then
    (cd "$dir" && "$verify" --answers answers.txt --quiet >verify.txt 2>&1) || true
  fi
}
export -f runone
export work rate verify

{
  for succ in $succs; do
    for seed in $seeds; do
      for pct in $pcts; do
        for dl in $dls; do
          for k in $(seq 1 "$last"); do
            cell="s$succ-seed$seed-p$pct-d$dl"
            if [ -n "$before" ]; then echo "before $before $cap $work/sets/s$succ-seed$seed $cell $k $pct $dl"; fi
            if [ "$after" != none ]; then echo "after $after 3600 $work/sets/s$succ-seed$seed $cell $k $pct $dl"; fi
          done
        done
      done
    done
  done
} | xargs -P "$jobs" -L 1 bash -c 'runone "$@"' _

# passes, seconds and verdict of one run, or "-  >cap  -" when it was cut off.
cellof() {
  local dir="$work/runs/$1/$2/$3"
  [ -d "$dir" ] || { echo "- - -"; return; }
  if [ "$(cat "$dir/status")" = 124 ]; then
    echo "- >$cap -"
    return
  fi
  local rec passes secs verdict
  rec=$(awk -v k="$3" '$1 == k { print $2, $4; exit }' "$dir/output.txt")
  passes=${rec% *}
  secs=${rec#* }
  verdict=$(tail -1 "$dir/verify.txt" | awk '{ print ($1 == 1 && $3 == 0) ? "ok" : "FAIL" }')
  echo "$passes $secs $verdict"
}

{
  printf '%-5s %-5s %-3s %-4s %-3s | %9s %8s %-4s | %9s %8s %-4s %s\n' succ seed k pct dl \
    "passes" "cpu s" "chk" "passes" "cpu s" "chk" "mode"
  printf '%-23s | %-24s | %s\n' "" "before" "after"
  for succ in $succs; do
    for seed in $seeds; do
      for pct in $pcts; do
        for dl in $dls; do
          for k in $(seq 1 "$last"); do
            cell="s$succ-seed$seed-p$pct-d$dl"
            b="- - -"
            if [ -n "$before" ]; then b=$(cellof before "$cell" "$k"); fi
            a=$(cellof after "$cell" "$k")
            # How often the mode began, from the solver's error-stream line.
            entered=$(sed -n 's/.*(entered \([0-9]*\) time.*/\1/p' "$work/runs/after/$cell/$k/stderr.txt" 2>/dev/null || true)
            # shellcheck disable=SC2086
            printf '%-5s %-5s %-3s %-4s %-3s | %9s %8s %-4s | %9s %8s %-4s %s\n' "$succ" "$seed" "$k" "$pct" "$dl" \
              $b $a "${entered:--}"
          done
        done
      done
    done
  done
} | tee "$work/table.txt"

# Per cell: instances; before: solved within the cap, their passes and CPU
# seconds, cut off; after: passes, CPU seconds, the slowest, instances in the
# mode; values confirmed by the verifier, before and after.
echo
awk '
  NR > 2 {
    key = sprintf("%-4s %-4s %-3s", $1, $4, $5)
    if (!(key in n)) order[++cells] = key
    n[key]++
    if ($8 ~ /^>/) cut[key]++
    else if ($8 != "-") { bs[key]++; bp[key] += $7; bt[key] += $8 }
    if ($12 != "-") { ap[key] += $11; at[key] += $12; if ($12 > amax[key]) amax[key] = $12 }
    if ($14 != "-") mode[key]++
    if ($9 == "ok") bok[key]++
    if ($13 == "ok") aok[key]++
  }
  END {
    printf "%-13s %4s | %6s %10s %8s %4s | %10s %8s %7s %4s | %9s\n", "succ pct dl", "inst", "solved", "passes",
      "cpu s", "cut", "passes", "cpu s", "slowest", "mode", "verified"
    for (i = 1; i <= cells; i++) {
      k = order[i]
      printf "%-13s %4d | %6d %10d %8.1f %4d | %10d %8.1f %7.1f %4d | %4d %4d\n", k, n[k], bs[k], bp[k], bt[k], cut[k],
        ap[k], at[k], amax[k], mode[k], bok[k], aok[k]
    }
  }' "$work/table.txt" | tee "$work/summary.txt"
