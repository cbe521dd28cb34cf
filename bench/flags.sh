#!/usr/bin/env bash
# The cost of the solver's flags on whole batches: maxnpv --schedules and maxnpv
# --time-limit against maxnpv without flags, on the same generated instances.
#
#   bench/flags.sh [--count N] [--sizes "500 1000"] [--rounds R] [--runs M] [--keep]
#
#   --count N    instances per size (default 20)
#   --sizes ...  activities per file, dummies included (default 1000)
#   --rounds R   hyperfine rounds, the order of the commands turned each round (default 30)
#   --runs M     runs of each command per round (default 3)
#   --keep       keep the temporary folder (instances, hyperfine's CSV files)
#
# For every size it generates one set of the family of bench/speed (maxnpv-gen --succ 3
# --max-share 0.2 --seed 20) and times whole batches, process start to exit, in both
# search directions (pctneg 20 and 80, dlextra 10, rate 0.01): no flag, --schedules, and
# --time-limit 1000 (a limit never reached, so that only its clock readings cost), and no
# flag once more, whose ratio to the first shows the noise of the machine. Each
# round runs the four commands side by side in another order, so that the machine's load
# at the time falls on all of them alike: the cost of a flag is the median over the rounds
# of the round's ratio of median wall times, with the quartiles of those ratios; the time
# of a command is the median over the rounds. Before timing, it checks that the flags
# leave output.txt as it is (times aside) and that schedules.csv holds a row per activity.
# Where valgrind is installed it also counts the instructions of one batch of each command
# (callgrind, user space only): a figure that the machine's load does not move, for a
# shared machine whose wall times scatter by more than the cost looked for. The target:
# --schedules costs at most 5 % of the batch on 1000 activities.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=20
sizes="1000"
rounds=30
runs=3
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    --count) count=${2:?--count needs a number}; shift ;;
    --sizes) sizes=${2:?--sizes needs a list}; shift ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift ;;
    --runs) runs=${2:?--runs needs a number}; shift ;;
    --keep) keep=1 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/flags.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
for n in "$count" "$rounds" "$runs"; do
    if ! [ "$n" -ge 1 ] 2>/dev/null; then
        echo "bench/flags.sh: --count, --rounds and --runs take a number, 1 or more" >&2
        exit 2
    fi
done
for s in $sizes; do
    if ! [ "$s" -ge 3 ] 2>/dev/null || [ "$s" -gt 1000 ]; then
        echo "bench/flags.sh: sizes are activities per file, 3..1000" >&2
        exit 2
    fi
done
command -v hyperfine >/dev/null || { echo "bench/flags.sh: needs hyperfine" >&2; exit 2; }

bin=$root/build/release
maxnpv=$bin/maxnpv
gen=$bin/tools/maxnpv-gen
[ -x "$maxnpv" ] && [ -x "$gen" ] || { echo "bench/flags.sh: build the release preset first" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-flags.XXXXXX")
if [ "$keep" = 1 ]; then echo "keeping $tmp" >&2; else trap 'rm -rf "$tmp"' EXIT; fi

masked() {
    sed -E 's/^( *-?[0-9]+ +[0-9]+ +-?[0-9]+\.[0-9]{2} +)[0-9.]+$/\1#/; s/: +[0-9.]+  \(standard deviation : +[0-9.]+\)/#/' "$1"
}

# The run without flags twice: the ratio of the second to the first shows the noise.
names=(plain schedules timelimit again)
flags=("" "--schedules" "--time-limit 1000" "")
results=$tmp/results
: >"$results"
for s in $sizes; do
    set=$tmp/a$s
    "$gen" --first 1 --last "$count" --acts $((s - 2)) --succ 3 --max-share 0.2 --seed 20 "$set" >/dev/null
    for p in 20 80; do
        printf '1 %d %d 10 0.01\n' "$count" "$p" >"$set/p$p.txt"
        cd "$set"
        "$maxnpv" <"p$p.txt" >/dev/null
        masked output.txt >"$tmp/plain.out"
        for f in "--schedules" "--time-limit 1000"; do
            # shellcheck disable=SC2086
            "$maxnpv" $f <"p$p.txt" >/dev/null
            if ! cmp -s <(masked output.txt) "$tmp/plain.out"; then
                echo "bench/flags.sh: maxnpv $f changes output.txt" >&2
                exit 1
            fi
        done
        "$maxnpv" --schedules <"p$p.txt" >/dev/null
        rows=$(($(wc -l <schedules.csv) - 1))
        if [ "$rows" -ne $((count * s)) ]; then
            echo "bench/flags.sh: schedules.csv has $rows rows, not $((count * s))" >&2
            exit 1
        fi
        for r in $(seq "$rounds"); do
            args=()
            for k in 0 1 2 3; do
                i=$(((k + r) % 4))
                args+=(-n "${names[$i]}" "'$maxnpv' ${flags[$i]} < p$p.txt")
            done
            hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$tmp/hf.$s.$p.$r.csv" "${args[@]}" >/dev/null 2>>"$tmp/hyperfine.log"
            # command,mean,stddev,median,user,system,min,max in seconds
            awk -F, -v s="$s" -v p="$p" -v r="$r" 'NR > 1 { printf "%s %s %s %s %.9f\n", s, p, r, $1, $4 }' \
                "$tmp/hf.$s.$p.$r.csv" >>"$results"
        done
        cd "$tmp"
    done
done

# Instructions of one batch of each command, in user space.
instructions=$tmp/instructions
: >"$instructions"
if command -v valgrind >/dev/null; then
    for s in $sizes; do
        cd "$tmp/a$s"
        for p in 20 80; do
            for i in 0 1 2; do
                # shellcheck disable=SC2086
                valgrind --tool=callgrind --callgrind-out-file=/dev/null "$maxnpv" ${flags[$i]} <"p$p.txt" \
                    >/dev/null 2>"$tmp/callgrind.log"
                n=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$tmp/callgrind.log")
                echo "$s $p ${names[$i]} $n" >>"$instructions"
            done
        done
    done
    cd "$tmp"
fi

# Quartiles and median of a column of numbers.
quartiles() {
    sort -g | awk '{ v[NR] = $1 }
        function at(q,   x, i) { x = 1 + q * (NR - 1); i = int(x); return v[i] + (x - i) * (v[i + 1] - v[i]) }
        END { printf "%.4f %.4f %.4f\n", at(0.25), at(0.5), at(0.75) }'
}
echo "Whole batches of $count instances; $rounds rounds of $runs runs of each command, side by side."
echo "Time: median over the rounds of the median wall time, ms per instance. Ratio: median over the"
echo "rounds of the round's time with the flag over the time without, [first quartile, third quartile]."
echo
echo "| acts | pctneg | no flag | --schedules | ratio | --time-limit 1000 | ratio | no flag again: ratio |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for s in $sizes; do
    for p in 20 80; do
        timeof() { awk -v s="$s" -v p="$p" -v c="$1" '$1 == s && $2 == p && $4 == c { print $5 }' "$results" | quartiles; }
        ratio() {
            awk -v s="$s" -v p="$p" -v c="$1" '$1 == s && $2 == p { t[$3 " " $4] = $5; r[$3] = 1 }
                END { for (k in r) print t[k " " c] / t[k " plain"] }' "$results" | quartiles
        }
        read -r _ plain _ < <(timeof plain)
        read -r _ sched _ < <(timeof schedules)
        read -r _ limit _ < <(timeof timelimit)
        read -r s1 s2 s3 < <(ratio schedules)
        read -r l1 l2 l3 < <(ratio timelimit)
        read -r a1 a2 a3 < <(ratio again)
        awk -v s="$s" -v p="$p" -v n="$count" -v a="$plain" -v b="$sched" -v c="$limit" \
            -v s1="$s1" -v s2="$s2" -v s3="$s3" -v l1="$l1" -v l2="$l2" -v l3="$l3" -v a1="$a1" -v a2="$a2" -v a3="$a3" \
            'BEGIN { printf "| %d | %d | %.3f | %.3f | %.3f [%.3f, %.3f] | %.3f | %.3f [%.3f, %.3f] | %.3f [%.3f, %.3f] |\n",
                     s, p, a * 1000 / n, b * 1000 / n, s2, s1, s3, c * 1000 / n, l2, l1, l3, a2, a1, a3 }'
    done
done
if [ -s "$instructions" ]; then
    echo
    echo "Instructions of one batch (callgrind, user space), and the ratio to the run without flags:"
    echo
    echo "| acts | pctneg | no flag | --schedules | ratio | --time-limit 1000 | ratio |"
    echo "|---:|---:|---:|---:|---:|---:|---:|"
    awk '{ n[$1 " " $2 " " $3] = $4; key[$1 " " $2] = 1 }
        END { for (k in key) { split(k, f, " "); a = n[k " plain"]; b = n[k " schedules"]; c = n[k " timelimit"]
              printf "| %d | %d | %d | %d | %.4f | %d | %.4f |\n", f[1], f[2], a, b, b / a, c, c / a } }' \
        "$instructions" | sort -t'|' -k2,2n -k3,3n
fi
