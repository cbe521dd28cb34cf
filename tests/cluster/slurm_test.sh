#!/usr/bin/env bash
# The private Slurm cluster of the Slurm route's tests: it starts with the
# machine's CPUs, runs a job array to its end under `sbatch --wait` with every
# task on the private cluster, and stops without leaving a daemon, a job's
# process, a listening port or its folder behind, even while a job still runs;
# twice over, so a second start after a stop works too. Nothing under /etc
# changes.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

check() {
  "$@" || { echo "FAILED: $*" >&2; exit 1; }
}
refused() {
  ! "$@" || { echo "FAILED, should not succeed: $*" >&2; exit 1; }
}

work=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-slurmtest.XXXXXX") || exit 1
touch "$work/before"
trap 'rm -rf "$work"' EXIT

for round in 1 2; do
  dir=$(MAXNPV_SERVICE_OWNER=$$ "$here/slurm-up")
  status=$?
  [ $status -eq 0 ] || exit $status
  trap '"$here/slurm-down" "$dir"; rm -rf "$work"' EXIT
  (
    . "$dir/env"
    cd "$work" || exit 1
    rm -f task-*.txt
    check [ "$(timeout 10 sinfo -h -N -o '%N %t %c')" = "localhost idle $MAXNPV_SLURM_CPUS" ]
    check [ "$MAXNPV_SLURM_CPUS" = "$(slurmd -C | sed -n 's/.*\bCPUs=\([0-9]*\).*/\1/p')" ]
    cat >job.sh <<'JOB'
#!/bin/sh
echo "$SLURM_CLUSTER_NAME $SLURM_ARRAY_TASK_ID" >"task-$SLURM_ARRAY_TASK_ID.txt"
JOB
    check timeout 120 sbatch --wait --quiet --array=0-3 --output=/dev/null job.sh
    check [ "$(cat task-*.txt)" = "$(printf 'maxnpvtest %s\n' 0 1 2 3)" ]
    check [ -z "$(timeout 10 squeue -h)" ]
    # A job still running when the cluster stops, with a process that left its session.
    check timeout 30 sbatch --quiet --output=/dev/null --wrap 'setsid sleep 601 </dev/null >/dev/null 2>&1 & sleep 600'
    running() { [ "$(timeout 10 squeue -h -o %t)" = R ] && [ -n "$(pidstagged "SLURM_CONF=$SLURM_CONF" "SLURM_JOB_ID=*")" ]; }
    check waitfor 30 running
  ) || exit 1
  ports=$(. "$dir/env" && echo "$MAXNPV_SLURMCTLD_PORT $MAXNPV_SLURMD_PORT")
  conf=$dir/slurm.conf
  check "$here/slurm-down" "$dir"
  trap 'rm -rf "$work"' EXIT
  check [ ! -e "$dir" ]
  check [ -z "$(pidstagged "MAXNPV_TESTSERVICE=$dir")" ]
  check [ -z "$(pidstagged "SLURM_CONF=$conf")" ]
  for port in $ports; do
    refused listening "$port"
  done
  echo "round $round: cluster on ports $ports started, ran a job array, stopped"
done
check [ -z "$(find /etc -newer "$work/before" 2>/dev/null | grep -E '^/etc/(slurm|munge)')" ]
