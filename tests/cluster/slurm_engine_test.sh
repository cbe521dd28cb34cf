#!/usr/bin/env bash
# The slurm engine against a real single-node Slurm cluster started for the
# test: --dry-run prints the job script and writes nothing; `run --wait`
# submits one job array whose tasks run their share of the grid with GNU
# parallel on the node, and the cells equal those of the local engine, time
# fields aside. Each run's provenance names the engine and its array task, and
# a second run of the plan finds nothing left and submits nothing. Paths holding
# quotes, $(), %, {} and more are taken as they are. A job array
# cancelled in the middle (scancel) leaves no process behind, and the plan run
# again completes the grid with the same cells.
#
#   slurm_engine_test.sh SWEEP SOLVER GEN EXAMPLES
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
. "$here/sweeps.sh"

[ $# -eq 4 ] || fail "usage: slurm_engine_test.sh SWEEP SOLVER GEN EXAMPLES"
sweep=$(readlink -f "$1") solver=$(readlink -f "$2") gen=$(readlink -f "$3") examples=$(readlink -f "$4")
findprog parallel >/dev/null || skip "no GNU parallel (Debian package parallel)"

work=$(mktemp -d "${TMPDIR:-/tmp}/maxnpv-slurmsweep.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
dir=$(MAXNPV_SERVICE_OWNER=$$ "$here/slurm-up")
status=$?
[ $status -eq 0 ] || exit $status
trap '"$here/slurm-down" "$dir"; rm -rf "$work"' EXIT
. "$dir/env"

step "the local engine on the grid"
step "the local engine on the grid"
makeset "$gen" "$work/generated"
writeplan "$work/local.toml" "$work/local" "$examples" "$work/generated" \
  '[run]' 'engine = "local"' 'jobs = 4' "solver = \"$solver\""
check sweeprun 120 "$work/local.log" run "$work/local.toml"

# Three array tasks of two cores each for the twelve runs.
writeplan "$work/slurm.toml" "$work/slurm" "$examples" "$work/generated" \
  '[run]' 'engine = "slurm"' "solver = \"$solver\"" \
  '[slurm]' 'partition = "test"' 'time = "00:10:00"' 'cpus_per_task = 2' 'tasks = 3'

# The job script, printed and not submitted.
step "--dry-run"
step "--dry-run"
check sweeprun 60 "$work/dry.log" run "$work/slurm.toml" --dry-run >"$work/script.sh"
check [ ! -e "$work/slurm" ]
check [ -z "$(timeout 10 squeue -h)" ]
check [ "$(head -1 "$work/script.sh")" = '#!/bin/sh' ]
for line in '#SBATCH --array=0-2' '#SBATCH --cpus-per-task=2' '#SBATCH --partition=test' '#SBATCH --time=00:10:00'; do
  check grep -qxF -- "$line" "$work/script.sh"
done
check grep -q 'parallel .*--jobs 2' "$work/script.sh"
check sh -n "$work/script.sh"

# The sweep itself, waiting for the array to end.
step "run --wait on the cluster"
step "run --wait on the cluster"
if ! sweeprun 240 "$work/slurm.log" run "$work/slurm.toml" --wait; then
  timeout 10 squeue >&2
  logtail "$dir/log/slurmctld.log"
  cat "$work"/slurm/logs/slurm-*.out >&2 2>/dev/null
  fail "the Slurm sweep did not finish"
fi
check [ -z "$(timeout 10 squeue -h)" ]
samecells "$work/local" "$work/slurm"
check [ "$(runfolders "$work/slurm" | wc -l)" -eq 12 ]
jobid=$(sed -n 's/.*submitted Slurm job array \([0-9]*\).*/\1/p' "$work/slurm.log")
check [ -n "$jobid" ]
tasks=""
for run in $(runfolders "$work/slurm"); do
  prov=$work/slurm/cells/$run/provenance.toml
  check [ "$(tomlvalue "$prov" engine)" = slurm ]
  check [ "$(tomlvalue "$prov" slurm_array_job_id)" = "$jobid" ]
  check [ "$(tomlvalue "$prov" exit_status)" = 0 ]
  tasks="$tasks $(tomlvalue "$prov" slurm_array_task_id)"
done
# Every array task took its share.
check [ "$(tr ' ' '\n' <<<"$tasks" | sed '/^$/d' | sort -u | tr '\n' ' ')" = "0 1 2 " ]
check [ "$(ls "$work"/slurm/logs/slurm-"$jobid"_*.out | wc -l)" -eq 3 ]

# Run again: every cell is done, so nothing is submitted.
step "the plan run again"
step "the plan run again"
check sweeprun 60 "$work/again.log" run "$work/slurm.toml" --wait
check grep -q '12 of 12 .* done' "$work/again.log"
refused grep -q 'submitted' "$work/again.log"
check [ -z "$(timeout 10 squeue -h)" ]
check noneleft "$work"

# Odd names in every path: the job script quotes them, Slurm gets the output
# path on sbatch's command line with % as %%, and the runs equal a local run of
# the plan.
step "odd names on the cluster"
step "odd names on the cluster"
oddroot=$(oddsetup "$work" "$work/generated")
writeoddplan "$oddroot/$odd.toml" "$odd results" "$odd set" "$oddroot/bin/maxnpv" \
  'engine = "slurm"' '[slurm]' 'partition = "test"' 'cpus_per_task = 2' 'tasks = 2'
sweep="$oddroot/bin/maxnpv-sweep" check sweeprun 60 "$work/odddry.log" run "$oddroot/$odd.toml" --dry-run >"$work/odd.sh"
check sh -n "$work/odd.sh"
if ! sweep="$oddroot/bin/maxnpv-sweep" sweeprun 240 "$work/odd.log" run "$oddroot/$odd.toml" --wait; then
  logtail "$dir/log/slurmd.log"
  fail "the Slurm sweep of odd names did not finish"
fi
sweep="$oddroot/bin/maxnpv-sweep" check sweeprun 120 "$work/oddlocal.log" run "$oddroot/$odd.toml" --engine local --out "$work/oddlocal"
samecells "$work/oddlocal" "$oddroot/$odd results"
oddjob=$(sed -n 's/.*submitted Slurm job array \([0-9]*\).*/\1/p' "$work/odd.log")
check [ -n "$oddjob" ]
check [ "$(ls "$oddroot/$odd results/logs/"slurm-"$oddjob"_*.out | wc -l)" -eq 2 ]
for run in $(runfolders "$oddroot/$odd results"); do
  check [ "$(tomlvalue "$oddroot/$odd results/cells/$run/provenance.toml" slurm_array_job_id)" = "$oddjob" ]
done
check [ -z "$(injected "$work" "$HOME" "$PWD")" ]

# Cancelled in the middle: a solver that takes two seconds a run, the array
# submitted without --wait and cancelled while runs are under way.
cat >"$work/slow.sh" <<SCRIPT
#!/bin/sh
sleep 2
exec "$solver" "\$@"
SCRIPT
chmod +x "$work/slow.sh"
step "a job array cancelled in the middle"
step "a job array cancelled in the middle"
writeplan "$work/cancel.toml" "$work/cancel" "$examples" "$work/generated" \
  '[run]' 'engine = "slurm"' "solver = \"$work/slow.sh\"" \
  '[slurm]' 'partition = "test"' 'cpus_per_task = 2' 'tasks = 2'
check sweeprun 60 "$work/cancel.log" run "$work/cancel.toml"
cancelled=$(sed -n 's/.*submitted Slurm job array \([0-9]*\).*/\1/p' "$work/cancel.log")
check [ -n "$cancelled" ]
underway() { [ -n "$(find "$work/cancel/cells" -name provenance.toml 2>/dev/null)" ]; }
check waitfor 60 underway
check timeout 15 scancel "$cancelled"
ended() { [ -z "$(timeout 10 squeue -h)" ] && noneleft "$work" 2>/dev/null; }
if ! waitfor 60 ended; then
  timeout 10 squeue >&2
  noneleft "$work"
  fail "the cancelled job array left something behind"
fi
check [ "$(find "$work/cancel/cells" -name done | wc -l)" -lt 12 ]
step "the cancelled plan run again"
step "the cancelled plan run again"
check sweeprun 240 "$work/resumed.log" run "$work/cancel.toml" --wait
check grep -q '12 of 12 .* done' "$work/resumed.log"
samecells "$work/local" "$work/cancel"
check noneleft "$work"
echo "slurm engine: job array $jobid of 3 tasks on the private cluster gave the local engine's 12 runs; a cancelled array resumed"
