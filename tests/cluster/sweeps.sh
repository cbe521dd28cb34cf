# Shared by the engine tests: a small grid, its plan, and the comparison of two
# results folders with the time fields aside. Sourced, after common.sh.
#
# The grid: the bundled examples D1..D12 in parts of 6 instances, and a set of
# generated instances D1..D5 whole, over pctneg {30, 70} x dlextra {0, 10} x
# rate {0.01}: 4 cells of the first set (8 parts) and 4 of the second, 12 solver
# runs in all.

# The test's own messages go to file descriptor 3, the standard error it was
# started with, so that a check of a command whose error stream goes to a file
# still reports where everyone sees it.
exec 3>&2

# Each stage says what it does, so a failure names where it was; a signal is
# reported rather than ending the test silently.
step() {
  echo "-- $*"
}
for signal in TERM INT HUP; do
  trap "echo 'stopped by SIG$signal' >&3; exit 1" $signal
done

check() {
  "$@" || { echo "FAILED: $*" >&3; exit 1; }
}
refused() {
  ! "$@" || { echo "FAILED, should not succeed: $*" >&3; exit 1; }
}

# sweeprun LIMIT LOG ARGS...: maxnpv-sweep ARGS within LIMIT seconds, its
# error stream (progress and summary) in LOG; on failure LOG is shown.
sweeprun() {
  local limit=$1 log=$2
  shift 2
  timeout "$limit" "$sweep" "$@" 2>"$log" && return 0
  echo "FAILED (status $?): maxnpv-sweep $*" >&3
  cat "$log" >&3
  return 1
}

# makeset GEN DIR: the generated set.
makeset() {
  mkdir -p "$2" && "$1" --first 1 --last 5 --acts 10..40 --seed 7 "$2" >/dev/null ||
    { echo "FAILED: maxnpv-gen" >&3; exit 1; }
}

# writeplan FILE OUT EXAMPLES GENERATED [TOML lines for the engine...]
writeplan() {
  local file=$1 out=$2 examples=$3 generated=$4
  shift 4
  {
    echo "out = \"$out\""
    echo "[[set]]"
    echo "folder = \"$examples\""
    echo "name = \"examples\""
    echo "first = 1"
    echo "last = 12"
    echo "part = 6"
    echo "[[set]]"
    echo "folder = \"$generated\""
    echo "name = \"generated\""
    echo "[grid]"
    echo "pctneg = [30, 70]"
    echo "dlextra = [0, 10]"
    echo "rate = [0.01]"
    printf '%s\n' "$@"
  } >"$file"
}

# The run folders of a results folder (those with answers.txt), relative, sorted.
runfolders() {
  (cd "$1/cells" && find . -name answers.txt -printf '%h\n' | sort)
}

# A solver file with its CPU times masked, each with the blanks before it (the
# columns are padded to a width): the time column of each solved record of
# output.txt and console row, and the figures of the average line. Everything
# else stays byte for byte.
masktimes() {
  sed -E \
    -e 's/^( *[0-9]+ +[0-9]+ +-?[0-9]+\.[0-9]+) +[0-9]+\.[0-9]+$/\1 T/' \
    -e 's/^( +D[0-9]+ +[a-z]+ +-?[0-9]+\.[0-9]+) +[0-9]+\.[0-9]+/\1 T/' \
    -e '/Average computation time/s/ +[0-9]+\.[0-9]+/ T/g' "$1"
}

# samecells A B: both results folders hold the same runs, all done, with the
# same output.txt, info.out and console.txt, byte for byte but for the times.
samecells() {
  local a=$1 b=$2 run file
  check [ "$(runfolders "$a")" = "$(runfolders "$b")" ]
  check [ -n "$(runfolders "$a")" ]
  for run in $(runfolders "$a"); do
    check [ -f "$a/cells/$run/done" ]
    check [ -f "$b/cells/$run/done" ]
    check cmp -s "$a/cells/$run/info.out" "$b/cells/$run/info.out"
    check cmp -s "$a/cells/$run/answers.txt" "$b/cells/$run/answers.txt"
    for file in output.txt console.txt; do
      if ! cmp -s <(masktimes "$a/cells/$run/$file") <(masktimes "$b/cells/$run/$file"); then
        echo "FAILED: $run/$file differs beyond the time fields:" >&3
        diff <(masktimes "$a/cells/$run/$file") <(masktimes "$b/cells/$run/$file") | head -20 >&3
        exit 1
      fi
    done
  done
}

# The value of key in a flat TOML file, quotes removed.
tomlvalue() {
  sed -n "s/^$2 = \"\{0,1\}\([^\"]*\)\"\{0,1\}$/\1/p" "$1" | head -1
}

# noneleft WORK: no process runs with its working folder under WORK (the
# solver runs in its cell's folder, the worker and GNU parallel beside it).
noneleft() {
  local cwd pid left=""
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$pid" = "$$" ] && continue
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || continue
    case $cwd in "$1"/*) left="$left $pid" ;; esac
  done
  [ -z "$left" ] || { echo "left running under $1:$left" >&2; ps -o pid,cmd -p ${left// /,} >&2; return 1; }
}

# A name the engines must take as it is, in every path of a plan: a space, both
# quotes, $(), backticks, ;, % and %% (Slurm's pattern character and its
# escape), GNU parallel's {}, a leading - and a letter beyond ASCII.
odd="-a b'c\"d \$(touch INJECTED1) \`touch INJECTED2\`;touch INJECTED3 %j %% {} é"

# $1 as a TOML basic string.
tomlstring() {
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  printf '"%s"' "$s"
}

# writeoddplan FILE OUT SETFOLDER SOLVER [TOML lines...]: the
# generated set in parts of 2 over pctneg {30, 70}, 6 solver runs; the lines
# follow the [run] table that names the solver.
writeoddplan() {
  local file=$1 out=$2 set=$3 solver=$4
  shift 4
  {
    echo "out = $(tomlstring "$out")"
    echo "[[set]]"
    echo "folder = $(tomlstring "$set")"
    echo "name = \"odd\""
    echo "part = 2"
    echo "[grid]"
    echo "pctneg = [30, 70]"
    echo "dlextra = [0]"
    echo "rate = [0.01]"
    echo "[run]"
    echo "solver = $(tomlstring "$solver")"
    printf '%s\n' "$@"
  } >"$file"
}

# oddsetup WORK GENERATED: WORK/$odd holding a copy of the solver and of the tool
# in bin/, the generated set, and nothing else; prints that folder.
oddsetup() {
  local root="$1/$odd"
  mkdir -p "$root/bin" && cp "$solver" "$root/bin/maxnpv" && cp "$sweep" "$root/bin/maxnpv-sweep" &&
    cp -r "$2" "$root/$odd set" || { echo "FAILED: the folder of odd names" >&3; exit 1; }
  printf '%s\n' "$root"
}

# injected WORK DIR...: the files a command run out of a name would have made,
# anywhere under WORK or right in one of the DIRs (the working folders of the
# runner and of a remote login).
injected() {
  find "$1" -name 'INJECTED*' -print 2>/dev/null
  shift
  find "$@" -maxdepth 1 -name 'INJECTED*' -print 2>/dev/null
}
