#!/usr/bin/env bash
# scripts/example builds every program that tools/CMakeLists.txt makes, besides
# the solver, so that a new user has the tools the README's experiments name.
# The example runs in a copy of its tree with a stand-in cmake on PATH that
# notes the targets it is asked for and makes a stand-in of each (a program
# that reads its input and ends), and a stand-in scripts/setup.
#
#   example_test.sh SOURCE
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: example_test.sh SOURCE" >&2; exit 2; }
src=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-example.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  cat "$work/out" >&2 2>/dev/null
  exit 1
}

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/examples" "$work/bin"
cp "$src/scripts/example" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/setup"
chmod +x "$tree/scripts/setup"
cp "$src"/examples/D*.gpr "$src/examples/answers.txt" "$tree/examples/"
cat >"$work/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "$*" >>"$CMAKELOG"
[ "$1" = --build ] || exit 0
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    shift
    while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do
      targets+=("$1")
      shift
    done
  else
    shift
  fi
done
for t in "${targets[@]}"; do
  case $t in
    maxnpv) file=build/release/maxnpv ;;
    *) file=build/release/tools/$t ;;
  esac
  mkdir -p "$(dirname "$file")"
  printf '#!/bin/sh\ncat >/dev/null\n' >"$file"
  chmod +x "$file"
done
CMAKE
chmod +x "$work/bin/cmake"

PATH="$work/bin:$PATH" CMAKELOG=$work/cmake.log "$tree/scripts/example" >"$work/out" 2>&1 || fail "scripts/example"
grep -q -- '--build --preset release' "$work/cmake.log" || fail "no build asked for"
[ -x "$tree/build/release/maxnpv" ] || fail "the solver was not built"
programs=$(sed -n 's/^add_executable(\([A-Za-z0-9_-]*\)[ )].*/\1/p' "$src/tools/CMakeLists.txt")
[ -n "$programs" ] || fail "no add_executable found in tools/CMakeLists.txt"
for program in $programs; do
  [ -x "$tree/build/release/tools/$program" ] || fail "scripts/example does not build $program"
  grep -q "$program" "$work/out" || fail "scripts/example does not name $program"
done
echo "scripts/example builds the solver and" $programs
