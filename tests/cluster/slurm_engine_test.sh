#!/usr/bin/env bash
# The slurm engine against a real single-node Slurm cluster started for the
# test: --dry-run prints the job script and writes nothing; `run --wait`
# submits one job array whose tasks run their share of the grid with GNU
# parallel on the node, and the cells equal those of the local engine, time
# fields aside. Each run's provenance names the engine and its array task, its
# solver pinned to a CPU of the task's allocation (Slurm's task/affinity confines
# each task to it), and
# a second run of the plan finds nothing left and submits nothing. Paths holding
# quotes, $(), %, {} and more are taken as they are. A job array
# cancelled in the middle (scancel) leaves no process behind, and the plan run
# again completes the grid with the same cells. A task cancelled alone leaves
# its runs to be dealt anew, one to each task of the next array; a second run
# while the folder's array is queued is refused unless --force; a throttle
# keeps the tasks to one at a time. The script a dry run prints, submitted by
# hand, runs the shares a real submission would, its output in logs/.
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
  # Pinned within the task's allocation of two CPUs, which Slurm confines it to.
  allowed=$(tomlvalue "$prov" cpus_allowed) cpu=$(tomlvalue "$prov" pinned_cpu)
  check [ "$(tomlvalue "$prov" cores)" = 2 ]
  check [ "$(tomlvalue "$prov" affinity)" = "$cpu" ]
  check grep -qxF "$cpu" < <(for cpu in $(tr ',' ' ' <<<"${allowed//-/ }"); do echo "$cpu"; done)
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

# The script a dry run prints, submitted by hand from another folder with no
# option: it carries its deal, so each task runs the share a real submission
# would give it, and its output goes to logs/ as a real submission's does. The
# folder holds the local engine's runs with those of the generated set removed.
step "a dry-run script submitted by hand"
step "a dry-run script submitted by hand"
writeplan "$work/hand.toml" "$work/hand" "$examples" "$work/generated" \
  '[run]' 'engine = "slurm"' "solver = \"$solver\"" \
  '[slurm]' 'partition = "test"' 'time = "00:10:00"' 'cpus_per_task = 1' 'tasks = 3'
check sweeprun 120 "$work/hand-local.log" run "$work/hand.toml" --engine local
check rm -rf "$work/hand/cells/generated"
before=$(cd "$work/hand" && find . -printf '%p %s\n' | sort)
check sweeprun 60 "$work/hand-dry.log" run "$work/hand.toml" --dry-run >"$work/hand.sh"
check [ "$(cd "$work/hand" && find . -printf '%p %s\n' | sort)" = "$before" ]
check grep -qxF -- "#SBATCH --output=$work/hand/logs/slurm-%A_%a.out" "$work/hand.sh"
dealt=$(sed -n '/<<.MAXNPV_SWEEP_DEAL.$/,/^MAXNPV_SWEEP_DEAL$/p' "$work/hand.sh" | grep -v '^#' | sed '1d;$d' | sort)
check [ "$(wc -l <<<"$dealt")" -eq 4 ]
mkdir -p "$work/elsewhere"
handjob=$(cd "$work/elsewhere" && timeout 240 sbatch --parsable --wait "$work/hand.sh" | head -1)
handjob=${handjob%%;*}
check [ -n "$handjob" ]
queueempty() { [ -z "$(timeout 10 squeue -h)" ]; }
check waitfor 60 queueempty
check [ -z "$(ls "$work/elsewhere")" ]
check [ "$(ls "$work"/hand/logs/slurm-"$handjob"_*.out | wc -l)" -eq 3 ]
ran=""
for run in $(runfolders "$work/hand" | grep '^./generated/'); do
  prov=$work/hand/cells/$run/provenance.toml
  check [ "$(tomlvalue "$prov" slurm_array_job_id)" = "$handjob" ]
  ran="$ran$(tomlvalue "$prov" slurm_array_task_id)	cells/${run#./}"$'\n'
done
check [ "$(sed '/^$/d' <<<"$ran" | sort)" = "$dealt" ]
samecells "$work/local" "$work/hand"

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

# One task of four cancelled while its first run is under way: its three runs
# are left, and the next array deals them one to a task (by their place in the
# grid they would all fall to task 1 again).
step "one task of an array cancelled"
step "one task of an array cancelled"
writeplan "$work/onetask.toml" "$work/onetask" "$examples" "$work/generated" \
  '[run]' 'engine = "slurm"' "solver = \"$work/slow.sh\"" \
  '[slurm]' 'partition = "test"' 'cpus_per_task = 1' 'tasks = 4'
check sweeprun 60 "$work/onetask.log" run "$work/onetask.toml"
onejob=$(sed -n 's/.*submitted Slurm job array \([0-9]*\).*/\1/p' "$work/onetask.log")
check [ -n "$onejob" ]
check grep -q '(4 tasks for 12 cells and parts, 17 instances (3 runs) a task)' "$work/onetask.log"
taskone() { grep -lqs '^slurm_array_task_id = "1"$' $(find "$work/onetask/cells" -name provenance.toml 2>/dev/null) /dev/null; }
check waitfor 60 taskone
check timeout 15 scancel "${onejob}_1"
check waitfor 120 ended
check [ "$(find "$work/onetask/cells" -name done | wc -l)" -eq 9 ]
shares=""
for task in 0 1 2 3; do
  shares="$shares $(timeout 30 "$sweep" cells --task $task --of 4 "$work/onetask" | wc -l)"
done
check [ "$shares" = " 1 1 1 0" ]
check sweeprun 240 "$work/onetask-again.log" run "$work/onetask.toml" --wait
check grep -q '12 of 12 .* done' "$work/onetask-again.log"
againjob=$(sed -n 's/.*submitted Slurm job array \([0-9]*\).*/\1/p' "$work/onetask-again.log")
check grep -q '(3 tasks for 3 cells and parts, ' "$work/onetask-again.log"
againtasks=$(grep -rlx "slurm_array_job_id = \"$againjob\"" "$work/onetask/cells" --include=provenance.toml |
  xargs sed -n 's/^slurm_array_task_id = "\(.*\)"$/\1/p' | sort | tr '\n' ' ')
check [ "$againtasks" = "0 1 2 " ]
samecells "$work/local" "$work/onetask"

# A second run while the array is queued or running: refused, nothing
# submitted; with --force a second array is submitted, and the two complete
# the grid between them.
step "a second run while the array is queued"
step "a second run while the array is queued"
writeplan "$work/twice.toml" "$work/twice" "$examples" "$work/generated" \
  '[run]' 'engine = "slurm"' "solver = \"$work/slow.sh\"" \
  '[slurm]' 'partition = "test"' 'cpus_per_task = 2' 'tasks = 2'
check sweeprun 60 "$work/twice.log" run "$work/twice.toml"
firstjob=$(sed -n 's/.*submitted Slurm job array \([0-9]*\).*/\1/p' "$work/twice.log")
check [ -n "$firstjob" ]
check [ "$(head -c 100 "$work/twice/logs/slurm-jobs" | cut -d' ' -f1)" = "$firstjob" ]
timeout 60 "$sweep" run "$work/twice.toml" 2>"$work/twice-refused.log"
check [ $? -eq 2 ]
check grep -q "its Slurm job array $firstjob is still queued or running" "$work/twice-refused.log"
check [ "$(timeout 10 squeue -h -o %F | sort -u)" = "$firstjob" ]
check [ "$(wc -l <"$work/twice/logs/slurm-jobs")" -eq 1 ]
check sweeprun 240 "$work/twice-forced.log" run "$work/twice.toml" --force --wait
check grep -q "note: the folder's Slurm job array $firstjob is still queued or running; submitting another" "$work/twice-forced.log"
check [ "$(wc -l <"$work/twice/logs/slurm-jobs")" -eq 2 ]
check waitfor 120 ended
samecells "$work/local" "$work/twice"
# Both arrays done: a run finds nothing left and asks squeue about both.
check sweeprun 60 "$work/twice-after.log" run "$work/twice.toml"
check grep -q '12 of 12 .* done' "$work/twice-after.log"

# A throttle of one: the three tasks of the array run one after another, each
# task's runs between the end of the one before and the start of the next.
step "a throttled array"
step "a throttled array"
writeplan "$work/throttle.toml" "$work/throttle" "$examples" "$work/generated" \
  '[run]' 'engine = "slurm"' "solver = \"$work/slow.sh\"" \
  '[slurm]' 'partition = "test"' 'cpus_per_task = 2' 'tasks = 3' 'throttle = 1'
check sweeprun 60 "$work/throttle-dry.log" run "$work/throttle.toml" --dry-run >"$work/throttle.sh"
check grep -qxF -- '#SBATCH --array=0-2%1' "$work/throttle.sh"
check sweeprun 300 "$work/throttle.log" run "$work/throttle.toml" --wait
check grep -q '12 of 12 .* done' "$work/throttle.log"
spans=""
for task in 0 1 2; do
  files=$(grep -rlx "slurm_array_task_id = \"$task\"" "$work/throttle/cells" --include=provenance.toml)
  check [ -n "$files" ]
  from=$(for f in $files; do tomlvalue "$f" start; done | sort | head -1)
  to=$(for f in $files; do tomlvalue "$f" end; done | sort | tail -1)
  spans="$spans$from $to"$'\n'
done
# Sorted by their starts, each task's span ends before the next one's begins.
previous=""
while read -r from to; do
  [ -z "$from" ] && continue
  [ -z "$previous" ] || check [ "$previous" \< "$from" ]
  previous=$to
done < <(sort <<<"$spans")
samecells "$work/local" "$work/throttle"
check noneleft "$work"
echo "slurm engine: job array $jobid of 3 tasks on the private cluster gave the local engine's 12 runs; a cancelled array resumed;" \
  "a cancelled task's runs dealt anew; a second array refused while the first ran; a throttle of one"
