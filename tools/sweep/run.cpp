// The runner, "maxnpv-sweep run PLAN": checks the plan and the results folder, lists the
// runs that are left, and hands them to an engine (GNU parallel here or over ssh, or one
// Slurm job array), showing the progress until the engine is done.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "common/cli.h"
#include "common/folders.h"
#include "import/sch.h"
#include "sweep/layout.h"
#include "sweep/progress.h"
#include "sweep/sweep.h"

namespace sweep {

namespace {

struct flags {
  fs::path plan;
  overrides over;
  bool retryfailed = false, force = false, wait = false, dryrun = false;
};

volatile sig_atomic_t stopsignal = 0;
void onsignal(int s) {
  if (!stopsignal) stopsignal = s;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "maxnpv-sweep: %s\n", why.c_str());
  return 2;
}

// The first line where two definitions differ, for the message that refuses a plan.
std::string firstdifference(const std::string& was, const std::string& now) {
  std::istringstream a(was), b(now);
  std::string la, lb;
  while (true) {
    bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
    if (!ga && !gb) return "";
    if (!ga) la = "(nothing)";
    if (!gb) lb = "(nothing)";
    if (la != lb || !ga || !gb) return "it holds " + la + ", this plan gives " + lb;
  }
}

// A results folder is refused before anything is written when it cannot be written,
// holds other things, or was made from a different plan.
std::string checkfolder(const plan& p, bool force) {
  std::error_code ec;
  fs::path probe = p.out;
  while (!fs::exists(probe, ec) && probe.has_parent_path() && probe != probe.parent_path()) probe = probe.parent_path();
  if (!fs::is_directory(probe, ec))
    return "results folder " + p.out.string() + " cannot be made: " + probe.string() + " is not a folder";
  for (const fs::path& dir : {probe, p.out / layout::cellsdir, p.out / layout::logsdir, p.out / layout::setsdir})
    if (fs::is_directory(dir, ec) && access(dir.c_str(), W_OK | X_OK) != 0)
      return "results folder " + p.out.string() + " cannot be written: " + dir.string() + ": " + std::strerror(errno);
  if (probe != p.out) return "";
  bool ok = false;
  std::string was = slurp(p.out / layout::definitionfile, ok);
  if (ok) {
    std::string why = firstdifference(was, definitiontext(p.def));
    if (!why.empty() && !force)
      return p.out.string() + " holds results of a different plan (" + why +
             "); use another results folder, or --force to run this plan into it";
    return "";
  }
  if (!fs::is_empty(p.out, ec) && !force)
    return p.out.string() + " holds other files and no " + layout::definitionfile +
           ": it is not a results folder of maxnpv-sweep (use --force to run into it anyway)";
  return "";
}

// Every folder the sweep writes into lies below the results folder as a real folder:
// cells/, logs/, sets/ and each set's, cell's and part's folder. A symbolic link (or a
// file) in the place of one is named and the plan refused before anything is written;
// the worker checks its own run folder the same way when it runs.
std::string checklinks(const plan& p, const std::vector<run>& all) {
  std::string why;
  struct stat st;
  if (stat(p.out.c_str(), &st) != 0) return "";
  folders::handle root = folders::openroot(p.out, false, why);
  if (!root) return why;
  std::vector<fs::path> below = {layout::cellsdir, layout::logsdir, layout::setsdir};
  for (const setdef& s : p.def.sets)
    if (s.sch) below.push_back(fs::path(layout::setsdir) / s.name);
  for (const run& r : all) below.push_back(r.dir);
  for (const fs::path& rel : below) {
    folders::openbelow(root.fd(), p.out, rel, false, why);
    if (!why.empty()) return why + "; remove it, or run the plan into another results folder";
  }
  return "";
}

// Converts the psp<k>.sch files of every imported set in memory, so that a malformed
// one stops the run before anything is written.
std::string importsets(const plan& p, std::vector<std::vector<std::pair<int, std::string>>>& out) {
  out.assign(p.def.sets.size(), {});
  for (std::size_t i = 0; i < p.def.sets.size(); ++i) {
    const setdef& s = p.def.sets[i];
    if (!s.sch) continue;
    std::map<int, fs::path> files;
    for (const auto& e : fs::directory_iterator(s.folder)) {
      std::string name = e.path().filename().string();
      if (name.rfind("psp", 0) == 0 && name.size() > 7 && name.substr(name.size() - 4) == ".sch")
        files.emplace(std::atoi(name.c_str() + 3), e.path());
    }
    for (int k : instancenumbers(s.folder, true)) {
      if (k < s.first || k > s.last) continue;
      fs::path file = files[k];
      bool ok = false;
      std::string text = slurp(file, ok);
      sch::project proj;
      std::string why = ok ? sch::parse(text, proj) : std::string("cannot be read");
      if (!why.empty()) return "set " + s.name + ": " + file.string() + ": " + why;
      out[i].push_back({k, sch::gprtext(proj)});
    }
  }
  return "";
}

std::string stamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  return text;
}

struct pending {
  std::vector<run> todo;  // the runs this sweep hands to the engine
  long long runsdone = 0, instancesdone = 0, instances = 0;
  int elsewhere = 0, failed = 0;
};

long long count(const run& r) { return (long long)r.last - r.first + 1; }

pending listruns(const plan& p, const std::vector<run>& all, bool retryfailed) {
  pending left;
  // Larger instance files first: the longest runs start early and the last ones are short.
  std::vector<std::vector<long long>> bytes(p.def.sets.size());
  for (std::size_t i = 0; i < p.def.sets.size(); ++i) {
    const setdef& s = p.def.sets[i];
    fs::path where = instancesof(s, p.out);
    bytes[i].assign(std::size_t(s.last - s.first + 2), 0);
    for (int k = s.first; k <= s.last; ++k) {
      std::error_code ec;
      auto size = s.sch ? 1 : fs::file_size(where / (std::string("D") + std::to_string(k) + ".gpr"), ec);
      bytes[i][std::size_t(k - s.first + 1)] = bytes[i][std::size_t(k - s.first)] + (ec ? 0 : (long long)size);
    }
  }
  std::vector<std::pair<long long, run>> todo;
  for (const run& r : all) {
    left.instances += count(r);
    state st = stateof(p.out / r.dir);
    if (st == state::done) {
      ++left.runsdone;
      left.instancesdone += count(r);
    } else if (st == state::running) {
      ++left.elsewhere;
    } else if (st == state::failed && !retryfailed) {
      ++left.failed;
    } else {
      const std::vector<long long>& b = bytes[std::size_t(r.set)];
      int first = p.def.sets[std::size_t(r.set)].first;
      todo.push_back({b[std::size_t(r.last - first + 1)] - b[std::size_t(r.first - first)], r});
    }
  }
  std::stable_sort(todo.begin(), todo.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& t : todo) left.todo.push_back(t.second);
  return left;
}

std::string noun(const definition& def) {
  bool split = false, whole = false;
  for (const setdef& s : def.sets) (s.part > 0 ? split : whole) = true;
  return split && whole ? "cells and parts" : split ? "parts" : "cells";
}

// The command GNU parallel runs for each run folder: the worker, with the settings that
// go into its provenance. The tool's and the solver's paths come from the environment
// (toolvar, solvervar), never from the command's text: GNU parallel would take a "{}" or
// "{=...=}" in a path, quoted or not, for one of its replacement strings.
const char* toolvar = "MAXNPV_SWEEP_TOOL";
const char* solvervar = "MAXNPV_SWEEP_SOLVER";

std::string workercommand(const plan& p, const std::string& engine, const std::string& jobs, bool retryfailed) {
  std::string cmd = std::string("exec \"$") + toolvar + "\" cell --engine " + engine + " --solver \"$" + solvervar + "\"";
  if (!jobs.empty()) cmd += " --jobs " + shellquote(jobs);
  if (p.set.timebound > 0) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%.17g", p.set.timebound);
    cmd += std::string(" --time-bound ") + bound;
  }
  // What each solver run is given, for every set at once; a set name holds no character
  // a shell or GNU parallel reads.
  std::map<std::string, std::string> repeat, memory;
  for (const auto& [set, k] : p.set.setrepeat) repeat[set] = std::to_string(k);
  for (const auto& [set, mib] : p.set.setmemorylimit) memory[set] = std::to_string(mib);
  std::string repeats = settingtext(std::to_string(p.set.repeat), repeat);
  std::string limits = settingtext(std::to_string(p.set.memorylimit), memory);
  if (repeats != "1") cmd += " --repeat " + repeats;
  if (limits != "0") cmd += " --memory-limit " + limits;
  if (p.set.schedules) cmd += " --schedules";
  if (retryfailed) cmd += " --retry-failed";
  return cmd + " {}";
}

// The environment the worker command reads its paths from, and over ssh the host list's
// job slots, by which each worker records how many runs its host ran at once.
std::vector<std::pair<std::string, std::string>> workerenv(const plan& p) {
  std::vector<std::pair<std::string, std::string>> env = {{toolvar, (tooldir() / "maxnpv-sweep").string()},
                                                          {solvervar, p.set.solver.string()}};
  if (p.set.engine == "ssh") {
    bool ok = false;
    env.push_back({hostjobsvar, hostjobstable(slurp(p.set.sshloginfile, ok))});
  }
  return env;
}

// The runs under way at once: the time left is only estimated once as many have finished.
long long slots(const plan& p) {
  if (p.set.engine != "ssh") return std::max(1, p.set.jobs);
  bool ok = false;
  long long all = 0;
  for (const auto& [jobs, login] : hostlist(slurp(p.set.sshloginfile, ok))) {
    // A remote host's CPUs are not known here: it counts one slot.
    int cpus = login == ":" ? cli::usablecpus() : 1;
    all += p.set.jobs > 0 ? p.set.jobs : jobs > 0 ? jobs : cpus;
  }
  return std::max(1LL, all);
}

std::vector<std::string> parallelargs(const plan& p, const fs::path& joblog, bool retryfailed) {
  std::string jobs = p.set.jobs > 0 ? std::to_string(p.set.jobs) : "";
  // --ungroup: the workers' rare messages are single lines, and no output is held per job.
  std::vector<std::string> args = {"parallel", "--will-cite", "--ungroup", "--halt", "never", "--joblog", joblog.string()};
  if (p.set.engine == "ssh") {
    args.push_back("--sshloginfile");
    args.push_back(p.set.sshloginfile.string());
    // GNU parallel carries these over to each host, quoted for its shell.
    for (const auto& [name, value] : workerenv(p)) args.insert(args.end(), {"--env", name});
  }
  // Over ssh, parallel's default is one job per CPU of each host (or N of "N/host").
  args.push_back("--jobs");
  args.push_back(jobs.empty() ? "100%" : jobs);
  args.push_back(workercommand(p, p.set.engine, jobs.empty() ? "100% of each host's CPUs" : jobs, retryfailed));
  return args;
}

// Starts a program with its output on a pipe; it dies with the runner (PR_SET_PDEATHSIG),
// however the runner ends.
pid_t spawn(const std::vector<std::string>& args, int input, int& output,
            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t self = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != self) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (input >= 0) dup2(input, 0);
    else {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    setenv("PARALLEL_SHELL", "/bin/sh", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "maxnpv-sweep: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  output = fds[0];
  return pid;
}

// Reads the engine's output, line by line, without blocking.
struct lines {
  int fd = -1;
  std::string partial;
  // 1: read something, 0: the end, -1: nothing there yet.
  int read(std::vector<std::string>& out) {
    char buf[4096];
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) return errno == EAGAIN || errno == EINTR ? -1 : 0;
    if (got == 0) return 0;
    partial.append(buf, std::size_t(got));
    for (std::size_t nl; (nl = partial.find('\n')) != std::string::npos; partial.erase(0, nl + 1))
      out.push_back(partial.substr(0, nl));
    return 1;
  }
};

// Waits for the engine, forwarding a stop to it: SIGTERM first (GNU parallel then stops
// its jobs' process groups), SIGKILL after a grace period (the workers then die with it).
// Calls each() after every wake-up with the engine's new output lines.
template <class F>
int supervise(pid_t child, int output, F each) {
  lines out;
  out.fd = output;
  fcntl(output, F_SETFL, O_NONBLOCK);
  sigset_t open;
  sigemptyset(&open);
  double stopat = 0;
  bool killed = false, eof = false;
  int raw = 0;
  while (true) {
    pollfd pfd{output, POLLIN, 0};
    timespec ts{0, 200 * 1000 * 1000};
    ppoll(&pfd, eof ? 0 : 1, &ts, &open);
    std::vector<std::string> got;
    for (int r = 1; !eof && r == 1;) {
      r = out.read(got);
      eof = r == 0;
    }
    each(got);
    if (stopsignal && stopat == 0) {
      kill(child, SIGTERM);
      stopat = monotonic() + 3.0;
    }
    if (stopat > 0 && !killed && monotonic() > stopat) {
      kill(child, SIGKILL);
      killed = true;
    }
    if (waitpid(child, &raw, WNOHANG) == child) break;
  }
  std::vector<std::string> rest;
  while (!eof && out.read(rest) == 1) {
  }
  if (!out.partial.empty()) rest.push_back(out.partial);
  each(rest);
  close(output);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// GNU parallel's job log gains a line per finished job: Seq Host Starttime JobRuntime
// Send Receive Exitval Signal Command, Seq counting the input lines from 1.
struct joblogreader {
  fs::path file;
  std::streamoff at = 0;
  bool header = false;
  template <class F>
  void poll(F finished) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    in.seekg(at);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // not yet whole
      at = in.tellg();
      if (!header) {
        header = true;
        continue;
      }
      std::vector<std::string> cols;
      std::stringstream split(line);
      for (std::string c; std::getline(split, c, '\t');) cols.push_back(c);
      if (cols.size() >= 8) finished(std::atol(cols[0].c_str()), std::atoi(cols[6].c_str()), std::atoi(cols[7].c_str()));
    }
  }
};

int summary(const plan& p, const std::vector<run>& all, int stopped) {
  long long n[5] = {};
  for (const run& r : all) ++n[int(stateof(p.out / r.dir))];
  long long done = n[int(state::done)], failed = n[int(state::failed)], running = n[int(state::running)],
            left = n[int(state::left)] + n[int(state::incomplete)];
  std::string what = noun(p.def);
  std::fprintf(stderr, "maxnpv-sweep: %s: %lld of %zu %s done", p.out.c_str(), done, all.size(), what.c_str());
  if (failed) std::fprintf(stderr, ", %lld failed (maxnpv-sweep status lists them; --retry-failed runs them again)", failed);
  if (running) std::fprintf(stderr, ", %lld running elsewhere", running);
  if (left) std::fprintf(stderr, ", %lld left", left);
  std::fprintf(stderr, "\n");
  std::vector<std::string> busy = busystarts(p.out, all);
  if (!busy.empty()) {
    std::fprintf(stderr, "maxnpv-sweep: warning: %zu run%s started while the load average exceeded the CPUs %s could use "
                 "(%s); %s\n", busy.size(), busy.size() == 1 ? "" : "s", busy.size() == 1 ? "it" : "they",
                 busy.size() <= 20 ? "listed below" : "the first 20 below, maxnpv-sweep status lists them", busynote);
    for (std::size_t i = 0; i < busy.size() && i < 20; ++i) std::fprintf(stderr, "  %s\n", busy[i].c_str());
  }
  if (stopped) {
    std::fprintf(stderr, "maxnpv-sweep: stopped by signal %d; running the plan again goes on where it stopped\n", stopped);
    return 128 + stopped;
  }
  return done == (long long)all.size() ? 0 : 1;
}

int runlocal(const plan& p, int logs, const std::vector<run>& all, const pending& left, bool retryfailed) {
  std::string logname = p.set.engine + "-" + stamp() + "-" + hostname() + "-" + std::to_string(getpid()) + ".joblog";
  fs::path joblog = p.out / layout::logsdir / logname;
  // Made here, a new regular file in the real logs folder, before GNU parallel opens it by name.
  int made = openat(logs, logname.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (made < 0) return fail("cannot make " + joblog.string() + ": " + std::strerror(errno));
  close(made);
  // The list of run folders goes to GNU parallel's standard input from an unnamed file.
  int list = memfd_create("maxnpv-sweep-runs", MFD_CLOEXEC);
  std::string text;
  for (const run& r : left.todo) text += (p.out / r.dir).string() + "\n";
  if (list < 0 || write(list, text.data(), text.size()) != ssize_t(text.size()) || lseek(list, 0, SEEK_SET) != 0)
    return fail("cannot hand the list of runs to GNU parallel");
  // Each worker pins its solver to a CPU of its own while there are enough.
  if (p.set.engine == "local" && p.set.jobs > cli::usablecpus())
    std::fprintf(stderr, "maxnpv-sweep: warning: %d runs at once on the %d CPUs this process may use: runs share CPUs, "
                 "pinned round-robin, and their times are not those of a run alone\n", p.set.jobs, cli::usablecpus());
  int output = -1;
  pid_t child = spawn(parallelargs(p, joblog, retryfailed), list, output, workerenv(p));
  close(list);
  if (child < 0) return fail("cannot start GNU parallel");

  progress bar(noun(p.def), (long long)all.size(), left.runsdone, left.instances, left.instancesdone, slots(p));
  joblogreader log{joblog};
  supervise(child, output, [&](const std::vector<std::string>& got) {
    for (const std::string& line : got) bar.message(line);
    log.poll([&](long seq, int exitval, int sig) {
      if (seq < 1 || seq > (long)left.todo.size()) return;
      const run& r = left.todo[std::size_t(seq - 1)];
      if (sig == 0 && exitval == 0) bar.finished(r.dir.string(), count(r), true);
      else if (sig == 0 && exitval == 1) bar.finished(r.dir.string(), count(r), false);
    });
    bar.tick();
  });
  bar.close();
  return summary(p, all, stopsignal);
}

// Slurm expands %-patterns in the whole of an output path, so a literal % stands as %%.
// (A backslash would turn the expansion off and vanish; the results folder holds none.)
std::string slurmoutput(const plan& p) {
  std::string path;
  for (char c : (p.out / layout::logsdir).string()) path += c == '%' ? std::string("%%") : std::string(1, c);
  return "--output=" + path + "/slurm-%A_%a.out";
}

// The runs left, dealt to the array's tasks when it is submitted: a task takes its share
// from this list, not from the grid, so that the runs a cancelled task left behind are
// spread over the next array's tasks again.
struct dealing {
  int tasks = 1;
  std::vector<int> taskof;        // of each run left
  std::vector<std::size_t> order;  // the order they were dealt in, the largest first
  std::string text() const;        // the deal file
  std::string shares() const;      // the instances per task, for the job script's comment
  const std::vector<run>* left = nullptr;
};

dealing dealruns(const std::vector<run>& left, int tasks) {
  dealing d;
  d.tasks = tasks;
  d.left = &left;
  d.taskof = deal(left, tasks, d.order);
  return d;
}

std::string dealing::text() const {
  std::string t = "# The runs left when the job array was submitted, dealt to its " + std::to_string(tasks) +
                  " tasks by instances: task, run folder.\n";
  for (std::size_t i : order) t += std::to_string(taskof[i]) + "\t" + (*left)[i].dir.string() + "\n";
  return t;
}

std::string dealing::shares() const {
  std::vector<long long> load(std::size_t(tasks), 0), runs(std::size_t(tasks), 0);
  for (std::size_t i = 0; i < taskof.size(); ++i) {
    load[std::size_t(taskof[i])] += count((*left)[i]);
    ++runs[std::size_t(taskof[i])];
  }
  auto [lo, hi] = std::minmax_element(load.begin(), load.end());
  auto [rlo, rhi] = std::minmax_element(runs.begin(), runs.end());
  auto range = [](long long a, long long b) {
    return a == b ? std::to_string(a) : std::to_string(a) + " to " + std::to_string(b);
  };
  return range(*lo, *hi) + " instances (" + range(*rlo, *rhi) + " runs) a task";
}

// The delimiter of the deal carried in the job script: no line of a deal is it (each
// begins with a task number).
constexpr const char* dealend = "MAXNPV_SWEEP_DEAL";

std::string slurmscript(const plan& p, const dealing& d, bool retryfailed) {
  int cpus = p.set.cpuspertask > 0 ? p.set.cpuspertask : 1;
  std::string jobs = std::to_string(p.set.jobs > 0 ? p.set.jobs : cpus);
  std::string logs = (p.out / layout::logsdir).string();
  std::string output = slurmoutput(p);
  // A path sbatch reads as it is: with none of the characters a shell would quote.
  bool plainoutput = shellquote(output) == output;
  int tasks = d.tasks;
  std::ostringstream s;
  s << "#!/bin/sh\n";
  s << "#SBATCH --job-name=maxnpv-sweep\n";
  s << "#SBATCH --array=0-" << tasks - 1;
  if (p.set.throttle > 0) s << "%" << p.set.throttle;
  s << "\n#SBATCH --nodes=1\n#SBATCH --ntasks=1\n";
  s << "#SBATCH --cpus-per-task=" << cpus << "\n";
  if (!p.set.partition.empty()) s << "#SBATCH --partition=" << p.set.partition << "\n";
  if (!p.set.time.empty()) s << "#SBATCH --time=" << p.set.time << "\n";
  if (plainoutput) s << "#SBATCH " << output << "\n";
  for (const std::string& o : p.set.sbatchoptions) s << "#SBATCH " << o << "\n";
  // #SBATCH lines are read by sbatch without a shell's quoting: a path that needs quoting
  // goes on sbatch's command line instead.
  s << "#\n# Submitted as: sbatch " << shellquote(output) << " SCRIPT  (each task's output in logs/"
    << (plainoutput ? "; the #SBATCH line above puts it there when submitted as sbatch SCRIPT" : "") << ")\n";
  s << "# The sweep into " << shellquote(p.out.string()) << ", made by maxnpv-sweep from "
    << shellquote(fs::absolute(p.file).string()) << ".\n# The runs left were dealt to the " << tasks
    << " array tasks at submission, the largest first, each to the\n# task with the fewest instances so far: "
    << d.shares() << ", carried below.\n"
    << "# Each task runs those of its share still left with GNU parallel, " << jobs << " at once; each run claims its\n"
    << "# folder, so tasks and runners that share the folder never run one twice at once.\n";
  if (p.set.throttle > 0) s << "# At most " << p.set.throttle << " of the tasks run at a time (the plan's throttle).\n";
  s << "set -eu\n";
  for (const auto& [name, value] : workerenv(p)) s << "export " << name << "=" << shellquote(value) << "\n";
  // The deal travels in the script, so that the script submitted by hand (a dry run
  // writes nothing) runs the same shares as the one maxnpv-sweep submits.
  s << "{ \"$" << toolvar << "\" cells --task \"$SLURM_ARRAY_TASK_ID\" --of " << tasks << " --dealt -"
    << (retryfailed ? " --retry-failed" : "") << " " << shellquote(p.out.string()) << " <<'" << dealend << "'\n"
    << d.text() << dealend << "\n} |\n";
  s << "  parallel --will-cite --ungroup --halt never --jobs " << jobs << " --joblog " << shellquote(logs)
    << "/\"slurm-${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}.joblog\" \\\n";
  s << "    " << shellquote(workercommand(p, "slurm", jobs, retryfailed)) << "\n";
  return s.str();
}

// Runs a program to its end (at most limit seconds) and gives its output, both streams.
int capture(const std::vector<std::string>& args, std::string& text, double limit) {
  int output = -1;
  pid_t child = spawn(args, -1, output);
  if (child < 0) return -1;
  lines in;
  in.fd = output;
  fcntl(output, F_SETFL, O_NONBLOCK);
  double deadline = monotonic() + limit;
  std::vector<std::string> got;
  for (int r = -1; r != 0;) {
    pollfd pfd{output, POLLIN, 0};
    poll(&pfd, 1, 200);
    while ((r = in.read(got)) == 1) {
    }
    if (r != 0 && monotonic() > deadline) {
      kill(child, SIGKILL);
      break;
    }
  }
  close(output);
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  for (const std::string& line : got) text += line + "\n";
  text += in.partial;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The folder's job arrays (their ids recorded at submission in logs/slurm-jobs) that
// squeue still lists, queued or running. why says when squeue could not be asked.
std::vector<std::string> activearrays(const plan& p, std::string& why) {
  std::string err;
  folders::handle root = folders::openroot(p.out, false, err);
  folders::handle logs = root ? folders::openbelow(root.fd(), p.out, layout::logsdir, false, err) : folders::handle();
  bool ok = false;
  std::string text = logs ? folders::readfile(logs.fd(), layout::slurmjobsfile, ok) : "";
  std::vector<std::string> ids;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string id = line.substr(0, line.find(' '));
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos &&
        std::find(ids.begin(), ids.end(), id) == ids.end())
      ids.push_back(id);
  }
  // The last submissions are the ones that may still be queued.
  if (ids.size() > 100) ids.erase(ids.begin(), ids.end() - 100);
  if (ids.empty()) return {};
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ",") + id;
  std::string answer;
  int status = capture({"squeue", "--noheader", "--format=%F", "--jobs=" + list}, answer, 30);
  // squeue refuses a list of ids it no longer knows at all: none of them is queued.
  if (status != 0 && answer.find("Invalid job id") != std::string::npos) return {};
  if (status != 0) {
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    why = "squeue --jobs=" + list + " failed" + (answer.empty() ? "" : ": " + answer.substr(0, 200));
    return {};
  }
  std::vector<std::string> active;
  std::istringstream listed(answer);
  for (std::string id; listed >> id;)
    if (std::find(ids.begin(), ids.end(), id) != ids.end() && std::find(active.begin(), active.end(), id) == active.end())
      active.push_back(id);
  return active;
}

int runslurm(const plan& p, int logs, const std::vector<run>& all, const pending& left, const flags& f) {
  int cpus = p.set.cpuspertask > 0 ? p.set.cpuspertask : 1;
  long long want = p.set.tasks > 0 ? p.set.tasks : ((long long)left.todo.size() + cpus - 1) / cpus;
  // Slurm's default MaxArraySize is 1001.
  int tasks = int(std::clamp<long long>(want, 1, std::min<long long>(1000, std::max<std::size_t>(1, left.todo.size()))));
  std::string base = "slurm-" + stamp() + "-" + std::to_string(getpid());
  std::string dealname = base + ".deal";
  dealing d = dealruns(left.todo, tasks);
  std::string script = slurmscript(p, d, f.retryfailed);
  if (f.dryrun) {
    std::fputs(script.c_str(), stdout);
    return 0;
  }
  if (p.set.jobs > cpus)
    std::fprintf(stderr, "maxnpv-sweep: warning: %d runs at once in each array task of %d CPUs: runs share CPUs, pinned "
                 "round-robin, and their times are not those of a run alone\n", p.set.jobs, cpus);
  std::string name = base + ".sh";
  fs::path file = p.out / layout::logsdir / name;
  if (!folders::writeatomic(logs, dealname, d.text()))
    return fail("cannot write " + (p.out / layout::logsdir / dealname).string());
  if (!folders::writeatomic(logs, name, script)) return fail("cannot write " + file.string());
  std::vector<std::string> args = {"sbatch", "--parsable", slurmoutput(p)};
  if (f.wait) args.push_back("--wait");
  args.push_back(file.string());
  int output = -1;
  pid_t child = spawn(args, -1, output);
  if (child < 0) return fail("cannot start sbatch");
  int running = std::min(tasks, p.set.throttle > 0 ? p.set.throttle : tasks);
  long long atonce = (long long)running * (p.set.jobs > 0 ? p.set.jobs : cpus);
  progress bar(noun(p.def), (long long)all.size(), left.runsdone, left.instances, left.instancesdone, atonce);
  double nextscan = monotonic() + 2.0;
  std::string jobid;
  int status = supervise(child, output, [&](const std::vector<std::string>& got) {
    for (const std::string& line : got) {
      if (jobid.empty() && !line.empty() && std::isdigit((unsigned char)line[0])) {
        jobid = line.substr(0, line.find(';'));
        // Recorded at once, so that a second run sees the array while it is queued.
        int jobs = openat(logs, layout::slurmjobsfile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        std::string entry = jobid + " " + utcnow() + " " + name + "\n";
        if (jobs < 0 || write(jobs, entry.data(), entry.size()) != ssize_t(entry.size()))
          bar.message("maxnpv-sweep: cannot record the job array in " +
                      (p.out / layout::logsdir / layout::slurmjobsfile).string());
        if (jobs >= 0) close(jobs);
        bar.message("maxnpv-sweep: submitted Slurm job array " + jobid + " (" + std::to_string(tasks) + " tasks for " +
                    std::to_string(left.todo.size()) + " " + noun(p.def) + ", " + d.shares() + "), script " + file.string());
      } else bar.message(line);
    }
    if (f.wait && monotonic() >= nextscan) {
      nextscan = monotonic() + 2.0;
      long long runs = 0, instances = 0;
      for (const run& r : all)
        if (complete(p.out / r.dir)) ++runs, instances += count(r);
      bar.setdone(runs, instances);
    }
    bar.tick();
  });
  bar.close();
  if (stopsignal && !jobid.empty())
    std::fprintf(stderr, "maxnpv-sweep: the job array %s goes on in Slurm (scancel %s stops it)\n", jobid.c_str(), jobid.c_str());
  if (jobid.empty()) {
    std::fprintf(stderr, "maxnpv-sweep: sbatch did not submit the job array (exit status %d)\n", status);
    return 1;
  }
  if (!f.wait) {
    std::fprintf(stderr, "maxnpv-sweep: follow it with: maxnpv-sweep status %s\n", shellquote(p.out.string()).c_str());
    return 0;
  }
  return summary(p, all, stopsignal);
}

int dryrun(const plan& p, const pending& left, bool retryfailed) {
  std::printf("%zu of %lld %s to run in %s", left.todo.size(), left.runsdone + left.failed + left.elsewhere + (long long)left.todo.size(),
              noun(p.def).c_str(), p.out.c_str());
  std::printf(" (%lld done, %d failed and kept, %d running elsewhere)\n", left.runsdone, left.failed, left.elsewhere);
  std::string cmd;
  for (const auto& [name, value] : workerenv(p)) cmd += name + "=" + shellquote(value) + " ";
  for (const std::string& a : parallelargs(p, p.out / layout::logsdir / "JOBLOG", retryfailed)) cmd += shellquote(a) + " ";
  std::printf("GNU parallel reads the run folders from its standard input:\n  %s\n", cmd.c_str());
  for (const run& r : left.todo) std::printf("%s\n", (p.out / r.dir).c_str());
  return 0;
}

const char* usage =
    "usage: maxnpv-sweep run PLAN [options]\n"
    "\n"
    "  --jobs N            runs at once (local: on this machine, default the CPUs it may use;\n"
    "                      ssh: on each host, default its CPU count; slurm: per array task,\n"
    "                      default cpus_per_task)\n"
    "  --engine NAME       local, ssh or slurm                                  (plan, local)\n"
    "  --out DIR           the results folder                                  (plan's out)\n"
    "  --solver PATH       the solver                              (plan, or the one built\n"
    "                                                                beside this tool)\n"
    "  --sshloginfile F    the host list of the ssh engine                          (plan)\n"
    "  --time-bound SEC    seconds a run may take before it is stopped and marked failed\n"
    "  --instance-time-limit SEC\n"
    "                      CPU seconds the solver may search one instance; it is then\n"
    "                      reported as \"time limit\" and the run goes on           (plan)\n"
    "  --repeat K          searches of each instance, the median time reported (plan, 1)\n"
    "  --max-activities N  the solver's limit of activities per instance, both dummies\n"
    "                      included, 1..32768                        (plan, the solver's 1000)\n"
    "  --memory-limit MIB  address space of each solver run, in MiB         (plan, none)\n"
    "  --schedules, --no-schedules\n"
    "                      schedules.csv and instances.csv from the solver    (plan, on)\n"
    "  --retry-failed      run failed cells again\n"
    "  --force             run into a folder made by a different plan (its complete cells\n"
    "                      of the same name are kept), or submit a Slurm job array while\n"
    "                      one of the folder's is still queued or running\n"
    "  --wait              slurm: wait for the job array to end, showing the progress\n"
    "  --dry-run           print what would run (slurm: the job script); write nothing\n";

}  // namespace

int runmain(int argc, char** argv) {
  flags f;
  for (int a = 0; a < argc; ++a) {
    std::string opt = argv[a];
    auto value = [&](std::string& into) {
      if (a + 1 >= argc) return false;
      into = argv[++a];
      return true;
    };
    if (opt == "--help" || opt == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    std::string* into = opt == "--jobs"           ? &f.over.jobs
                        : opt == "--engine"       ? &f.over.engine
                        : opt == "--out"          ? &f.over.out
                        : opt == "--solver"       ? &f.over.solver
                        : opt == "--sshloginfile" ? &f.over.sshloginfile
                        : opt == "--time-bound"   ? &f.over.timebound
                        : opt == "--repeat"       ? &f.over.repeat
                        : opt == "--memory-limit" ? &f.over.memorylimit
                        : opt == "--instance-time-limit" ? &f.over.instancetimelimit
                        : opt == "--max-activities" ? &f.over.maxactivities
                                                  : nullptr;
    if (into) {
      if (!value(*into)) return fail(opt + " needs a value (see maxnpv-sweep run --help)");
    } else if (opt == "--schedules" || opt == "--no-schedules") f.over.schedules = opt == "--schedules" ? "on" : "off";
    else if (opt == "--retry-failed") f.retryfailed = true;
    else if (opt == "--force") f.force = true;
    else if (opt == "--wait") f.wait = true;
    else if (opt == "--dry-run") f.dryrun = true;
    else if (opt.rfind("-", 0) == 0) return fail("unknown option " + opt + " (see maxnpv-sweep run --help)");
    else if (f.plan.empty()) f.plan = opt;
    else return fail("one plan at a time (" + opt + ")");
  }
  if (f.plan.empty()) return fail("no plan given (see maxnpv-sweep run --help)");

  // Everything is checked before anything is written.
  plan p;
  if (std::string e = readplan(f.plan, f.over, tooldir(), p); !e.empty()) return fail(e);
  if (std::string e = checkfolder(p, f.force); !e.empty()) return fail(e);
  std::vector<run> all = runs(p.def);
  if (std::string e = checklinks(p, all); !e.empty()) return fail(e);
  if (p.set.engine != "slurm" && findprogram("parallel").empty())
    return fail("GNU parallel is not installed (no parallel on PATH); the " + p.set.engine +
                " engine needs it (Debian package parallel)");
  if (p.set.engine == "slurm" && !f.dryrun && findprogram("sbatch").empty())
    return fail("sbatch is not on PATH: the slurm engine submits from a machine with the Slurm client");
  std::vector<std::vector<std::pair<int, std::string>>> imported;
  if (std::string e = importsets(p, imported); !e.empty()) return fail(e);
  if (p.set.engine == "slurm" && findprogram("parallel").empty())
    std::fprintf(stderr, "maxnpv-sweep: note: parallel is not on PATH here; the nodes need GNU parallel\n");
  // A second array would deal the same runs left to tasks of its own: the two would
  // compete for every run (the claims keep them from running one twice, not from
  // wasting the cluster's time). Other engines only take what the array has not claimed.
  if (p.set.engine == "slurm" || !findprogram("squeue").empty()) {
    std::string why;
    std::vector<std::string> active = activearrays(p, why);
    std::string ids;
    for (const std::string& id : active) ids += (ids.empty() ? "" : ", ") + id;
    bool submits = p.set.engine == "slurm" && !f.dryrun;
    if (!why.empty() && submits && !f.force)
      return fail("cannot tell whether the folder's Slurm job arrays are still queued: " + why +
                  "; --force submits another anyway");
    if (!active.empty() && submits && !f.force)
      return fail(p.out.string() + ": its Slurm job array " + ids + " is still queued or running (squeue lists it), and a "
                  "second would compete for the same runs; wait for it to end, scancel it, or use --force to submit "
                  "another anyway");
    if (!active.empty())
      std::fprintf(stderr, "maxnpv-sweep: note: the folder's Slurm job array %s is still queued or running%s\n", ids.c_str(),
                   submits ? "; submitting another as --force asks" : "; the runs it holds are left to it");
  }

  if (f.dryrun) {
    pending left = listruns(p, all, f.retryfailed);
    return p.set.engine == "slurm" ? runslurm(p, -1, all, left, f) : dryrun(p, left, f.retryfailed);
  }

  std::string why;
  folders::handle root = folders::openroot(p.out, true, why);
  if (!root) return fail("cannot write into " + why);
  folders::handle cells = folders::openbelow(root.fd(), p.out, layout::cellsdir, true, why);
  folders::handle logs = cells ? folders::openbelow(root.fd(), p.out, layout::logsdir, true, why) : folders::handle();
  if (!cells || !logs) return fail(why);
  if (!folders::writeatomic(root.fd(), layout::planfile, p.text) ||
      !folders::writeatomic(root.fd(), layout::definitionfile, definitiontext(p.def)))
    return fail("cannot write into " + p.out.string());
  for (std::size_t i = 0; i < imported.size(); ++i) {
    if (imported[i].empty()) continue;
    fs::path rel = fs::path(layout::setsdir) / p.def.sets[i].name;
    folders::handle where = folders::openbelow(root.fd(), p.out, rel, true, why);
    if (!where) return fail(why);
    for (const auto& [k, text] : imported[i]) {
      std::string name = std::string("D") + std::to_string(k) + ".gpr";
      bool ok = false;
      if (folders::readfile(where.fd(), name, ok) != text && !folders::writeatomic(where.fd(), name, text))
        return fail("cannot write " + (p.out / rel / name).string());
    }
  }

  struct sigaction sa {};
  sa.sa_handler = onsignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  sigset_t block;
  sigemptyset(&block);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, nullptr);
  signal(SIGPIPE, SIG_IGN);

  pending left = listruns(p, all, f.retryfailed);
  if (left.todo.empty()) return summary(p, all, 0);
  return p.set.engine == "slurm" ? runslurm(p, logs.fd(), all, left, f) : runlocal(p, logs.fd(), all, left, f.retryfailed);
}

}  // namespace sweep
