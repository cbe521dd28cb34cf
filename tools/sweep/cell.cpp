// The worker: "maxnpv-sweep cell DIR" carries out one run (a cell or a part of one).
// It claims DIR, rebuilds it from scratch, runs the solver in it with the five answers
// piped in, and marks the outcome: done, failed with the reason, or nothing when stopped.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/cli.h"
#include "common/donemarker.h"
#include "common/folders.h"
#include "common/sha256.h"
#include "sweep/buildinfo.h"
#include "sweep/layout.h"
#include "sweep/sweep.h"

namespace sweep {

namespace {

// Exit statuses of the worker, read back by the runner from GNU parallel's job log.
constexpr int workdone = 0, workfailed = 1, workusage = 2, workclaimed = 3;

struct options {
  fs::path dir, solver;
  std::string engine = "local", jobs;
  double timebound = 0;
  bool retryfailed = false;
  std::string repeat = "1", memorylimit = "0";  // for every set: see settingtext
  bool schedules = false;
  int slot = 0;  // the job slot (GNU parallel's, or --slot); 0: none
};

// What this run is given and where it runs, resolved for its set and host.
struct runsettings {
  int repeat = 1;
  long long memorylimit = 0;  // MiB; 0: none
  double timelimit = 0;       // CPU seconds per instance; 0: none
  int maxactivities = 0;      // the solver's --max-activities; 0: its default
  bool schedules = false;
  int hostjobs = 0;           // the runs this host runs at once
  std::string sshlogin;       // over ssh: the host list's login that ran it
  std::string cpu;
  double load = 0;            // the one-minute load average at the start
  binding pinned;
};

// Over ssh the jobs setting may be a host's CPU share: the real count is the host list's
// "N/" for the login that ran the run, else the CPU threads the worker may use, as GNU parallel counts
// them for its default of one job per thread.
int hostjobs(const options& o, std::string& sshlogin) {
  int jobs = 0;
  if (cli::toint(o.jobs, jobs) && jobs > 0) return jobs;
  const char* login = std::getenv("PARALLEL_SSHLOGIN");
  const char* table = std::getenv(hostjobsvar);
  if (login) sshlogin = login;
  if (login && table && (jobs = hostjobsof(table, login)) > 0) return jobs;
  return cli::usablecpus();
}

int usage(const std::string& why) {
  std::fprintf(stderr, "maxnpv-sweep cell: %s\n", why.c_str());
  return workusage;
}

// A run folder that is not the sweep's to write: named, and left as it is.
int refused(const std::string& why) {
  std::fprintf(stderr, "maxnpv-sweep: %s; left alone\n", why.c_str());
  return workusage;
}

struct outcome {
  std::string start, end;
  double wall = 0;
  int status = -1;          // exit status; -1 when killed
  int signal = 0;           // the signal that ended the solver
  long peakkib = 0;         // the solver's largest resident size (ru_maxrss)
  int stoppedat = nonemissing;  // the instance in progress when a bound stopped it
  std::string result;       // "done", "failed: ...", "stopped: ..."
  std::vector<std::string> degenerate;
};

std::string provenance(const options& o, const runsettings& rs, const layout::runpath& rp, int first, int last,
                       const outcome& out) {
  std::ostringstream t;
  std::string id = solverid(o.solver);
  bool ours = id.rfind("maxnpv ", 0) == 0;
  t << "# How this run was made, written by maxnpv-sweep.\n";
  t << "set = " << tomlstring(rp.set) << "\nfirst = " << first << "\nlast = " << last << "\npctneg = " << rp.pctneg
    << "\ndlextra = " << rp.dlextra << "\nrate = " << tomlstring(rp.rate) << "\n";
  t << "solver = " << tomlstring(o.solver.string()) << "\nsolver_version = " << tomlstring(ours ? SWEEP_VERSION : "unknown")
    << "\nsolver_commit = " << tomlstring(ours ? SWEEP_COMMIT : "unknown") << "\nsolver_id = " << tomlstring(id) << "\n";
  t << "host = " << tomlstring(hostname()) << "\nengine = " << tomlstring(o.engine) << "\n";
  int jobs = 0;
  if (cli::toint(o.jobs, jobs)) t << "jobs = " << jobs << "\n";
  else t << "jobs = " << tomlstring(o.jobs.empty() ? "unknown" : o.jobs) << "\n";
  // The CPUs the run could use: the worker's mask before it pinned itself.
  t << "cores = " << (rs.pinned.allowed.empty() ? cli::usablecpus() : int(rs.pinned.allowed.size())) << "\n";
  t << "host_jobs = " << rs.hostjobs << "\n";
  // Where the solver ran: the CPU it was pinned to and how, the worker's mask after it.
  const binding& b = rs.pinned;
  t << "job_slot = " << o.slot << "\ncpus_allowed = " << tomlstring(cpulist(b.allowed)) << "\nphysical_cores = " << b.cores
    << "\npinned_cpu = " << b.cpu << "\npinned_core = " << tomlstring(b.core) << "\npinning = " << tomlstring(b.how)
    << "\naffinity = " << tomlstring(b.affinity) << "\n";
  if (!rs.sshlogin.empty() && o.engine == "ssh") t << "sshlogin = " << tomlstring(rs.sshlogin) << "\n";
  char load[32];
  std::snprintf(load, sizeof load, "%.2f", rs.load);
  t << "cpu_model = " << tomlstring(rs.cpu) << "\nload_average = " << load << "\n";
  t << "time_bound = " << o.timebound << "\n";
  t << "instance_time_limit = " << numbertext(rs.timelimit) << "\nrepeat = " << rs.repeat
    << "\nschedules = " << (rs.schedules ? "true" : "false") << "\nmemory_limit_mib = " << rs.memorylimit << "\n";
  if (rs.maxactivities > 0) t << "max_activities = " << rs.maxactivities << "\n";
  for (const char* var : {"SLURM_JOB_ID", "SLURM_ARRAY_JOB_ID", "SLURM_ARRAY_TASK_ID", "PARALLEL_SEQ"})
    if (const char* v = std::getenv(var)) {
      std::string key = var;
      for (char& c : key) c = char(std::tolower((unsigned char)c));
      t << key << " = " << tomlstring(v) << "\n";
    }
  t << "start = " << out.start << "\n";
  if (!out.end.empty()) {
    char wall[32];
    std::snprintf(wall, sizeof wall, "%.3f", out.wall);
    t << "end = " << out.end << "\nwall_seconds = " << wall << "\n";
    t << "exit_status = " << out.status << "\n";
    if (out.signal) t << "signal = " << out.signal << "\n";
    t << "peak_memory_kib = " << out.peakkib << "\n";
    if (out.stoppedat != nonemissing) t << "stopped_at = " << out.stoppedat << "\n";
    t << "outcome = " << tomlstring(out.result) << "\n";
  } else {
    t << "outcome = \"running\"\n";
  }
  t << "degenerate = [";
  for (std::size_t i = 0; i < out.degenerate.size(); ++i) t << (i ? ",\n  " : "\n  ") << tomlstring(out.degenerate[i]);
  t << (out.degenerate.empty() ? "]\n" : ",\n]\n");
  return t.str();
}

// The lines the solver writes to its error stream when an instance's search enters
// degenerate mode: "maxnpv: D<k>: degenerate mode ...".
std::vector<std::string> degeneratelines(const std::string& errors) {
  std::vector<std::string> found;
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("maxnpv: D", 0) != 0) continue;
    std::size_t digits = 9;
    while (digits < line.size() && std::isdigit((unsigned char)line[digits])) ++digits;
    static const std::string mode = ": degenerate mode";
    if (digits > 9 && line.compare(digits, mode.size(), mode) == 0) found.push_back(line);
  }
  return found;
}

// A run folder is the sweep's when it holds the lock its worker makes first, or nothing
// but part folders that are the sweep's (a cell run whole after it was run in parts).
// Returns the first entry of one that is not: the folder was not made here.
std::string stranger(int dir) {
  struct stat st;
  // A lock that is no regular file is named when it is opened.
  if (fstatat(dir, layout::lockfile, &st, AT_SYMLINK_NOFOLLOW) == 0) return "";
  DIR* d = fdopendir(dup(dir));
  if (!d) return ".";
  std::string found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    int first = 0, last = 0;
    std::string why;
    folders::handle part = layout::parsepartname(name, first, last) ? folders::openbelow(dir, "", name, false, why)
                                                                     : folders::handle();
    if (!part || folders::filesize(part.fd(), layout::lockfile) < 0) {
      found = name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Everything but the lock goes: a rerun starts from scratch. Links go as links, folders
// are emptied through their own descriptors; nothing outside the run folder is touched.
bool clear(int dir) {
  DIR* d = fdopendir(dup(dir));
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && name != layout::lockfile) names.push_back(name);
  }
  closedir(d);
  bool ok = true;
  for (const std::string& name : names) ok = folders::removeentry(dir, name) && ok;
  return ok;
}

int openfile(int dir, const char* name, int flags) {
  return openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Claims the run: a brief probe by status or another runner may hold the lock for a
// moment, so a few tries pass before the run counts as claimed elsewhere.
bool claim(int fd) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    usleep(20000);
  }
  return false;
}

}  // namespace

int cellmain(int argc, char** argv) {
  // Signals wait for the loop below, which stops the solver before going.
  sigset_t handled, previous;
  sigemptyset(&handled);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&handled, s);
  sigprocmask(SIG_BLOCK, &handled, &previous);

  options o;
  for (int a = 0; a < argc; ++a) {
    std::string opt = argv[a];
    auto value = [&](std::string& into) {
      if (a + 1 >= argc) return false;
      into = argv[++a];
      return true;
    };
    std::string text;
    if (opt == "--solver" && value(text)) o.solver = text;
    else if (opt == "--engine" && value(text)) o.engine = text;
    else if (opt == "--jobs" && value(text)) o.jobs = text;
    else if (opt == "--time-bound" && value(text)) {
      if (!cli::todouble(text, o.timebound) || o.timebound < 0) return usage("--time-bound " + text + ": expected seconds");
    } else if (opt == "--repeat" && value(o.repeat)) {
    } else if (opt == "--memory-limit" && value(o.memorylimit)) {
    } else if (opt == "--schedules") o.schedules = true;
    else if (opt == "--retry-failed") o.retryfailed = true;
    else if (opt == "--slot" && value(text)) {
      if (!cli::toint(text, o.slot) || o.slot < 1) return usage("--slot " + text + ": expected a job slot, 1 or more");
    }
    else if (opt.rfind("--", 0) == 0) return usage("unknown option " + opt);
    else if (o.dir.empty()) o.dir = fs::absolute(opt).lexically_normal();
    else return usage("one folder only");
  }
  if (o.dir.empty()) return usage("no run folder given");

  // The worker ends with its parent: GNU parallel here or on a Slurm node, its remote
  // wrapper over ssh. Where GNU parallel is the parent, the check closes the gap before
  // the request took effect.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const char* parallel = std::getenv("PARALLEL_PID");
  if (o.engine != "ssh" && parallel && std::atoi(parallel) != getppid()) return 128 + SIGTERM;

  layout::runpath rp;
  if (!layout::parserunpath(o.dir, rp)) return usage(o.dir.string() + " is not a run folder of a results folder");
  definition def;
  if (std::string e = readdefinition(rp.results, def); !e.empty()) return usage(e);
  const setdef* set = nullptr;
  for (const setdef& s : def.sets)
    if (s.name == rp.set) set = &s;
  if (!set) return usage("set " + rp.set + " is not in " + (rp.results / layout::definitionfile).string());
  int first = rp.part ? rp.first : set->first, last = rp.part ? rp.last : set->last;
  if (o.solver.empty()) o.solver = tooldir() / ".." / "maxnpv";
  runsettings rs;
  std::string repeat, memory;
  if (!pervalue(o.repeat, set->name, repeat) || !cli::toint(repeat, rs.repeat) || rs.repeat < 1)
    return usage("--repeat " + o.repeat + ": expected searches per instance, for all sets and by set (5,j90=3)");
  int mib = 0;
  if (!pervalue(o.memorylimit, set->name, memory) || !cli::toint(memory, mib) || mib < 0)
    return usage("--memory-limit " + o.memorylimit + ": expected MiB, for all sets and by set (4096,j90=8192)");
  rs.memorylimit = mib;
  rs.timelimit = set->instancetimelimit;
  rs.maxactivities = set->maxactivities;
  rs.schedules = o.schedules;

  // Everything the run writes or removes goes through the run folder's descriptor, and
  // every step to it from the results folder is a real folder: a link planted anywhere
  // on the way is refused, never followed.
  std::string why;
  folders::handle results = folders::openroot(rp.results, false, why);
  if (!results) return usage(why);
  fs::path rel = fs::path(layout::cellsdir) / rp.set / rp.cell;
  if (rp.part) rel /= layout::partname(rp.first, rp.last);
  folders::handle dir = folders::openbelow(results.fd(), rp.results, rel, false, why);
  if (!dir && !why.empty()) return refused(why);
  if (dir) {
    std::string other = stranger(dir.fd());
    if (!other.empty())
      return refused(o.dir.string() + " holds " + other + ", which maxnpv-sweep did not make (the folder has no " +
                     layout::lockfile + " of a run)");
  } else {
    dir = folders::openbelow(results.fd(), rp.results, rel, true, why);
    if (!dir) return refused(why);
  }
  // Not close-on-exec: the solver holds the claim too, until it is gone as well.
  int lock = openat(dir.fd(), layout::lockfile, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (lock < 0) {
    int err = errno;
    std::string what = (o.dir / layout::lockfile).string();
    if (err == ELOOP) return refused(what + " is a symbolic link, not the run's own lock");
    return refused("cannot open " + what + ": " + std::strerror(err));
  }
  if (!claim(lock)) {
    std::fprintf(stderr, "maxnpv-sweep: %s is being run elsewhere; left alone\n", o.dir.c_str());
    return workclaimed;
  }
  if (complete(dir.fd())) return workdone;
  struct stat st;
  if (!o.retryfailed && fstatat(dir.fd(), layout::failedfile, &st, AT_SYMLINK_NOFOLLOW) == 0) return workfailed;
  if (!clear(dir.fd())) return usage("cannot empty " + o.dir.string());

  // The digests are taken of the files the links lead to, before the solver reads them:
  // a set regenerated later no longer matches, and status names the files.
  fs::path instances = instancesof(*set, rp.results);
  std::string digests;
  for (long long k = first; k <= last; ++k) {
    std::string name = std::string("D") + std::to_string(k) + ".gpr";
    if (stat((instances / name).c_str(), &st) != 0) continue;
    symlinkat((instances / name).c_str(), dir.fd(), name.c_str());
    std::string digest = sha256::offile(AT_FDCWD, (instances / name).string());
    if (!digest.empty()) digests += digest + "  " + name + "\n";
  }
  std::string answers = std::to_string(first) + "\n" + std::to_string(last) + "\n" + std::to_string(rp.pctneg) + "\n" +
                        std::to_string(rp.dlextra) + "\n" + rp.rate + "\n";
  outcome out;
  out.start = utcnow();
  rs.hostjobs = hostjobs(o, rs.sshlogin);
  if (o.slot == 0)
    if (const char* slot = std::getenv("PARALLEL_JOBSLOT")) cli::toint(slot, o.slot);
  rs.pinned = pin(o.slot);
  if (rs.pinned.how.rfind("own", 0) != 0)
    std::fprintf(stderr, "maxnpv-sweep: warning: %s: pinned %s to CPU %d of %s on %s\n", o.dir.c_str(),
                 rs.pinned.how.c_str(), rs.pinned.cpu, cpulist(rs.pinned.allowed).c_str(), hostname().c_str());
  rs.cpu = cpumodel();
  if (getloadavg(&rs.load, 1) != 1) rs.load = 0;
  if (!folders::writeatomic(dir.fd(), layout::answersfile, answers) ||
      !folders::writeatomic(dir.fd(), layout::digestfile, digests) ||
      !folders::writeatomic(dir.fd(), layout::provenancefile, provenance(o, rs, rp, first, last, out)))
    return usage("cannot write into " + o.dir.string());

  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGTERM) || sigismember(&pending, SIGINT) || sigismember(&pending, SIGHUP)) return 128 + SIGTERM;

  double began = monotonic();
  int in = openfile(dir.fd(), layout::answersfile, O_RDONLY);
  int console = openfile(dir.fd(), layout::consolefile, O_WRONLY | O_CREAT | O_EXCL);
  int errors = openfile(dir.fd(), layout::stderrfile, O_WRONLY | O_CREAT | O_EXCL);
  if (in < 0 || console < 0 || errors < 0) return usage("cannot create the solver's files in " + o.dir.string());
  // Made before the fork: under a small memory limit the child could not allocate it.
  std::vector<std::string> args = solverargs(rs.schedules, rs.repeat, rs.timelimit, rs.maxactivities);
  std::vector<char*> solverargv = {const_cast<char*>(o.solver.c_str())};
  for (std::string& a : args) solverargv.push_back(a.data());
  solverargv.push_back(nullptr);
  pid_t self = getpid();
  pid_t solver = fork();
  if (solver < 0) return usage(std::string("cannot start the solver: ") + std::strerror(errno));
  if (solver == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != self) _exit(127);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fchdir(dir.fd()) != 0 || dup2(in, 0) < 0 || dup2(console, 1) < 0 || dup2(errors, 2) < 0) _exit(127);
    if (rs.memorylimit > 0) {
      rlimit as{rlim_t(rs.memorylimit) << 20, rlim_t(rs.memorylimit) << 20};
      if (setrlimit(RLIMIT_AS, &as) != 0) _exit(127);
    }
    execv(o.solver.c_str(), solverargv.data());
    std::fprintf(stderr, "maxnpv-sweep: cannot run the solver %s: %s\n", o.solver.c_str(), std::strerror(errno));
    _exit(127);
  }
  setpgid(solver, solver);
  close(in);
  close(console);
  close(errors);

  // Wait for the solver, a signal, or the time bound.
  int raw = 0, stopsignal = 0;
  bool ended = false, overtime = false;
  struct rusage spent {};
  while (!ended) {
    double wait = 1.0;
    if (o.timebound > 0) {
      double left = began + o.timebound - monotonic();
      if (left <= 0) {
        overtime = true;
        break;
      }
      wait = std::min(wait, left);
    }
    timespec ts{time_t(wait), long((wait - std::floor(wait)) * 1e9)};
    int got = sigtimedwait(&handled, nullptr, &ts);
    if (got == SIGTERM || got == SIGINT || got == SIGHUP) {
      stopsignal = got;
      break;
    }
    ended = wait4(solver, &raw, WNOHANG, &spent) == solver;
  }
  // The whole group goes, whatever the solver (or a wrapper of it) left running.
  kill(-solver, SIGKILL);
  if (!ended) {
    kill(solver, SIGKILL);
    while (wait4(solver, &raw, 0, &spent) < 0 && errno == EINTR) {
    }
  }
  out.peakkib = spent.ru_maxrss;
  out.end = utcnow();
  out.wall = monotonic() - began;
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  out.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  bool ok = false;
  out.degenerate = degeneratelines(folders::readfile(dir.fd(), layout::stderrfile, ok));

  why.clear();
  char bound[32];
  std::snprintf(bound, sizeof bound, "%g", o.timebound);
  std::string output = folders::readfile(dir.fd(), layout::outputfile, ok);
  if (overtime) why = "the solver ran longer than the time bound of " + std::string(bound) + " s and was stopped";
  else if (out.signal) why = "the solver was killed by signal " + std::to_string(out.signal) + " (" + strsignal(out.signal) + ")";
  else if (out.status != 0) why = "the solver exited with status " + std::to_string(out.status) + ", see stderr.txt";
  else if (!ok) why = "the solver wrote no output.txt";
  else why = checkoutput(output, first, last);
  // Taken as late as possible, after the output was read and checked: a worker stopped
  // meanwhile (its runner killed, so GNU parallel gone) marks nothing.
  // Slurm stops a job (scancel, its time limit) by signalling every process of it, so
  // the solver may end of the stop signal before the worker has taken its own: a
  // stop, not a fault of the run.
  bool solverstopped = false;
  if (!stopsignal) {
    sigpending(&pending);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
      if (sigismember(&pending, s)) stopsignal = s;
  }
  if (!stopsignal && !overtime && (out.signal == SIGTERM || out.signal == SIGINT || out.signal == SIGHUP)) {
    stopsignal = out.signal;
    solverstopped = true;
  }
  if (stopsignal) {
    // Left without a marker: the next run of the plan starts it again from scratch.
    out.result = std::string("stopped: the ") + (solverstopped ? "solver" : "worker") + " received signal " +
                 std::to_string(stopsignal) + "; incomplete";
    folders::writeatomic(dir.fd(), layout::provenancefile, provenance(o, rs, rp, first, last, out));
    return 128 + stopsignal;
  }
  // A solver out of memory ends as its allocator or loader makes it end: any failure
  // under a memory limit may be the limit's, and says so.
  bool limited = rs.memorylimit > 0 && !overtime && (out.signal || out.status != 0);
  if (limited) why += " (under the run's memory limit of " + std::to_string(rs.memorylimit) + " MiB)";
  if (overtime || limited) out.stoppedat = firstmissing(output, first, last);
  out.result = why.empty() ? "done" : "failed: " + why;
  if (!folders::writeatomic(dir.fd(), layout::provenancefile, provenance(o, rs, rp, first, last, out)))
    return usage("cannot write " + (o.dir / layout::provenancefile).string());
  if (!why.empty()) {
    folders::writeatomic(dir.fd(), layout::failedfile, why + "\n");
    std::fprintf(stderr, "maxnpv-sweep: %s failed: %s\n", o.dir.c_str(), why.c_str());
    return workfailed;
  }
  std::string marker = donemarker::text(dir.fd(), (long long)last - first + 1);
  if (!folders::writeatomic(dir.fd(), layout::donefile, marker)) return usage("cannot write " + (o.dir / layout::donefile).string());
  return workdone;
}

std::vector<std::string> solverargs(bool schedules, int repeat, double timelimit, int maxactivities) {
  std::vector<std::string> args;
  if (schedules) args.push_back("--schedules");
  if (repeat > 1) args.insert(args.end(), {"--repeat", std::to_string(repeat)});
  if (timelimit > 0) args.insert(args.end(), {"--time-limit", numbertext(timelimit)});
  if (maxactivities > 0) args.insert(args.end(), {"--max-activities", std::to_string(maxactivities)});
  return args;
}

}  // namespace sweep
