#!/usr/bin/env bash
# A cycle of positive length against the same network without it, side by side (hyperfine):
# the solver on the family of bench/families.py (about 15 forward arcs per activity and the
# two arcs 2->3, 3->2) and on maxnpv-gen's networks with and without --fault cycle, and
# maxnpv-verify on the first family. Takes about five minutes; never run by the tests.
#
#   bench/cycles.sh [--sizes "8192 16384 32768"] [--runs R]
#
# One line per size and family: the mean seconds with the cycle, without it, and the ratio.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sizes="8192 16384 32768"
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
        --sizes) sizes=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) sed -n '2,9p' "$0" >&2; exit 2 ;;
    esac
done
bin=$root/build/release
maxnpv=$bin/maxnpv
verify=$bin/tools/maxnpv-verify
gen=$bin/tools/maxnpv-gen
[ -x "$maxnpv" ] && [ -x "$verify" ] && [ -x "$gen" ] ||
    { echo "bench/cycles.sh: build the release preset first" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "bench/cycles.sh: needs hyperfine" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-cycles.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# side LABEL RUNS COMMAND-WITH COMMAND-WITHOUT: one table row from one hyperfine run.
side() {
    hyperfine -i --style none --warmup 0 --runs "$2" --export-csv "$tmp/hf.csv" -n with "$3" -n without "$4" \
        >/dev/null 2>>"$tmp/hyperfine.log"
    awk -F, -v label="$1" 'NR == 2 { w = $2 } NR == 3 { o = $2 }
        END { printf "| %s | %.3f | %.3f | %.2f |\n", label, w, o, w / o }' "$tmp/hf.csv"
}

echo "| size, family, program | with the cycle (s) | without (s) | ratio |"
echo "|---|---:|---:|---:|"
for n in $sizes; do
    for v in with without; do
        d=$tmp/fam$n$v
        "$root/bench/families.py" cycle "$n" "$d" $([ $v = without ] && echo --plain)
        echo "1 1 30 10 0.01" >"$d/answers.txt"
        d=$tmp/gen$n$v
        "$gen" --first 1 --last 1 --acts $((n - 2)) --succ 3 --seed 3 $([ $v = with ] && echo --fault cycle) \
            "$d" >/dev/null
        echo "1 1 30 10 0.01" >"$d/answers.txt"
    done
    (cd "$tmp/fam${n}with" && "$maxnpv" --max-activities 32768 <answers.txt >/dev/null)
    grep -q "cycle of positive length" "$tmp/fam${n}with/output.txt" ||
        { echo "bench/cycles.sh: no cycle named at $n" >&2; exit 1; }
    for f in fam gen; do
        side "$n, $([ $f = fam ] && echo "forward arcs" || echo "maxnpv-gen --succ 3"), maxnpv" "$runs" \
            "cd '$tmp/${f}${n}with' && '$maxnpv' --max-activities 32768 < answers.txt" \
            "cd '$tmp/${f}${n}without' && '$maxnpv' --max-activities 32768 < answers.txt"
    done
    side "$n, forward arcs, maxnpv-verify" 1 \
        "cd '$tmp/fam${n}with' && '$verify' --answers answers.txt --max-activities 32768" \
        "cd '$tmp/fam${n}without' && '$verify' --answers answers.txt --max-activities 32768"
done
