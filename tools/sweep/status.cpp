// "maxnpv-sweep status RESULTS": where every run of a results folder stands, and the
// jobs settings its runs were made with; "maxnpv-sweep cells RESULTS": the runs left.
#include <cstdio>
#include <map>

#include "common/cli.h"
#include "sweep/layout.h"
#include "sweep/sweep.h"

namespace sweep {

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "maxnpv-sweep: %s\n", why.c_str());
  return 2;
}

// Lists of runs are cut to this many lines, with a count of the rest.
constexpr std::size_t shown = 20;

void listsome(const char* title, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::printf("%s:\n", title);
  for (std::size_t i = 0; i < lines.size() && i < shown; ++i) std::printf("  %s\n", lines[i].c_str());
  if (lines.size() > shown) std::printf("  ... and %zu more\n", lines.size() - shown);
}

}  // namespace

int statusmain(int argc, char** argv) {
  if (argc == 1 && (std::string(argv[0]) == "--help" || std::string(argv[0]) == "-h")) {
    std::printf("usage: maxnpv-sweep status RESULTS\n\nShows the runs of a results folder done, running, failed (with the\n"
                "reason) and left, and the engine and jobs settings they were made with.\n");
    return 0;
  }
  if (argc != 1) return fail("status takes one results folder (see maxnpv-sweep --help)");
  fs::path results = argv[0];
  definition def;
  if (std::string e = readdefinition(results, def); !e.empty()) return fail(e);
  std::vector<run> all = runs(def);
  bool split = false, whole = false;
  for (const setdef& s : def.sets) (s.part > 0 ? split : whole) = true;
  std::size_t cells = def.sets.size() * def.pctneg.size() * def.dlextra.size() * def.rates.size();

  long long n[5] = {}, inst[5] = {};
  std::vector<std::string> failed, running, incomplete;
  std::map<std::string, long long> madewith;  // engine and jobs -> runs
  for (const run& r : all) {
    fs::path dir = results / r.dir;
    state st = stateof(dir);
    ++n[int(st)];
    inst[int(st)] += (long long)r.last - r.first + 1;
    std::map<std::string, std::string> prov;
    if (st != state::left) prov = readflat(dir / layout::provenancefile);
    if (st == state::failed) failed.push_back(r.dir.string() + ": " + failreason(dir));
    if (st == state::running)
      running.push_back(r.dir.string() + " on " + (prov.count("host") ? prov["host"] : "?") + " since " +
                        (prov.count("start") ? prov["start"] : "?"));
    if (st == state::incomplete) incomplete.push_back(r.dir.string());
    if ((st == state::done || st == state::failed) && !prov.empty()) {
      std::string jobs = prov["jobs"];
      int j = 0;
      std::string key = "engine " + prov["engine"] + ", " + (cli::toint(jobs, j) ? "jobs " + jobs : jobs) + ", on " +
                        prov["host"] + " (" + prov["cores"] + " cores)";
      ++madewith[key];
    }
  }

  std::printf("%s: %zu set%s x %zu pctneg x %zu dlextra x %zu rate%s = %zu cells", results.c_str(), def.sets.size(),
              def.sets.size() == 1 ? "" : "s", def.pctneg.size(), def.dlextra.size(), def.rates.size(),
              def.rates.size() == 1 ? "" : "s", cells);
  if (split) std::printf(", run as %zu %s", all.size(), whole ? "cells and parts" : "parts");
  std::printf("\nsolver: %s\n", def.solver.c_str());
  const char* unit = split ? "runs" : "cells";
  auto row = [&](const char* name, long long count, long long instances, const std::string& note) {
    std::printf("  %-9s %7lld %s  (%lld instances)%s\n", name, count, unit, instances, note.c_str());
  };
  row("done", n[int(state::done)], inst[int(state::done)], "");
  row("running", n[int(state::running)], inst[int(state::running)], "");
  row("failed", n[int(state::failed)], inst[int(state::failed)], n[int(state::failed)] ? "  --retry-failed runs them again" : "");
  long long left = n[int(state::left)] + n[int(state::incomplete)];
  row("left", left, inst[int(state::left)] + inst[int(state::incomplete)],
      n[int(state::incomplete)] ? "  " + std::to_string(n[int(state::incomplete)]) + " incomplete, rerun from scratch" : "");
  listsome("failed", failed);
  listsome("running", running);
  listsome("incomplete", incomplete);
  if (!madewith.empty()) {
    std::printf("made with (the jobs settings of the runs done and failed):\n");
    for (const auto& [key, count] : madewith) std::printf("  %s: %lld %s\n", key.c_str(), count, unit);
    bool shared = false;
    for (const auto& [key, count] : madewith) shared = shared || key.find("jobs 1,") == std::string::npos;
    if (shared)
      std::printf("CPU times of runs made side by side share caches and memory bandwidth; for publishable\n"
                  "times see \"Running an experiment\" in the README (one job per physical core at most).\n");
  }
  return 0;
}

int cellsmain(int argc, char** argv) {
  int task = 0, of = 1;
  bool retryfailed = false;
  fs::path results;
  for (int a = 0; a < argc; ++a) {
    std::string opt = argv[a];
    if ((opt == "--task" || opt == "--of") && a + 1 < argc) {
      if (!cli::toint(argv[++a], opt == "--task" ? task : of)) return fail(opt + ": expected a number");
    } else if (opt == "--retry-failed") retryfailed = true;
    else if (opt == "--help" || opt == "-h") {
      std::printf("usage: maxnpv-sweep cells [--task T --of N] [--retry-failed] RESULTS\n\nPrints the folders of the runs "
                  "left, one a line; with --task, every N-th from the T-th on\n(counted from 0), as a Slurm array task "
                  "takes them.\n");
      return 0;
    } else if (results.empty() && opt.rfind("-", 0) != 0) results = opt;
    else return fail("cells: unexpected " + opt);
  }
  if (results.empty() || of < 1 || task < 0 || task >= of) return fail("cells: give RESULTS, and 0 <= T < N");
  definition def;
  if (std::string e = readdefinition(results, def); !e.empty()) return fail(e);
  std::vector<run> all = runs(def);
  results = fs::absolute(results).lexically_normal();
  for (std::size_t i = std::size_t(task); i < all.size(); i += std::size_t(of)) {
    state st = stateof(results / all[i].dir);
    if (st == state::done || st == state::running || (st == state::failed && !retryfailed)) continue;
    std::printf("%s\n", (results / all[i].dir).c_str());
  }
  return 0;
}

}  // namespace sweep
