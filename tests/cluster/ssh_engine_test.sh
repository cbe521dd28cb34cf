#!/usr/bin/env bash
# The ssh engine against a real sshd on 127.0.0.1 started for the test: a small
# grid through GNU parallel's --sshloginfile, every run logged in over ssh with
# the test's key; the results folder is shared because the host is this
# machine. The cells equal those of the local engine, time fields aside, each
# run's provenance names the ssh engine, names holding quotes, $(), %, {} and
# more reach the host as they are, and a sweep stopped with SIGTERM
# leaves no solver running and finishes when run again. Each run records the
# jobs its host really ran at once, from the host list's "N/" of its login, and
# the CPU its solver was pinned to, never one a run under way at once holds.
#
#   ssh_engine_test.sh SWEEP SOLVER GEN EXAMPLES
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
. "$here/sweeps.sh"

[ $# -eq 4 ] || fail "usage: ssh_engine_test.sh SWEEP SOLVER GEN EXAMPLES"
sweep=$(readlink -f "$1") solver=$(readlink -f "$2") gen=$(readlink -f "$3") examples=$(readlink -f "$4")
findprog parallel >/dev/null || skip "no GNU parallel (Debian package parallel)"

work=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-sshsweep.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
dir=$(MAXNPV_SERVICE_OWNER=$$ "$here/sshd-up")
status=$?
[ $status -eq 0 ] || exit $status
trap '"$here/sshd-down" "$dir"; rm -rf "$work"' EXIT
. "$dir/env"

step "the local engine on the grid"
step "the local engine on the grid"
makeset "$gen" "$work/generated"
# Four jobs at once on the one host; "4/" spares GNU parallel asking the host
# for its CPU count.
echo "4/testhost" >"$work/hosts"

writeplan "$work/local.toml" "$work/local" "$examples" "$work/generated" \
  '[run]' 'engine = "local"' 'jobs = 4' "solver = \"$solver\""
check sweeprun 120 "$work/local.log" run "$work/local.toml"

step "the ssh engine on the grid"
step "the ssh engine on the grid"
writeplan "$work/ssh.toml" "$work/ssh" "$examples" "$work/generated" \
  '[run]' 'engine = "ssh"' "solver = \"$solver\"" '[ssh]' "sshloginfile = \"$work/hosts\""
if ! sweeprun 180 "$work/ssh.log" run "$work/ssh.toml"; then
  logtail "$dir/sshd.log"
  fail "the ssh sweep did not finish"
fi
samecells "$work/local" "$work/ssh"
check [ "$(runfolders "$work/ssh" | wc -l)" -eq 12 ]
# The comparison sees everything but the times: a value changed in its last
# digit, or a column shifted by a blank, is a difference.
first=$(runfolders "$work/ssh" | head -1)
for change in '2{s/\.([0-9])9 /.\18 /;t;s/\.([0-9])[0-8] /.\19 /}' '2s/^/ /'; do
  cp -a "$work/ssh" "$work/changed"
  sed -E -i "$change" "$work/changed/cells/$first/output.txt"
  check [ "$(cmp "$work/ssh/cells/$first/output.txt" "$work/changed/cells/$first/output.txt" | grep -o 'line [0-9]*')" = "line 2" ]
  refused eval '( samecells "$work/local" "$work/changed" ) 2>/dev/null'
  rm -rf "$work/changed"
done

# Every run went over ssh: GNU parallel logged the host, the worker its engine,
# and the test's sshd one login with the test's key for each.
joblog=$(ls "$work"/ssh/logs/*.joblog)
check [ "$(awk -F'\t' 'NR > 1 { print $2 }' $joblog | sort -u)" = testhost ]
check [ "$(awk -F'\t' 'NR > 1 && $7 == 0' $joblog | wc -l)" -eq 12 ]
for run in $(runfolders "$work/ssh"); do
  check [ "$(tomlvalue "$work/ssh/cells/$run/provenance.toml" engine)" = ssh ]
  check [ "$(tomlvalue "$work/ssh/cells/$run/provenance.toml" exit_status)" = 0 ]
done
logins=$(grep -c 'Accepted publickey' "$dir/sshd.log")
check [ "$logins" -ge 12 ]

step "the plan run again"
step "the plan run again"
# Run again: nothing left to do, no login made.
check sweeprun 60 "$work/again.log" run "$work/ssh.toml"
check grep -q '12 of 12 .* done' "$work/again.log"
check [ "$(grep -c 'Accepted publickey' "$dir/sshd.log")" -eq "$logins" ]

# The runs each host ran at once: the host list's count for the login that ran
# it (3 on testhost, 2 here), not the jobs setting "100% of each host's CPUs".
step "the jobs of each host"
step "the jobs of each host"
printf '3/testhost\n2/:\n' >"$work/twohosts"
writeplan "$work/hostjobs.toml" "$work/hostjobs" "$examples" "$work/generated" \
  '[run]' 'engine = "ssh"' "solver = \"$solver\"" '[ssh]' "sshloginfile = \"$work/twohosts\""
check sweeprun 180 "$work/hostjobs.log" run "$work/hostjobs.toml"
ranon=""
for run in $(runfolders "$work/hostjobs"); do
  prov=$work/hostjobs/cells/$run/provenance.toml
  login=$(tomlvalue "$prov" sshlogin)
  case $login in
    testhost) check [ "$(tomlvalue "$prov" host_jobs)" = 3 ] ;;
    :) check [ "$(tomlvalue "$prov" host_jobs)" = 2 ] ;;
    *) fail "$run ran on \"$login\", which the host list does not name" ;;
  esac
  check [ "$(tomlvalue "$prov" jobs)" = "100% of each host's CPUs" ]
  check [ "$(tomlvalue "$prov" affinity)" = "$(tomlvalue "$prov" pinned_cpu)" ]
  spans="${spans:-}$(tomlvalue "$prov" start) $(tomlvalue "$prov" end) $(tomlvalue "$prov" pinned_cpu)"$'\n'
  ranon="$ranon$login"$'\n'
done
# Both hosts are this machine, and GNU parallel's job slots count over both: the
# CPU claims still keep two runs under way at once off one CPU.
while read -r from to cpu; do
  [ -z "$from" ] && continue
  while read -r from2 to2 cpu2; do
    [ -z "$from2" ] || [ "$from $to" = "$from2 $to2" ] && continue
    if [[ $from < $to2 && $from2 < $to ]]; then check [ "$cpu" != "$cpu2" ]; fi
  done <<<"$spans"
done <<<"$spans"
# Both hosts' slots are filled at the start: each ran some.
check [ "$(sort -u <<<"$ranon" | tr -d '\n')" = ":testhost" ]
check timeout 30 "$sweep" status "$work/hostjobs" >"$work/hostjobs.status"
check grep -q 'engine ssh, jobs 3, on ' "$work/hostjobs.status"
check grep -q 'engine ssh, jobs 2, on ' "$work/hostjobs.status"
samecells "$work/local" "$work/hostjobs"

# Odd names in every path, the tool's and the solver's too, reach the host as
# they are: GNU parallel carries the tool's and the solver's paths over in the
# environment, the run folders quoted; the runs equal a local run of the plan.
step "odd names over ssh"
step "odd names over ssh"
oddroot=$(oddsetup "$work" "$work/generated")
writeoddplan "$oddroot/$odd.toml" "$odd results" "$odd set" "$oddroot/bin/maxnpv" \
  'engine = "ssh"' '[ssh]' "sshloginfile = $(tomlstring "$work/hosts")"
sweep="$oddroot/bin/maxnpv-sweep" check sweeprun 180 "$work/odd.log" run "$oddroot/$odd.toml"
sweep="$oddroot/bin/maxnpv-sweep" check sweeprun 120 "$work/oddlocal.log" run "$oddroot/$odd.toml" --engine local --out "$work/oddlocal"
samecells "$work/oddlocal" "$oddroot/$odd results"
check [ "$(runfolders "$oddroot/$odd results" | wc -l)" -eq 6 ]
for run in $(runfolders "$oddroot/$odd results"); do
  check [ "$(tomlvalue "$oddroot/$odd results/cells/$run/provenance.toml" engine)" = ssh ]
done
check [ -z "$(injected "$work" "$HOME" "$PWD")" ]

# A sweep stopped in the middle: a solver that takes a second per run, the
# runner stopped with SIGTERM while runs are under way over ssh.
cat >"$work/slow.sh" <<EOF
#!/bin/sh
sleep 1
exec "$solver" "\$@"
EOF
chmod +x "$work/slow.sh"
writeplan "$work/stop.toml" "$work/stop" "$examples" "$work/generated" \
  '[run]' 'engine = "ssh"' "solver = \"$work/slow.sh\"" 'jobs = 2' '[ssh]' "sshloginfile = \"$work/hosts\""
step "a sweep stopped with SIGTERM"
step "a sweep stopped with SIGTERM"
timeout 180 "$sweep" run "$work/stop.toml" 2>"$work/stop.log" &
runner=$!
started() { [ -n "$(find "$work/stop/cells" -name provenance.toml 2>/dev/null)" ]; }
check waitfor 60 started
kill -TERM $runner
wait $runner
check [ $? -ne 0 ]
gone() { noneleft "$work" 2>/dev/null; }
if ! waitfor 20 gone; then
  noneleft "$work"
  fail "processes left after the ssh sweep was stopped"
fi
step "the stopped plan run again"
step "the stopped plan run again"
check sweeprun 180 "$work/resumed.log" run "$work/stop.toml"
check grep -q '12 of 12 .* done' "$work/resumed.log"
samecells "$work/local" "$work/stop"
echo "ssh engine: 12 runs over ssh to 127.0.0.1:$MAXNPV_SSHD_PORT equal the local engine's; stopped and resumed"
