#!/usr/bin/env bash
# The zero-lag family of bench/families.py (every arc tight at the earliest starts) from
# 1,000 to 32,768 activities: the search in process (solvebatch) beside the fair LP's dual
# simplex (lpbatch), at K K 30 10 0.01. Takes about two minutes; never run by the tests.
#
#   bench/zerolag.sh [--sizes "1000 2048 ..."] [--rounds R]
#
# Needs the benchmark build (see bench/README.md): build/bench/bench/solvebatch and lpbatch.
# One line per size: passes, the search's seconds, the dual's, and the dual over the search.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sizes="1000 2048 4096 8194 16386 32768"
rounds=1
while [ $# -gt 0 ]; do
    case "$1" in
        --sizes) sizes=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        *) sed -n '2,9p' "$0" >&2; exit 2 ;;
    esac
done
solve=$root/build/bench/bench/solvebatch
lp=$root/build/bench/bench/lpbatch
[ -x "$solve" ] && [ -x "$lp" ] || { echo "bench/zerolag.sh: build the benchmark build first" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-zerolag.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

echo "| activities | passes | search (s) | LP's dual (s) | dual / search |"
echo "|---:|---:|---:|---:|---:|"
for n in $sizes; do
    d=$tmp/z$n
    "$root/bench/families.py" zerolag "$n" "$d"
    # solve DIR PCTNEG K ROUND SOLVE_US PASSES_US PASSES; lp DIR PCTNEG K ROUND BUILD_US DUAL_US STATUS ...
    "$solve" --max-activities 32768 "$rounds" "$n" "$n" 30 10 0.01 "$d" >"$tmp/solve.txt"
    "$lp" --max-activities 32768 "$rounds" "$n" "$n" 30 10 0.01 "$d" >"$tmp/lp.txt"
    awk -v n="$n" 'FILENAME ~ /solve/ && $1 == "solve" { s += $6; p = $8; ns++ }
        FILENAME ~ /lp/ && $1 == "lp" { l += $7; nl++; if ($8 != 0) bad = 1 }
        END { if (bad) print "bench/zerolag.sh: the dual did not prove an optimum at " n > "/dev/stderr"
              printf "| %d | %d | %.3f | %.3f | %.2f |\n", n, p, s / ns / 1e6, l / nl / 1e6, (l / nl) / (s / ns) }' \
        "$tmp/solve.txt" "$tmp/lp.txt"
done
