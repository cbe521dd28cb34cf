#!/usr/bin/env bash
# Benchmark of maxnpv-sweep collect on a grid the size of a paper's (not run by the tests):
# a synthetic results folder (real instance files from maxnpv-gen, records in the solver's
# formats) of SETS sets x 5 pctneg x 3 dlextra x 3 rates of INSTANCES instances, collected
# with plots, by this build and, if given, by another build of maxnpv-sweep beside it. Prints
# the wall time, the peak memory, what each closing line names and the pictures' sizes.
#
#   bench/collect_bench.sh [--before OLD/maxnpv-sweep] [SETS INSTANCES]   (21 81: 945 cells)
#
# Needs a release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release
before=""
if [ "${1:-}" = "--before" ]; then before=$2; shift 2; fi
sets=${1:-21}
instances=${2:-81}
work=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-collect-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

COLLECT_GRID="$work/grid" COLLECT_GRID_SIZE="$sets $instances" "$bin/tests/collect/collect_tests" \
  --gtest_also_run_disabled_tests --gtest_filter=CollectLarge.DISABLED_WriteGrid > /dev/null
echo "machine: $(nproc) cores ($(lscpu | sed -n 's/^Model name: *//p')), load $(cut -d' ' -f1-3 /proc/loadavg)"
run() {  # run NAME SWEEP: collect a copy of the grid with that build
  local name=$1 tool=$2
  cp -a "$work/grid/results" "$work/$name"
  local status=0
  /usr/bin/time -f '%e %M' -o "$work/$name.time" "$tool" collect "$work/$name" > "$work/$name.out" 2> "$work/$name.err" ||
    status=$?
  read -r wall kib < <(tail -1 "$work/$name.time")
  echo "== $name: exit $status, ${wall} s, peak $((kib / 1024)) MiB"
  cat "$work/$name.out"
  grep -v '^maxnpv-sweep collect: note' "$work/$name.err" | head -5 || true
  (cd "$work/$name/plots" && for f in *.png *.svg *.pdf; do [ ! -e "$f" ] || printf '  %-24s %9d bytes\n' "$f" "$(stat -c %s "$f")"; done)
}
[ -n "$before" ] && run before "$before"
run after "$bin/tools/maxnpv-sweep"
