#!/usr/bin/env bash
# The longest runs of cuts that move no start, and the most passes, on the
# public RCPSP/max sets and on generated sets from sparse to nearly complete:
# the measurements behind the bounds K and P of the search. Takes about half
# an hour; never run by the tests.
#
#   bench/zeroruns.sh [--jobs J] WORKDIR
#
# Needs the benchmark build (see bench/README.md): build/bench/bench/zeroruns
# and the tools beside it. The public sets are read from ../shared/benchmarks
# beside the source tree when they are there. One line per set and answers:
#   set  pctneg  dlextra  instances  longest-run  longest-per-activity
#   entered  most-passes-per-activity
# where "entered" counts the instances that reach K and enter the degenerate
# mode. Results per instance stay in WORKDIR/runs.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin="$here/build/bench"
jobs=6
if [ "${1:-}" = --jobs ]; then
  jobs=$2
  shift 2
fi
[ $# -eq 1 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
work=$(mkdir -p "$1" && cd "$1" && pwd)
mkdir -p "$work/sets" "$work/runs"

public="$here/../shared/benchmarks/rcpsp-max"
cells=()  # set first last pctlist dllist
if [ -d "$public" ]; then
  for s in sm_j10 sm_j20 sm_j30 ubo10 ubo20 ubo50; do
    [ -d "$public/$s" ] || continue
    [ -d "$work/sets/$s" ] || "$bin/tools/maxnpv-import" --quiet --out "$work/sets/$s" "$public/$s" >/dev/null
    n=$(ls "$work/sets/$s" | grep -c '^D.*\.gpr$')
    cells+=("$s 1 $n 30,70 0,10")
  done
fi
# name: generator options (the set is D1..D<last>)
gensets=(
  "sparse:2000:--acts 1..998 --seed 11"
  "succ5:500:--acts 1..998 --succ 5 --seed 12"
  "succ10:500:--acts 1..998 --succ 10 --seed 12"
  "succ20:500:--acts 1..998 --succ 20 --seed 12"
  "small-succ10:2000:--acts 3..60 --succ 10 --seed 21"
  "small-succ25:2000:--acts 3..60 --succ 25 --seed 21"
  "mid-succ30:400:--acts 40..200 --succ 30 --seed 31"
  "mid-succ60:400:--acts 40..200 --succ 60 --seed 31"
)
for g in "${gensets[@]}"; do
  IFS=: read -r name last opts <<<"$g"
  if [ ! -f "$work/sets/$name/D$last.gpr" ]; then
    # shellcheck disable=SC2086
    "$bin/tools/maxnpv-gen" --first 1 --last "$last" $opts "$work/sets/$name" >/dev/null
  fi
  cells+=("$name 1 $last 30,51,70 0,10")
done

# Jobs of at most 100 instances, so that the set sizes spread over the cores.
{
  for c in "${cells[@]}"; do
    read -r name first last pcts dls <<<"$c"
    for pct in ${pcts//,/ }; do
      for dl in ${dls//,/ }; do
        for ((k = first; k <= last; k += 100)); do
          end=$((k + 99 < last ? k + 99 : last))
          out="$work/runs/$name-p$pct-d$dl-$k.txt"
          [ -s "$out" ] || echo "$bin/bench/zeroruns $work/sets/$name/ $k $end $pct $dl 0.01 > $out 2>/dev/null"
        done
      done
    done
  done
} | xargs -P "$jobs" -I{} bash -c '{}'

printf '%-14s %4s %3s %6s %8s %9s %8s %10s\n' set pctneg dl inst longest "per act" entered "passes/act"
for c in "${cells[@]}"; do
  read -r name first last pcts dls <<<"$c"
  for pct in ${pcts//,/ }; do
    for dl in ${dls//,/ }; do
      cat "$work/runs/$name-p$pct-d$dl-"*.txt | awk -v s="$name" -v p="$pct" -v d="$dl" '
        { n++; if ($4 > run) run = $4; r = $4 / $2; if (r > per) per = r; if ($5 > 0) e++
          q = $3 / $2; if (q > pass) pass = q }
        END { printf "%-14s %4s %3s %6d %8d %9.2f %8d %10.2f\n", s, p, d, n, run, per, e, pass }'
    done
  done
done
