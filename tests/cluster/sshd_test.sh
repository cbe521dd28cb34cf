#!/usr/bin/env bash
# The private sshd of the ssh route's tests: it starts, takes logins with the
# test key only, serves GNU parallel's --sshloginfile, and stops without
# leaving a process, a listening port or its folder behind; twice over, so a
# second start after a stop works too.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

findprog parallel >/dev/null || skip "no GNU parallel (Debian package parallel)"

check() {
  "$@" || { echo "FAILED: $*" >&2; exit 1; }
}
refused() {
  ! "$@" || { echo "FAILED, should not succeed: $*" >&2; exit 1; }
}
realssh=$(findprog ssh) || skip "no ssh client (Debian package openssh-client)"

for round in 1 2; do
  dir=$(MAXNPV_SERVICE_OWNER=$$ "$here/sshd-up")
  status=$?
  [ $status -eq 0 ] || exit $status
  trap '"$here/sshd-down" "$dir"' EXIT
  (
    . "$dir/env"
    # Every login comes through the test daemon: its sessions carry the tag it sets.
    check [ "$(ssh testhost 'echo $MAXNPV_TESTSERVICE')" = "$dir" ]
    check [ "$(ssh testhost 'echo $SSH_CONNECTION' | cut -d' ' -f3,4)" = "127.0.0.1 $MAXNPV_SSHD_PORT" ]
    # The key made for the test is the only way in: another key is refused.
    ssh-keygen -q -t ed25519 -N '' -f "$dir/stranger"
    refused "$realssh" -F /dev/null -i "$dir/stranger" -o IdentitiesOnly=yes -o BatchMode=yes \
      -o HostKeyAlias=testhost -o UserKnownHostsFile="$dir/known_hosts" -o StrictHostKeyChecking=yes \
      -p "$MAXNPV_SSHD_PORT" 127.0.0.1 true 2>/dev/null
    # A host list without core counts: parallel asks the host for them first,
    # over the same route.
    if [ $round -eq 1 ]; then
      out=$(timeout 60 parallel --sshloginfile "$MAXNPV_SSHLOGINFILE" -k 'echo {} $MAXNPV_TESTSERVICE' ::: a b c)
      check [ "$out" = "a $dir"$'\n'"b $dir"$'\n'"c $dir" ]
    fi
    out=$(timeout 60 parallel -S testhost -j 4 -k echo ::: 1 2 3 4 5 6 7 8)
    check [ "$out" = "$(seq 1 8)" ]
    # A session still running when the daemon stops.
    ssh testhost 'sleep 600' </dev/null >/dev/null 2>&1 &
    session() { [ -n "$(pidstagged "MAXNPV_TESTSERVICE=$dir")" ]; }
    check waitfor 10 session
  ) || exit 1
  port=$(. "$dir/env" && echo "$MAXNPV_SSHD_PORT")
  check "$here/sshd-down" "$dir"
  trap - EXIT
  check [ ! -e "$dir" ]
  check [ -z "$(pidstagged "MAXNPV_TESTSERVICE=$dir")" ]
  refused listening "$port"
  echo "round $round: sshd on port $port started, served ssh and parallel, stopped"
done
wait
