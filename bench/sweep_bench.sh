#!/usr/bin/env bash
# Benchmark of maxnpv-sweep's local engine (not run by the tests):
#  1. parallel efficiency T(jobs 1) / (N x T(jobs N)) on a grid of generated instances of
#     100 to 1000 activities whose jobs-1 wall time is a minute or more;
#  2. the runner's own overhead per cell: the wall time of a grid of empty cells (one
#     3-activity instance each), beside the same solver runs started by a plain loop.
# Both sweeps of 1 must give the same values and passes as the sweep with N jobs.
#
#   bench/sweep_bench.sh [N]        N: jobs of the parallel sweep (default: the core count)
#
# Needs a release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release
sweep=$bin/tools/maxnpv-sweep
jobs=${1:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-sweep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() { date +%s.%N; }
timed() {  # timed VAR command...: wall seconds of the command into VAR
  local var=$1 start end
  shift
  start=$(seconds)
  "$@"
  end=$(seconds)
  printf -v "$var" '%s' "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')"
}

echo "machine: $(nproc) cores ($(lscpu | sed -n 's/^Model name: *//p')), load $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. Efficiency: 200 instances of 100..1000 activities, 36 cells in parts of 50 instances.
"$bin/tools/maxnpv-gen" --first 1 --last 200 --acts 98..998 --max-share 0.3 --seed 2026 "$work/big" >/dev/null
cat >"$work/big.toml" <<EOF
[[set]]
folder = "big"
part = 50
[grid]
pctneg = [10, 30, 70, 90]
dlextra = [0, 10, 40]
rate = [0.005, 0.01, 0.05]
EOF
timed t1 "$sweep" run "$work/big.toml" --out "$work/one" --jobs 1 2>/dev/null
timed tn "$sweep" run "$work/big.toml" --out "$work/many" --jobs "$jobs" 2>/dev/null
# Values and passes (not times) agree run for run.
for r in $(cd "$work/one/cells" && find . -name output.txt | sort); do
  cmp -s <(awk 'NF == 4 { print $1, $2, $3 }' "$work/one/cells/$r") <(awk 'NF == 4 { print $1, $2, $3 }' "$work/many/cells/$r") ||
    { echo "values differ in $r" >&2; exit 1; }
done
runs=$(find "$work/one/cells" -name done | wc -l)
cpu=$(cat "$work"/one/cells/*/*/*/output.txt | awk 'NF == 4 { s += $4 } END { printf "%.1f", s }')
echo "efficiency: $runs runs ($((runs / 4)) cells of 200 instances), solver CPU time reported $cpu s"
awk -v t1="$t1" -v tn="$tn" -v n="$jobs" 'BEGIN {
  printf "  jobs 1: %.1f s   jobs %d: %.1f s   speed-up %.2f   efficiency %.1f %%\n", t1, n, tn, t1 / tn, 100 * t1 / (n * tn) }'

# 2. Overhead: 1000 empty cells (50 pctneg x 10 dlextra x 2 rates over one tiny instance).
"$bin/tools/maxnpv-gen" --first 1 --last 1 --acts 1 --succ 0 --seed 1 "$work/tiny" >/dev/null
cat >"$work/tiny.toml" <<EOF
[[set]]
folder = "tiny"
[grid]
pctneg = [$(seq -s, 0 49)]
dlextra = [$(seq -s, 0 9)]
rate = [0.01, 0.02]
EOF
cells=1000
timed e1 "$sweep" run "$work/tiny.toml" --out "$work/empty1" --jobs 1 2>/dev/null
timed en "$sweep" run "$work/tiny.toml" --out "$work/emptyn" --jobs "$jobs" 2>/dev/null
timed again "$sweep" run "$work/tiny.toml" --out "$work/empty1" --jobs 1 2>/dev/null
# The same 1000 solver runs, one after the other, by a plain loop in one folder.
mkdir "$work/loop" && ln -s "$work/tiny/D1.gpr" "$work/loop/D1.gpr"
loop() {
  cd "$work/loop"
  for p in $(seq 0 49); do for d in $(seq 0 9); do for r in 0.01 0.02; do
    printf '1\n1\n%s\n%s\n%s\n' "$p" "$d" "$r" | "$bin/maxnpv" >/dev/null
  done; done; done
}
timed bare loop
echo "overhead: $cells empty cells"
awk -v e1="$e1" -v en="$en" -v bare="$bare" -v again="$again" -v n="$jobs" -v c="$cells" 'BEGIN {
  printf "  jobs 1: %.1f ms per cell (the solver alone in a plain loop: %.1f ms, so %.1f ms of the runner)\n", 1000 * e1 / c, 1000 * bare / c, 1000 * (e1 - bare) / c
  printf "  jobs %d: %.2f ms per cell of wall time\n", n, 1000 * en / c
  printf "  a rerun with every cell done: %.2f s for %d cells\n", again, c }'
