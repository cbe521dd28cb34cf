// maxnpv-sweep: runs a grid of solver runs and reports where it stands.
#include <cstdio>
#include <string>

#include "collect/collect.h"
#include "sweep/buildinfo.h"
#include "sweep/sweep.h"

namespace {

// Adjacent literals join into one string at compile time, so each line must carry its own \n. The
// text goes out through fputs and not printf, since it holds a bare % (--array=...%5) that printf
// would take for a conversion. It also states defaults, bounds and exit statuses that the code
// keeps elsewhere, among them the checks of plan.cpp, so a change there needs one here.
const char* usage =
    "usage: maxnpv-sweep run PLAN [options]    run the plan's grid (resumes where it stopped)\n"
    "       maxnpv-sweep status RESULTS        cells done, running, failed and left\n"
    "       maxnpv-sweep collect RESULTS       tidy CSV, the summary tables and plots\n"
    "       maxnpv-sweep cells RESULTS         the folders of the runs left, one a line\n"
    "       maxnpv-sweep retime RESULTS RUN... chosen runs again, one at a time on a CPU of its\n"
    "                                          own, their values and passes checked unchanged\n"
    "       maxnpv-sweep cell DIR              carry out one run (the engines call this)\n"
    "\n"
    "Each cell of the grid (set x pctneg x dlextra x rate) is one unmodified run of maxnpv\n"
    "in its own folder RESULTS/cells/<set>/p<pctneg>-d<dlextra>-r<rate>/ (split into\n"
    "part-<first>-<last>/ folders when the set asks for parts), with links to the instance\n"
    "files, the five answers in answers.txt, the solver's own output.txt, info.out,\n"
    "console.txt and stderr.txt, the solver's CSV files, instances.sha256 (the digests of\n"
    "the instance files read) and provenance.toml. A run is complete when its done\n"
    "marker exists and the solver's files still hold what it recorded (their size, times\n"
    "and SHA-256); running the plan again skips complete cells and reruns the others\n"
    "from scratch. Failed cells (with the reason in failed) wait for --retry-failed.\n"
    "Each run's solver is pinned to a CPU of its own while there are enough.\n"
    "\n"
    "The plan (TOML; paths relative to the plan's folder):\n"
    "\n"
    "  out = \"results/j30\"               the results folder\n"
    "  [[set]]                           one table per instance set\n"
    "  folder = \"sets/j30\"               D<k>.gpr files, or psp<k>.sch (imported on the fly)\n"
    "  name = \"j30\"                      the set's folder name in cells/  (the folder's name)\n"
    "  first = 1                         instance range          (all the folder holds)\n"
    "  last = 270\n"
    "  part = 90                         instances per part      (one run per cell)\n"
    "  repeat, instance_time_limit,      the set's own values of these [run] settings\n"
    "  memory_limit, max_activities\n"
    "  [grid]\n"
    "  pctneg = [10, 50, 90]             0..100\n"
    "  dlextra = [0, 10]\n"
    "  rate = [0.01, 0.05]               0 or more; the cell's name keeps the digits\n"
    "  [run]\n"
    "  engine = \"local\"                  local, ssh or slurm\n"
    "  jobs = 8                          runs at once            (the CPUs it may use)\n"
    "  time_bound = 3600                 seconds a run may take  (no bound)\n"
    "  solver = \"build/release/maxnpv\"   the solver            (the one beside this tool)\n"
    "  repeat = 5                        searches per instance, the median reported  (1)\n"
    "  instance_time_limit = 10          CPU seconds the search of an instance may take;\n"
    "                                    then it reads \"time limit 10 s\"  (no limit)\n"
    "  memory_limit = 4096               MiB of address space per solver run  (no limit)\n"
    "  max_activities = 20000            the solver's --max-activities: activities an\n"
    "                                    instance may have, dummies included, 1..32768\n"
    "                                    (the solver's 1000)\n"
    "  schedules = true                  schedules.csv and instances.csv with every time\n"
    "                                    in nanoseconds                       (true)\n"
    "  [ssh]\n"
    "  sshloginfile = \"hosts\"            GNU parallel's host list, for hosts that share\n"
    "                                    the results folder at the same path\n"
    "  [slurm]\n"
    "  partition = \"batch\"               sbatch --partition (an example: sinfo lists them)\n"
    "  time = \"04:00:00\"                 sbatch --time, per array task\n"
    "  cpus_per_task = 16                cores of each array task, all busy with runs  (1)\n"
    "  tasks = 20                        array tasks      (the runs left / cpus_per_task)\n"
    "  throttle = 5                      array tasks at a time, --array=...%5  (no limit)\n"
    "  options = [\"--mem=8G\"]            further sbatch options\n"
    "\n"
    "The sets, their ranges and parts, the grid, the instance time limit, max_activities\n"
    "(when given) and the solver define a results folder; another plan is refused there\n"
    "unless --force. Engine, jobs, time bound, repeat, memory limit and schedules may change.\n"
    "\n"
    "maxnpv-sweep run --help and maxnpv-sweep collect --help list their options. Exit status of run: 0 when every\n"
    "cell is done, 1 when some failed or are left, 2 for a plan or folder refused.\n";

}  // namespace

// Picks the command by comparing the first argument with fixed words and returns the handler's
// result as the exit status of the process. Nothing is parsed before that, so an option placed
// ahead of the command word counts as an unknown command.
int main(int argc, char** argv) {
  // Without arguments the command is the empty string, which matches none of the words below and
  // so reaches the message at the end.
  std::string command = argc > 1 ? argv[1] : "";
  // The handler gets what follows the command word: for "maxnpv-sweep run plan.toml", argc is 3,
  // so it is given a count of 1 and argv[0] is "plan.toml". With nothing after the word the count
  // is 0 and argv + 2 points at the null pointer that ends argv.
  if (command == "run") return sweep::runmain(argc - 2, argv + 2);
  if (command == "status") return sweep::statusmain(argc - 2, argv + 2);
  if (command == "cells") return sweep::cellsmain(argc - 2, argv + 2);
  if (command == "cell") return sweep::cellmain(argc - 2, argv + 2);
  if (command == "retime") return sweep::retimemain(argc - 2, argv + 2);
  // Unlike the handlers above, this one gets the command word too: "collect" stands at argv[0],
  // where a main function has its program name, and the arguments begin at index 1. Passing argv +
  // 2 here would shift them by one.
  if (command == "collect") return collectmain(argc - 1, argv + 1);
  // Help that was asked for is the output of the command, so it goes to standard output with
  // status 0 and can be piped into a pager.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (command == "--version") {
    // Both macros fill a %s, so they must expand to C strings, not to bare numbers or words.
    std::printf("maxnpv-sweep %s (commit %s)\n", SWEEP_VERSION, SWEEP_COMMIT);
    return 0;
  }
  // The string built for an unknown command is a temporary that lives until the end of this whole
  // statement, so the pointer from c_str() still holds while fprintf reads it. Taking that pointer
  // into a variable first would leave it dangling.
  std::fprintf(stderr, "maxnpv-sweep: %s (see maxnpv-sweep --help)\n",
               command.empty() ? "no command given" : ("unknown command " + command).c_str());
  // The same status as for a plan or folder refused, which lets a script tell a wrong call from
  // the 1 of a sweep with runs failed or left.
  return 2;
}
