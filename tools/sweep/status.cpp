// "maxnpv-sweep status RESULTS": where every run of a results folder stands, and the
// jobs settings its runs were made with; "maxnpv-sweep cells RESULTS": the runs left.
#include <fcntl.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include "common/cli.h"
#include "common/folders.h"
#include "common/sha256.h"
#include "sweep/layout.h"
#include "sweep/sweep.h"

namespace sweep {

namespace {

// Gives back the exit code, so that a caller can report and leave in one return statement.
int fail(const std::string& why) {
  std::fprintf(stderr, "maxnpv-sweep: %s\n", why.c_str());
  return 2;
}

// Lists of runs are cut to this many lines, with a count of the rest.
constexpr std::size_t shown = 20;

// An empty list prints nothing, not even its title. Of 23 lines, 20 are printed and then "... and
// 3 more".
void listsome(const char* title, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::printf("%s:\n", title);
  for (std::size_t i = 0; i < lines.size() && i < shown; ++i) std::printf("  %s\n", lines[i].c_str());
  if (lines.size() > shown) std::printf("  ... and %zu more\n", lines.size() - shown);
}

// The instance files that no longer hold what the runs read: each digest a run recorded
// in instances.sha256 against the file now, each file read once however many runs read it.
struct changedfile {
  std::string now;  // "changed" or "missing"
  // An entry is made only when a run is about to be added to it, so this is never empty and the
  // report may take front() unasked.
  std::vector<std::string> runs;
};

// Called once per run, with seen, changed and unreadable carried from call to call: seen is the
// cache of digests, the other two gather what is reported at the end.
void checkdigests(const fs::path& results, const definition& def, const run& r, std::map<fs::path, std::string>& seen,
                  std::map<fs::path, changedfile>& changed, std::vector<std::string>& unreadable) {
  folders::handle dir(open((results / r.dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  bool ok = false;
  std::string text = dir ? folders::readfile(dir.fd(), layout::digestfile, ok) : "";
  // Runs made before the digests were kept have none.
  if (!ok) return;
  std::map<std::string, std::string> recorded;
  // One bad digest file takes the whole run out of the check; the run is named with the reason
  // instead, and the other runs go on.
  if (std::string why = sha256::readsums(text, recorded); !why.empty()) {
    unreadable.push_back(r.dir.string() + ": " + layout::digestfile + ", " + why);
    return;
  }
  fs::path instances = instancesof(def.sets[std::size_t(r.set)], results);
  for (const auto& [name, digest] : recorded) {
    fs::path file = instances / name;
    auto it = seen.find(file);
    // The cache holds what the file is now, not whether it matched. An empty digest is kept too,
    // so a missing file is not looked for again by the next run.
    if (it == seen.end()) it = seen.emplace(file, sha256::offile(AT_FDCWD, file.string())).first;
    // The comparison is made per run, since two runs may have recorded different digests of one
    // file: the file can then be changed for one and as it was for the other.
    if (it->second == digest) continue;
    changedfile& c = changed[file];
    c.now = it->second.empty() ? "missing" : "changed";
    c.runs.push_back(r.dir.string());
  }
}

}  // namespace

// One pass over the runs gathers the counts and lists, and the printing follows. The exit code
// tells only whether the folder could be reported on: failed runs or changed instance files still
// return 0, while bad arguments or an unreadable definition return 2.
int statusmain(int argc, char** argv) {
  if (argc == 1 && (std::string(argv[0]) == "--help" || std::string(argv[0]) == "-h")) {
    std::printf("usage: maxnpv-sweep status RESULTS\n\nShows the runs of a results folder done, running, failed (with the\n"
                "reason) and left, the engine and the jobs their hosts ran at once, and every instance\n"
                "file that no longer matches the digest its runs recorded in instances.sha256.\n");
    return 0;
  }
  if (argc != 1) return fail("status takes one results folder (see maxnpv-sweep --help)");
  fs::path results = argv[0];
  definition def;
  if (std::string e = readdefinition(results, def); !e.empty()) return fail(e);
  std::vector<run> all = runs(def);
  bool split = false, whole = false;
  // The conditional picks which flag is set, so a definition with both parts and whole sets ends
  // with both true, and the heading then says "cells and parts".
  for (const setdef& s : def.sets) (s.part > 0 ? split : whole) = true;
  // Every combination is a cell: 2 sets, 3 pctneg, 2 dlextra and 1 rate make 12. With parts, the
  // number of runs is all.size() instead.
  std::size_t cells = def.sets.size() * def.pctneg.size() * def.dlextra.size() * def.rates.size();

  // Indexed by the value of state, so a state added to the enum needs a larger size here as well
  // as a row or a share of one below.
  long long n[5] = {}, inst[5] = {};
  std::vector<std::string> failed, running, incomplete, unreadable;
  std::map<std::string, long long> madewith;  // engine and jobs -> runs
  std::map<fs::path, std::string> digests;
  std::map<fs::path, changedfile> changed;
  for (const run& r : all) {
    fs::path dir = results / r.dir;
    state st = stateof(dir);
    ++n[int(st)];
    // Both ends count, so instances 11 to 20 are 10. The cast comes first so that the arithmetic
    // is not done in int.
    inst[int(st)] += (long long)r.last - r.first + 1;
    std::map<std::string, std::string> prov;
    if (st != state::left) prov = readflat(dir / layout::provenancefile);
    if (st == state::failed) failed.push_back(r.dir.string() + ": " + failreason(dir));
    if (st == state::running)
      running.push_back(r.dir.string() + " on " + (prov.count("host") ? prov["host"] : "?") + " since " +
                        (prov.count("start") ? prov["start"] : "?"));
    if (st == state::incomplete) {
      // A done marker whose files no longer hold what it recorded: the file is named.
      std::string why = fs::exists(fs::symlink_status(dir / layout::donefile)) ? whyincomplete(dir) : "";
      incomplete.push_back(r.dir.string() + (why.empty() ? "" : ": " + why));
    }
    if (st == state::done || st == state::failed) checkdigests(results, def, r, digests, changed, unreadable);
    // The test for an empty prov must come before the lookups below, because operator[] adds an
    // empty entry for each key it does not find.
    if ((st == state::done || st == state::failed) && !prov.empty()) {
      // The runs a host really ran at once, where the run recorded it (over ssh the jobs
      // setting may be a share of each host's CPUs).
      std::string jobs = prov.count("host_jobs") ? prov["host_jobs"] : prov["jobs"];
      int j = 0;
      // A jobs value of 4 gives "jobs 4,", while one that is not a number stands without the word.
      // Runs with the same key are counted together, and the search for "jobs 1," further down
      // relies on this exact wording, comma included.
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
  // With parts, a run may be less than a cell, so the counts are then given in runs.
  const char* unit = split ? "runs" : "cells";
  auto row = [&](const char* name, long long count, long long instances, const std::string& note) {
    std::printf("  %-9s %7lld %s  (%lld instances)%s\n", name, count, unit, instances, note.c_str());
  };
  row("done", n[int(state::done)], inst[int(state::done)], "");
  row("running", n[int(state::running)], inst[int(state::running)], "");
  row("failed", n[int(state::failed)], inst[int(state::failed)], n[int(state::failed)] ? "  --retry-failed runs them again" : "");
  // Incomplete runs are counted as left because they have to be run again: 5 left and 2 incomplete
  // show as 7, with the 2 named in the note.
  long long left = n[int(state::left)] + n[int(state::incomplete)];
  row("left", left, inst[int(state::left)] + inst[int(state::incomplete)],
      n[int(state::incomplete)] ? "  " + std::to_string(n[int(state::incomplete)]) + " incomplete, rerun from scratch" : "");
  listsome("failed", failed);
  listsome("running", running);
  listsome("incomplete", incomplete);
  listsome("digests that cannot be read (the instance files of those runs are not checked)", unreadable);
  // busystarts reads the state of each run again, so a run that finished since the pass above can
  // be counted as running there and still be listed here.
  std::vector<std::string> busy = busystarts(results, all);
  if (!busy.empty())
    std::printf("warning: %zu run%s started while the load average exceeded the CPUs %s could use; %s\n", busy.size(),
                busy.size() == 1 ? "" : "s", busy.size() == 1 ? "it" : "they", busynote);
  listsome("started under a load above their CPUs", busy);
  if (!changed.empty()) {
    std::vector<std::string> lines;
    long long runs = 0;
    for (const auto& [file, c] : changed) {
      runs += (long long)c.runs.size();
      std::string readers = std::to_string(c.runs.size()) + (c.runs.size() == 1 ? " run" : " runs");
      lines.push_back(file.string() + ": " + c.now + " since " + readers + " read it (" + c.runs.front() +
                      (c.runs.size() > 1 ? ", ..." : "") + ")");
    }
    std::printf("instance files that no longer match the digests their runs recorded (%zu file%s, %lld run%s):\n",
                changed.size(), changed.size() == 1 ? "" : "s", runs, runs == 1 ? "" : "s");
    // Every one is named: each is a result that no longer belongs to the files beside it.
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
  }
  if (!madewith.empty()) {
    std::printf("made with (the jobs settings of the runs done and failed):\n");
    for (const auto& [key, count] : madewith) std::printf("  %s: %lld %s\n", key.c_str(), count, unit);
    bool shared = false;
    // The comma keeps "jobs 16," from passing for "jobs 1,". One group made with another setting
    // is enough to print the note.
    for (const auto& [key, count] : madewith) shared = shared || key.find("jobs 1,") == std::string::npos;
    if (shared)
      std::printf("CPU times of runs made side by side share caches and memory bandwidth; for publishable\n"
                  "times see \"Running an experiment\" in the README (one job per physical core at most).\n");
  }
  return 0;
}

// Prints run folders on the standard output and errors on the standard error, so a script can read
// the output as a plain list. The runs come from one of three places: all that are left, a deal
// worked out now, or a deal made earlier.
int cellsmain(int argc, char** argv) {
  // The defaults are task 0 of 1, which pass the range check below when no share is asked for;
  // sharing records whether one was.
  int task = 0, of = 1;
  bool retryfailed = false, sharing = false;
  std::string dealt;
  fs::path results;
  for (int a = 0; a < argc; ++a) {
    std::string opt = argv[a];
    // An option given last, without its value, matches no branch and ends as unexpected, as does a
    // second folder.
    if ((opt == "--task" || opt == "--of") && a + 1 < argc) {
      if (!cli::toint(argv[++a], opt == "--task" ? task : of)) return fail(opt + ": expected a number");
      sharing = true;
    } else if (opt == "--dealt" && a + 1 < argc) dealt = argv[++a];
    else if (opt == "--retry-failed") retryfailed = true;
    else if (opt == "--help" || opt == "-h") {
      std::printf("usage: maxnpv-sweep cells [--task T --of N [--dealt FILE]] [--retry-failed] RESULTS\n\n"
                  "Prints the folders of the runs left, one a line. With --task, the share of array task T\n"
                  "(counted from 0) of N: the runs left dealt to N tasks by their instances, the largest\n"
                  "first, each to the task with the fewest so far. With --dealt, the share dealt when a job\n"
                  "array was submitted (FILE in RESULTS/logs, written then, or - for the deal on the standard\n"
                  "input, as the job script hands it on), of those still left.\n");
      return 0;
    } else if (results.empty() && opt.rfind("-", 0) != 0) results = opt;
    else return fail("cells: unexpected " + opt);
  }
  // T counts from 0, so with N = 4 the tasks are 0 to 3 and 4 is refused.
  if (results.empty() || of < 1 || task < 0 || task >= of) return fail("cells: give RESULTS, and 0 <= T < N");
  // "-": the deal on the standard input, as the job script carries it.
  bool piped = dealt == "-";
  // A slash or a leading dot is refused, so the name cannot lead out of the logs folder. The test
  // for an empty name comes first and guards dealt[0].
  if (!dealt.empty() && (!sharing || (!piped && (dealt.find('/') != std::string::npos || dealt[0] == '.'))))
    return fail("cells: --dealt takes the name of a file in RESULTS/logs, or - for the standard input, with --task "
                "and --of");
  definition def;
  if (std::string e = readdefinition(results, def); !e.empty()) return fail(e);
  std::vector<run> all = runs(def);
  // Made absolute so that the printed folders still hold for a reader with another working
  // directory.
  results = fs::absolute(results).lexically_normal();
  // Incomplete runs are left too; failed ones only with --retry-failed. The folder is read at each
  // call, so the answer is that of the moment.
  auto isleft = [&](const run& r) {
    state st = stateof(results / r.dir);
    return !(st == state::done || st == state::running || (st == state::failed && !retryfailed));
  };
  std::vector<run> left;
  for (const run& r : all)
    if (isleft(r)) left.push_back(r);
  if (!sharing) {
    for (const run& r : left) std::printf("%s\n", (results / r.dir).c_str());
    return 0;
  }
  if (dealt.empty()) {
    std::vector<std::size_t> order;
    // The deal covers the runs left at this moment, so tasks that ask at different times can get
    // different splits; a deal made once and given with --dealt stays the same for all of them.
    // taskof is indexed by the position in left, and order sets the order of printing.
    std::vector<int> taskof = deal(left, of, order);
    for (std::size_t i : order)
      if (taskof[i] == task) std::printf("%s\n", (results / left[i].dir).c_str());
    return 0;
  }
  // The deal file lists "task<TAB>run folder" in the order dealt; only the grid's runs
  // are taken from it, and only while they are left.
  std::string why, text;
  bool ok = false;
  std::string source = piped ? std::string("the deal on the standard input") : (results / layout::logsdir / dealt).string();
  if (piped) {
    std::ostringstream all;
    all << std::cin.rdbuf();
    text = all.str();
    ok = !std::cin.bad();
  } else {
    folders::handle root = folders::openroot(results, false, why);
    // Each step needs the folder the one before opened. If either fails, ok stays false and the
    // check below reports the source.
    folders::handle logs = root ? folders::openbelow(root.fd(), results, layout::logsdir, false, why) : folders::handle();
    text = logs ? folders::readfile(logs.fd(), dealt, ok) : "";
  }
  if (!ok) return fail("cells: cannot read " + source);
  // The map points into all, which must not change while the map is in use.
  std::map<std::string, const run*> byname;
  for (const run& r : all) byname[r.dir.string()] = &r;
  // The whole deal is checked before a line is printed: a task given a wrong one runs none.
  std::string share;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    int t = -1;
    // A deal made for more tasks is caught by its numbers: read with N = 4, a line for task 4 or
    // above stops everything.
    if (tab == std::string::npos || !cli::toint(line.substr(0, tab), t) || t >= of)
      return fail("cells: " + source + " is not a deal of " + std::to_string(of) + " tasks");
    auto it = byname.find(line.substr(tab + 1));
    // For task 2, a line "2<TAB>folder" is taken if the grid has that folder; an unknown folder is
    // passed over without an error. isleft comes last because it reads the disk, and so is asked
    // only about this task's own runs.
    if (t == task && it != byname.end() && isleft(*it->second)) share += (results / it->second->dir).string() + "\n";
  }
  // A share with nothing left prints nothing and is still a success.
  std::fputs(share.c_str(), stdout);
  return 0;
}

}  // namespace sweep
