// "maxnpv-sweep retime RESULTS RUN...": the chosen runs solved again, one at a time, each
// solver pinned to a CPU of its own, into a results folder of their own (RESULTS/retimed,
// or --out): the times to publish. Each run is given what the run it repeats was given
// (its provenance: the solver, repeat, memory limit, schedules, time bound), and its
// values and pass counts must come out the same, record for record: a difference is an
// error, for the search's result does not depend on the time it takes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/folders.h"
#include "sweep/layout.h"
#include "sweep/sweep.h"

namespace sweep {

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "maxnpv-sweep retime: %s\n", why.c_str());
  return 2;
}

const char* usage =
    "usage: maxnpv-sweep retime RESULTS [--out DIR] [--solver PATH] RUN...\n"
    "\n"
    "Solves the chosen runs of RESULTS again, one at a time, each solver pinned to a CPU of\n"
    "its own (the first free one of a physical core of its own), into the results folder DIR\n"
    "(default RESULTS/retimed), as the runs they repeat were made: the same solver, repeat,\n"
    "memory limit, schedules and time bound. RUN is a run's folder or a folder above runs,\n"
    "relative to RESULTS (cells/j30, cells/j30/p10-d0-r0.01). Each run's records must give the\n"
    "same values and pass counts as before, and schedules.csv the same schedules; a difference\n"
    "is an error. Runs already retimed in DIR are kept. Then maxnpv-sweep collect DIR makes\n"
    "the tables of the times measured so.\n"
    "\n"
    "Exit status: 0 when every run gave what it gave before, 1 when one differs or failed,\n"
    "2 for a folder or run refused.\n";

// The record of output.txt without its time: a solved record's four fields (instance,
// passes, value, seconds) with the seconds cut; any other record as it stands; the
// statistics line (times only) as nothing.
std::string untimed(const std::string& line) {
  if (line.rfind(" Average computation time", 0) == 0) return "";
  std::istringstream in(line);
  std::string instance, passes, value, seconds, extra;
  if (in >> instance >> passes >> value >> seconds && !(in >> extra) && seconds.find('.') != std::string::npos &&
      value.find('.') != std::string::npos)
    return instance + " " + passes + " " + value;
  return line;
}

// The first record where two output.txt differ but for their times; "" when none does.
std::string difference(const std::string& was, const std::string& now) {
  std::istringstream a(was), b(now);
  std::string la, lb;
  while (true) {
    bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
    if (!ga && !gb) return "";
    std::string ua = ga ? untimed(la) : "(nothing)", ub = gb ? untimed(lb) : "(nothing)";
    if (ua != ub) return "output.txt was \"" + la.substr(0, 80) + "\", now \"" + lb.substr(0, 80) + "\"";
  }
}

// Whether the run at rel lies at or below the chosen folder.
bool below(const fs::path& rel, const fs::path& chosen) {
  auto r = rel.begin();
  for (auto c = chosen.begin(); c != chosen.end(); ++c, ++r) {
    if (c->empty()) continue;
    if (r == rel.end() || *r != *c) return false;
  }
  return true;
}

int runworker(const std::vector<std::string>& args) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::fprintf(stderr, "maxnpv-sweep retime: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace

int retimemain(int argc, char** argv) {
  fs::path results, out, solver;
  std::vector<fs::path> chosen;
  for (int a = 0; a < argc; ++a) {
    std::string opt = argv[a];
    if (opt == "--help" || opt == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if ((opt == "--out" || opt == "--solver") && a + 1 < argc) (opt == "--out" ? out : solver) = argv[++a];
    else if (opt.rfind("-", 0) == 0) return fail("unknown option " + opt + " (see maxnpv-sweep retime --help)");
    else if (results.empty()) results = opt;
    else chosen.push_back(fs::path(opt).lexically_normal());
  }
  if (results.empty() || chosen.empty()) return fail("give RESULTS and the runs to time again (see --help)");
  results = fs::absolute(results).lexically_normal();
  out = out.empty() ? results / "retimed" : fs::absolute(out).lexically_normal();
  if (!solver.empty()) solver = fs::absolute(solver);
  definition def;
  if (std::string e = readdefinition(results, def); !e.empty()) return fail(e);
  for (const fs::path& c : chosen)
    if (c.is_absolute() || std::string(c.begin()->string()) == "..")
      return fail(c.string() + ": give the runs relative to " + results.string());

  // The runs chosen, each complete: only a finished run has values to hold the new ones to.
  std::vector<run> todo;
  std::vector<std::string> unfinished;
  for (const run& r : runs(def)) {
    bool picked = false;
    for (const fs::path& c : chosen) picked = picked || below(r.dir, c);
    if (!picked) continue;
    if (!complete(results / r.dir)) unfinished.push_back(r.dir.string());
    else todo.push_back(r);
  }
  if (!unfinished.empty())
    return fail(std::to_string(unfinished.size()) + " of the runs chosen are not done (" + unfinished.front() +
                (unfinished.size() > 1 ? ", ..." : "") + "): only a finished run can be timed again");
  if (todo.empty()) return fail("no run of " + results.string() + " lies in the folders given");

  // The results folder of the times: the same plan and definition, the imported sets too.
  std::string why;
  bool ok = false;
  std::string plantext = slurp(results / layout::planfile, ok);
  std::string deftext = slurp(results / layout::definitionfile, ok);
  if (!ok) return fail("cannot read " + (results / layout::definitionfile).string());
  std::string was = slurp(out / layout::definitionfile, ok);
  if (ok && was != deftext) return fail(out.string() + " holds the runs of another definition: give another --out");
  folders::handle root = folders::openroot(out, true, why);
  if (!root) return fail("cannot write into " + why);
  if (!folders::openbelow(root.fd(), out, layout::cellsdir, true, why) ||
      !folders::writeatomic(root.fd(), layout::planfile, plantext) ||
      !folders::writeatomic(root.fd(), layout::definitionfile, deftext))
    return fail("cannot write into " + out.string() + (why.empty() ? "" : ": " + why));
  for (const setdef& s : def.sets) {
    if (!s.sch) continue;
    fs::path rel = fs::path(layout::setsdir) / s.name;
    folders::handle from = folders::openbelow(folders::openroot(results, false, why).fd(), results, rel, false, why);
    folders::handle into = folders::openbelow(root.fd(), out, rel, true, why);
    if (!from || !into) return fail("cannot copy the imported set " + s.name + (why.empty() ? "" : ": " + why));
    for (int k = s.first; k <= s.last; ++k) {
      std::string name = std::string("D") + std::to_string(k) + ".gpr";
      std::string text = folders::readfile(from.fd(), name, ok);
      if (ok && !folders::writeatomic(into.fd(), name, text)) return fail("cannot write " + (out / rel / name).string());
    }
  }

  int differ = 0, failed = 0, kept = 0;
  for (const run& r : todo) {
    fs::path from = results / r.dir, to = out / r.dir;
    if (complete(to)) {
      ++kept;
    } else {
      std::map<std::string, std::string> prov = readflat(from / layout::provenancefile);
      fs::path use = solver.empty() ? fs::path(prov["solver"]) : solver;
      // Another binary may search in another order: its passes are no check of these.
      std::string id = solverid(use);
      if (prov.count("solver_id") && prov["solver_id"] != id)
        return fail(r.dir.string() + " was solved by " + prov["solver_id"] + ", not " + id);
      std::vector<std::string> args = {(tooldir() / "maxnpv-sweep").string(), "cell", "--engine", "retime", "--jobs", "1",
                                        "--slot", "1", "--retry-failed", "--solver", use.string()};
      for (const char* key : {"repeat", "memory_limit_mib"})
        if (prov.count(key)) args.insert(args.end(), {key[0] == 'r' ? "--repeat" : "--memory-limit", prov[key]});
      if (prov.count("time_bound") && prov["time_bound"] != "0") args.insert(args.end(), {"--time-bound", prov["time_bound"]});
      if (prov["schedules"] == "true") args.push_back("--schedules");
      args.push_back(to.string());
      int status = runworker(args);
      if (status != 0) {
        ++failed;
        std::fprintf(stderr, "maxnpv-sweep retime: %s: the run failed (status %d)%s\n", r.dir.c_str(), status,
                     fs::exists(to / layout::failedfile) ? (": " + failreason(to)).c_str() : "");
        continue;
      }
    }
    std::string a = slurp(from / layout::outputfile, ok), b = slurp(to / layout::outputfile, ok);
    std::string diff = difference(a, b);
    bool schedulesboth = fs::exists(from / "schedules.csv") && fs::exists(to / "schedules.csv");
    if (diff.empty() && schedulesboth && slurp(from / "schedules.csv", ok) != slurp(to / "schedules.csv", ok))
      diff = "schedules.csv differs";
    std::map<std::string, std::string> now = readflat(to / layout::provenancefile);
    if (!diff.empty()) {
      ++differ;
      std::fprintf(stderr, "maxnpv-sweep retime: %s: not the result it gave before: %s\n", r.dir.c_str(), diff.c_str());
    } else {
      std::printf("%s: as before, on CPU %s (%s)\n", r.dir.c_str(), now["pinned_cpu"].c_str(), now["pinning"].c_str());
    }
  }
  std::vector<std::string> busy = busystarts(out, todo);
  for (const std::string& b : busy)
    std::fprintf(stderr, "maxnpv-sweep retime: warning: %s at its start: its times are no better than the first; time it "
                 "again on a quieter machine\n", b.c_str());
  std::printf("%zu run%s timed again into %s (%d kept from before), %d with another result, %d failed; "
              "maxnpv-sweep collect %s makes their tables\n",
              todo.size(), todo.size() == 1 ? "" : "s", out.c_str(), kept, differ, failed, shellquote(out.string()).c_str());
  return differ || failed ? 1 : 0;
}

}  // namespace sweep
