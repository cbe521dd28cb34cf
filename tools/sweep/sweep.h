// maxnpv-sweep: a grid of solver runs (sets x pctneg x dlextra x rate), run by GNU parallel
// on this machine or over ssh, or by a Slurm job array; resumable, one folder per run.
//
// Notes on the design:
//  1. A "run" is one unmodified solver run: a whole cell, or one part of a split cell. The
//     runner only lists the runs that are left and hands them to the engine; each run is
//     carried out by "maxnpv-sweep cell DIR", which claims DIR with flock, rebuilds it from
//     scratch, runs the solver and marks the outcome. So every engine gets the same
//     guarantees, and two runners sharing a folder never run a cell twice at once.
//  2. The lock file's descriptor is inherited by the solver: the claim lasts until the
//     worker and the solver are both gone, and no longer.
//  3. A run is complete when its done marker exists and output.txt, info.out and the CSV
//     files still hold what it recorded (common/donemarker.h); done is written (by rename) only after the solver exited 0 and
//     output.txt held a record for every instance of the range and the statistics record.
//  4. The solver runs in a process group of its own, which the worker kills as a whole on
//     a time bound or a signal; it also dies with the worker (PR_SET_PDEATHSIG), and the
//     worker with GNU parallel, and GNU parallel with the runner.
//  5. Below the results folder everything is reached through descriptors (common/folders.h):
//     each step opened with O_NOFOLLOW, each file written to a temporary and renamed over
//     its name, a run folder emptied through its own descriptor and only when it holds a
//     run's lock. A link planted inside is refused or replaced, never followed.
//  6. No path reaches an engine as text it could misread: paths are UTF-8 without control
//     characters (checked in readplan), shell-quoted in job scripts, handed to GNU
//     parallel's workers in the environment (its replacement strings would match inside
//     quotes), and given to sbatch on its command line with % as %%.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sweep {

namespace fs = std::filesystem;

// What defines a results folder (definition.toml): a plan into an existing folder must
// give the same, or be forced.
struct setdef {
  std::string name;
  fs::path folder;     // the set folder as the plan names it, made absolute
  bool sch = false;    // psp<k>.sch files, imported into RESULTS/sets/<name>
  fs::path instances;  // where the D<k>.gpr files are: absolute, or relative to RESULTS
  int first = 0, last = 0;
  int part = 0;  // instances per part; 0: one run per cell
  // Seconds of CPU per instance (the solver's --time-limit); 0: none. It decides which
  // instances get a value, so it defines the folder like the grid does.
  double instancetimelimit = 0;
  // The solver's --max-activities; 0: not given (its default, 1000). Also in the folder's
  // definition, only when given, so that folders made before it still match.
  int maxactivities = 0;
};

struct definition {
  std::string solver;  // the solver's identity: version and build commit, or digest
  std::vector<setdef> sets;
  std::vector<int> pctneg, dlextra;
  std::vector<std::string> rates;  // as the plan writes them
};

// The settings that do not define the folder.
struct settings {
  std::string engine = "local";  // local, ssh or slurm
  int jobs = 0;                  // 0: the engine's default
  double timebound = 0;          // seconds per run; 0: none
  fs::path solver;               // absolute
  fs::path sshloginfile;
  std::string partition, time;  // Slurm
  int cpuspertask = 0, tasks = 0;
  int throttle = 0;  // array tasks at once (--array=...%T); 0: as many as Slurm starts
  std::vector<std::string> sbatchoptions;
  // What each solver run is given: searches per instance (--repeat), a memory limit in
  // MiB (RLIMIT_AS; 0: none) and the schedules' files (--schedules). A set may give its
  // own repeat and memory limit; a flag holds for every set.
  int repeat = 1;
  long long memorylimit = 0;
  std::map<std::string, int> setrepeat;
  std::map<std::string, long long> setmemorylimit;
  bool schedules = true;
};

struct plan {
  fs::path file;
  std::string text;  // copied into the results folder
  fs::path out;      // the results folder, absolute
  definition def;
  settings set;
  std::vector<std::string> warnings;
};

// Flags that override the plan.
struct overrides {
  std::string engine, jobs, out, solver, sshloginfile, timebound;
  std::string repeat, instancetimelimit, memorylimit, schedules;  // schedules: "on" or "off"
  std::string maxactivities;
};

// One solver run: a cell, or a part of one.
struct run {
  fs::path dir;  // relative to the results folder
  int set = 0;   // index into definition::sets
  int pctneg = 0, dlextra = 0;
  std::string rate;
  int first = 0, last = 0;
};

// plan.cpp: reads and checks a plan; an empty string, or the one error to report.
std::string readplan(const fs::path& file, const overrides& flags, const fs::path& tooldir, plan& out);
// Why a path or name cannot be handed on, to GNU parallel's input (a line each), a job
// script or a TOML file: it holds a control character (C0, DEL or C1) or is not UTF-8;
// "" when it can. Quoting takes care of everything else.
std::string unsafetext(const std::string& text);
std::string definitiontext(const definition& def);
std::string readdefinition(const fs::path& results, definition& out);
// The key = value pairs of a flat TOML file (provenance, done marker), values as text.
std::map<std::string, std::string> readflat(const fs::path& file);
std::map<std::string, std::string> flattext(const std::string& text);
// The instance numbers k of the D<k>.gpr (or psp<k>.sch) files in a folder.
std::vector<int> instancenumbers(const fs::path& folder, bool sch);

// Every run of a definition, in the order of the grid.
std::vector<run> runs(const definition& def);
// A setting handed to the worker for every set at once: "5" for all, "5,j90=3" where a
// set gives its own (set names hold no comma or equals sign). pervalue reads back the
// value for one set; false when the text is no such setting.
std::string settingtext(const std::string& all, const std::map<std::string, std::string>& perset);
bool pervalue(const std::string& text, const std::string& set, std::string& value);
// The runs of left dealt to tasks array tasks, weighted by their instances: the largest
// first, each to the task with the fewest instances so far (the lowest number of those).
// Returns each run's task, and the order the runs were dealt in.
std::vector<int> deal(const std::vector<run>& left, int tasks, std::vector<std::size_t>& order);
fs::path instancesof(const setdef& s, const fs::path& results);

// state.cpp: where a run stands.
enum class state { left, incomplete, running, done, failed };
state stateof(const fs::path& dir);
const char* statename(state s);
std::string failreason(const fs::path& dir);
// Empty when output.txt holds a record for every instance of first..last and the
// statistics record, in that order; otherwise what is missing.
std::string checkoutput(const std::string& text, int first, int last);
// The first instance of first..last without its record in output.txt, read as
// checkoutput reads it: the one in progress when the run was stopped; nonemissing when
// every one has its record (instance numbers are 0 or more).
constexpr int nonemissing = -1;
int firstmissing(const std::string& text, int first, int last);
// The done marker exists and output.txt, info.out and the CSV files it recorded are still
// what it recorded, all regular files (dir: the run folder's descriptor, or its path);
// whyincomplete names what is not (common/donemarker.h).
bool complete(int dir);
bool complete(const fs::path& dir);
std::string whyincomplete(const fs::path& dir);
// True when no one holds the run's lock (or it has none).
bool unclaimed(const fs::path& dir);

// pin.cpp: the CPU a run's solver is pinned to, chosen and claimed by its worker on the
// host it runs on (see pin.cpp), and the worker itself pinned there: the solver inherits it.
struct binding {
  int cpu = -1;                 // the CPU; -1: not pinned
  std::string how;              // "own cpu", "shared cpu (...)", "by job slot (...)", "none: ..."
  std::string core;             // its physical core, "package P core C"
  std::string affinity;         // the worker's mask as read back after pinning, "3"
  std::vector<int> allowed;     // the CPUs the worker could use before
  int cores = 0;                // their physical cores
  int claim = -1;               // the descriptor whose flock claims the CPU
};
binding pin(int slot);
// The CPUs in the order they are handed out: the first CPU of each physical core (cpus
// give each CPU's core), then the others, each in the order given.
std::vector<int> cpuorder(const std::vector<std::pair<int, std::string>>& cpus);
std::string cpulist(const std::vector<int>& cpus);  // "0-3,8"
// The runs done or failed whose start saw a load average above the CPUs the run could
// use (provenance's load_average over cores): "cells/..: load 31.20 on 15 CPUs" each.
std::vector<std::string> busystarts(const fs::path& results, const std::vector<run>& all);
inline constexpr const char* busynote =
    "their CPU times may be inflated; maxnpv-sweep retime times chosen cells again, one at a time on a CPU of its own";

// cell.cpp: the worker, "maxnpv-sweep cell DIR".
int cellmain(int argc, char** argv);
// The solver's flags for a run: --schedules, --repeat K when K > 1, --time-limit S when
// S > 0 (S as numbertext writes it), --max-activities N when N > 0.
std::vector<std::string> solverargs(bool schedules, int repeat, double timelimit, int maxactivities = 0);
// run.cpp: "maxnpv-sweep run PLAN".
int runmain(int argc, char** argv);
// retime.cpp: "maxnpv-sweep retime RESULTS RUN...".
int retimemain(int argc, char** argv);
// status.cpp: "maxnpv-sweep status RESULTS" and "maxnpv-sweep cells RESULTS".
int statusmain(int argc, char** argv);
int cellsmain(int argc, char** argv);

// proc.cpp: small platform routines.
fs::path tooldir();                                // the folder of this executable
fs::path findprogram(const std::string& name);     // on PATH; empty when absent
std::string shellquote(const std::string& word);
std::string hostname();
std::string utcnow();                              // TOML date-time, UTC, milliseconds
double monotonic();                                // seconds
std::string tomlstring(const std::string& text);  // a TOML basic string
std::string solverid(const fs::path& solver);
std::string clock(double seconds);                 // h:mm:ss or m:ss
std::string numbertext(double value);             // %g, or the fewest digits that read back
std::string cpumodel();                            // /proc/cpuinfo's model name; "unknown"
std::string slurp(const fs::path& file, bool& ok);
// GNU parallel's host list: each host's job slots ("N/login"; 0 when the line gives none)
// and login. The table the workers read it as (in the environment): "N/login" for each
// line that gives N, the login percent-encoded; hostjobsof reads one login's N back from
// it, 0 when the list gives it none.
std::vector<std::pair<int, std::string>> hostlist(const std::string& text);
std::string hostjobstable(const std::string& text);
inline constexpr const char* hostjobsvar = "MAXNPV_SWEEP_HOSTJOBS";  // the table's variable
int hostjobsof(const std::string& table, const std::string& sshlogin);

}  // namespace sweep
