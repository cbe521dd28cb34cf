// Finding the runs: the cells (and parts) of a results folder, or one batch directory,
// each checked before it is taken: complete, its answers matching its name, and an
// output.txt holding one record per instance of its range and the statistics line.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <toml++/toml.h>

#include "collect/collect.h"
#include "common/donemarker.h"
#include "common/folders.h"
#include "common/cli.h"
#include "sweep/layout.h"

namespace fs = std::filesystem;

namespace collect {
namespace {

// Reads a whole file as bytes. ok tells the outcomes apart: an empty file gives "" with ok true,
// while a missing, unopenable or non-regular one gives ok false. Callers must therefore test ok,
// not the text.
std::string slurp(const fs::path& file, bool& ok) {
  std::error_code ec;
  ok = fs::is_regular_file(file, ec);
  if (!ok) return "";
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  ok = bool(in) || in.eof();
  return all.str();
}

// Names with numbers in them in the order a reader expects: j10 before j100.
bool naturalless(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit((unsigned char)a[i]) && std::isdigit((unsigned char)b[j])) {
      std::size_t i2 = i, j2 = j;
      while (i2 < a.size() && std::isdigit((unsigned char)a[i2])) ++i2;
      while (j2 < b.size() && std::isdigit((unsigned char)b[j2])) ++j2;
      std::string x = a.substr(i, i2 - i), y = b.substr(j, j2 - j);
      // With leading zeros gone, the longer run is the larger number and runs of equal length
      // compare as text, so no run is converted and none can overflow. A run of zeros only becomes
      // empty: find_first_not_of gives npos, which min cuts to the run's length.
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = i2, j = j2;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i, ++j;
    }
  }
  // One name is used up here, or both are. The one with less left sorts first, so a name precedes
  // its own extensions, and j07 and j7 count as equal.
  return a.size() - i < b.size() - j;
}

// What the runs of one collection share: the instance files read once each (by their
// real path), the sets' manifests, and the files whose digests no longer match.
struct context {
  std::map<fs::path, network> networks;
  std::map<fs::path, std::map<std::string, std::string>> manifests;
  // The state before the first colon is read back by finish, so checkdigests must keep this form.
  // The key is the resolved path, which brings together runs that reach one file through different
  // links.
  std::map<std::string, std::vector<std::string>> changed;  // file -> "<state>: <run>" of each run
  std::vector<std::string> faults, notes;
  std::vector<std::string> busy;  // runs whose start saw a load above their CPUs
};

// Hands out a copy, so checkdigests can blank the network of one run without touching the cached
// one that other runs will get. A file that could not be read is cached too and is not tried
// again.
network lookup(const fs::path& file, context& cx) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(file, ec);
  // When the path cannot be resolved, the path as given serves as the key.
  if (ec) key = file;
  auto it = cx.networks.find(key);
  if (it == cx.networks.end()) it = cx.networks.emplace(key, readnetwork(file)).first;
  return it->second;
}

// The manifest of the set the run's instance files lie in (maxnpv-gen writes one beside
// them); empty when there is none.
void readsetmanifest(run& r, context& cx) {
  std::error_code ec;
  // The first record whose instance file exists decides for the whole run; the records after it
  // are not looked at.
  for (const record& rec : r.out.records) {
    fs::path file = r.dir / (std::string("D") + std::to_string(rec.instance) + ".gpr");
    if (!fs::is_regular_file(file, ec)) continue;
    // The links are resolved before the parent is taken, so a run folder that holds links to the
    // instances leads to the folder of the real files, where the manifest lies.
    fs::path folder = fs::weakly_canonical(file, ec).parent_path();
    auto it = cx.manifests.find(folder);
    if (it == cx.manifests.end()) {
      std::map<std::string, std::string> keys;
      bool ok = false;
      std::string text = slurp(folder / "manifest.toml", ok);
      if (ok) {
        std::vector<std::string> unsafe;
        std::string why = readmanifest(text, keys, unsafe);
        if (!why.empty()) cx.faults.push_back((folder / "manifest.toml").string() + ": " + why);
        for (const std::string& k : unsafe)
          cx.faults.push_back((folder / "manifest.toml").string() + ": the value of " + k +
                              " cannot stand in results.csv (a control character, or the start of a formula); left out");
      }
      // An absent or faulty manifest is cached as well, so its faults are reported once per folder
      // and not once for each run that uses the set.
      it = cx.manifests.emplace(folder, keys).first;
    }
    r.gen = it->second;
    return;
  }
}

// The digests the run recorded against the files as they are now: a file that changed
// (or went, or came) since is no longer the instance that was solved, so what its text
// says of the network is not taken.
void checkdigests(run& r, const std::string& label, context& cx) {
  // Set before the early returns, so that digests has one entry per record even when the run
  // recorded none or its list cannot be read.
  r.digests.assign(r.out.records.size(), digest::unknown);
  bool ok = false;
  std::string text = slurp(r.dir / layout::digestfile, ok);
  if (!ok) return;
  std::map<std::string, std::string> recorded;
  std::string why = readdigests(text, recorded);
  if (!why.empty()) {
    cx.faults.push_back(label + ": " + layout::digestfile + ", " + why + "; the instance files are not checked");
    return;
  }
  for (std::size_t i = 0; i < r.out.records.size(); ++i) {
    std::string name = std::string("D") + std::to_string(r.out.records[i].instance) + ".gpr";
    const network& now = r.networks[i];
    auto it = recorded.find(name);
    // A file that is not in the list counts as added when it exists now and as unknown when it
    // does not. A listed file is missing when it is gone, and otherwise its SHA-256 decides
    // between same and changed.
    digest d = it == recorded.end() ? (now.exists ? digest::added : digest::unknown)
               : !now.exists        ? digest::missing
               : now.sha256 == it->second ? digest::same
                                          : digest::changed;
    r.digests[i] = d;
    if (d == digest::same || d == digest::unknown) continue;
    std::error_code ec;
    fs::path file = r.dir / name;
    fs::path real = fs::weakly_canonical(file, ec);
    if (ec || real.empty()) real = file;
    cx.changed[real.string()].push_back(std::string(digestname(d)) + ": " + label);
    // The blank keeps read false, with no activities, arcs or order strength, but still says
    // whether the file exists and what its digest is now. Only this run's copy is replaced.
    network blank;
    blank.exists = now.exists;
    blank.sha256 = now.sha256;
    r.networks[i] = blank;
  }
}

// A run that failed only because its time bound (or memory limit) stopped it: the sweep
// names the instance in progress (stopped_at); a folder made before it did says so in
// its reason, and the instance is the first without a record.
bool stoppedrun(const run& r, const std::string& failed, std::string& cause) {
  bool bound = failed.rfind("the solver ran longer than the time bound", 0) == 0;
  if (!r.provenance.count("stopped_at") && !bound) return false;
  // The time-bound wording wins over the word "memory": a reason that starts with it is a time
  // bound whatever follows. A run with stopped_at and no mention of memory is also put down to the
  // time bound.
  cause = failed.find("memory") != std::string::npos && !bound ? "memory limit" : "time bound";
  return true;
}

// The solver's files of one run; "" or why it cannot be taken. label names the run in
// messages of what is wrong but does not leave it out.
std::string loadrun(run& r, bool needdone, const fs::path& stderrfile, const std::string& label, context& cx) {
  bool ok = false;
  std::string provenance = slurp(r.dir / layout::provenancefile, ok);
  if (ok) {
    std::vector<std::string> unsafe;
    std::string why = readprovenance(provenance, r.provenance, unsafe);
    if (!why.empty()) cx.faults.push_back(label + ": " + why);
    for (const std::string& k : unsafe)
      cx.faults.push_back(label + ": " + layout::provenancefile + ": the value of " + k +
                          " cannot stand in provenance.csv (a control character, or the start of a formula); left out");
  }
  // The load at the start, as the worker recorded it, against the CPUs the run could use.
  double load = 0;
  int cores = 0;
  // Both values must parse, and only a load strictly above the CPUs counts: 8.00 on 8 CPUs passes,
  // 8.50 on 8 is listed.
  if (cli::todouble(r.provenance["load_average"], load) && cli::toint(r.provenance["cores"], cores) && load > cores) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", load);
    cx.busy.push_back(label + " (load " + shown + " on " + std::to_string(cores) + " CPUs)");
  }
  std::string cause;
  bool stopped = false;
  // Complete as the sweep's status and runner call it: the marker a regular file, and the
  // solver's files still what it recorded.
  std::string incomplete;
  if (needdone) {
    // O_NOFOLLOW with O_DIRECTORY makes the open fail on a link in place of the run's folder, and
    // the run is then reported as not a real folder.
    folders::handle dir(open(r.dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    incomplete = dir ? donemarker::whyincomplete(dir.fd()) : "not a real folder";
  }
  std::error_code marked;
  // A marker that is there although the run does not count as complete is reported before the
  // failure file is looked at. symlink_status does not follow links, so a dangling link at the
  // marker's place is seen too.
  if (!incomplete.empty() && fs::exists(fs::symlink_status(r.dir / layout::donefile, marked)))
    return "not complete: " + incomplete + " (the run is rerun from scratch by the next maxnpv-sweep run)";
  if (!incomplete.empty()) {
    std::string failed = slurp(r.dir / layout::failedfile, ok);
    if (!ok) return "not complete (no '" + std::string(layout::donefile) + "' marker: still running, or not run yet)";
    while (!failed.empty() && std::isspace((unsigned char)failed.back())) failed.pop_back();
    // Only a run stopped by its bound goes on from here with the records it has; any other failure
    // leaves the run out with the reason it gave.
    if (!stoppedrun(r, failed, cause)) return "the run failed: " + failed;
    stopped = true;
  }
  std::string text = slurp(r.dir / layout::outputfile, ok);
  if (!ok) return "no " + std::string(layout::outputfile);
  std::string why = readoutput(text, r.out);
  // A stopped run is expected to lack the statistics line, so that complaint is dropped. A line
  // the solver does not write still rejects the output.
  if (stopped && !r.out.finished && r.out.badline.empty()) why.clear();
  if (!why.empty()) return std::string(layout::outputfile) + ", " + why;
  std::vector<record>& recs = r.out.records;
  // Widened before the subtraction, so that the range's length cannot overflow an int.
  long long expected = (long long)r.ans.last - r.ans.first + 1;
  // A stopped run without the statistics line may hold fewer records than its range; any other run
  // must hold exactly one for each instance.
  bool covered = stopped && !r.out.finished ? (long long)recs.size() <= expected : (long long)recs.size() == expected;
  // Record i must be instance first + i. The instance in progress is worked out below from the
  // number of records alone, which holds only without gaps, repeats or reordering.
  for (std::size_t i = 0; covered && i < recs.size(); ++i) covered = recs[i].instance == r.ans.first + int(i);
  if (!covered)
    return std::string(layout::outputfile) + " holds " + std::to_string(recs.size()) +
           " records, not one for each instance " + std::to_string(r.ans.first) + ".." + std::to_string(r.ans.last);
  if (stopped && !r.out.finished) {
    // The first instance without a record. For the range 1..480 with 137 records it is 138: that
    // one becomes the timeout or memory limit, and 139..480, 342 instances, become not run.
    long long next = (long long)r.ans.first + (long long)recs.size();
    auto given = r.provenance.find("stopped_at");
    // When the sweep recorded the instance in progress, it must agree with the records; otherwise
    // the output and the provenance do not describe the same stop.
    if (given != r.provenance.end() && given->second != std::to_string(next))
      return std::string(layout::provenancefile) + " says the run was stopped at instance " + given->second + ", but " +
             layout::outputfile + " holds the records up to " + std::to_string(next - 1);
    r.stoppedat = int(next);
    // Taken before the loop appends to recs. The note below needs the number of real records, and
    // recs[kept] is then the instance in progress.
    std::size_t kept = recs.size();
    for (long long k = next; k <= r.ans.last; ++k) {
      record rec;
      rec.instance = int(k);
      rec.st = k > next ? status::notrun : cause == "memory limit" ? status::memorylimit : status::timeout;
      if (k == next) rec.reason = "in progress when the run's " + cause + " stopped it";
      recs.push_back(rec);
    }
    // If the stop came after the last record but before the statistics line, next is last + 1: the
    // loop adds nothing, the middle part of the note is empty, and max turns the -1 into 0 not
    // run.
    cx.notes.push_back(label + ": stopped by its " + cause + " at instance " + std::to_string(next) + ": " +
                       std::to_string(kept) + " records kept, " +
                       (next <= r.ans.last ? std::string("1 ") + statusname(recs[kept].st) + ", " : std::string()) +
                       std::to_string(std::max(0LL, r.ans.last - next)) + " not run");
  }
  if (!stderrfile.empty()) {
    std::string err = slurp(stderrfile, ok);
    // Kept apart from the set itself, so that an empty set of degenerate instances can be told
    // from a run whose error stream was not kept.
    r.stderrkept = ok;
    if (ok) r.degenerate = degenerate(err);
  }
  std::string times = slurp(r.dir / "instances.csv", ok);
  if (ok) {
    why = readinstancescsv(times, r);
    if (!why.empty())
      cx.faults.push_back(label + ": instances.csv does not go with output.txt (" + why +
                          "): its times are not used, the records' four decimals are");
  }
  // A flag of its own, because ok must go on saying whether instances.csv was there: the
  // certificates test below still uses it.
  bool timesread = false;
  std::string repeats = slurp(r.dir / "times.csv", timesread);
  // The repeats are taken only when the times of instances.csv were accepted, as they are further
  // detail of those same searches.
  if (timesread && r.finetimes) {
    why = readtimescsv(repeats, r);
    if (!why.empty())
      cx.faults.push_back(label + ": times.csv does not go with instances.csv (" + why + "): no spread of the repeats");
  }
  std::error_code ec;
  r.certificates = ok && fs::is_regular_file(r.dir / "schedules.csv", ec);
  // One network per record, including the records added for a stopped run, so that networks,
  // digests and records share their index.
  for (const record& rec : recs) r.networks.push_back(lookup(r.dir / (std::string("D") + std::to_string(rec.instance) + ".gpr"), cx));
  checkdigests(r, label, cx);
  readsetmanifest(r, cx);
  return "";
}

// Compares as numbers when the spelling differs, so 0.1 in a cell's name matches 0.10 in its
// answers.
bool samerate(const std::string& a, const std::string& b) {
  return a == b || std::strtod(a.c_str(), nullptr) == std::strtod(b.c_str(), nullptr);
}

// One cell directory: the cell itself, or its parts.
std::string loadcell(const fs::path& dir, const std::string& label, cell& c, context& cx) {
  std::vector<std::pair<int, fs::path>> parts;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    int first = 0, last = 0;
    char tail = 0;
    // The trailing %c catches leftovers: part-1-120 converts two values, part-1-120x three, and
    // only two are accepted. Comparing with layout::partname then rules out other spellings of the
    // same numbers.
    if (e.is_directory() && std::sscanf(name.c_str(), "part-%d-%d%c", &first, &last, &tail) == 2 &&
        name == layout::partname(first, last))
      parts.push_back({first, e.path()});
  }
  // Sorted by the first instance as a number, since a directory is listed in no fixed order and by
  // name part-1001-1100 would come before part-101-200.
  std::sort(parts.begin(), parts.end());
  // A cell that is not split is handled as a single run in the cell's own folder; path == dir
  // marks that case below.
  if (parts.empty()) parts.push_back({0, dir});
  for (auto& [first, path] : parts) {
    run r;
    r.dir = path;
    std::string where = path == dir ? "" : path.filename().string() + ": ";
    bool ok = false;
    std::string text = slurp(path / layout::answersfile, ok);
    if (!ok) return where + "no " + std::string(layout::answersfile);
    std::string why = readanswers(text, r.ans);
    if (!why.empty()) return where + layout::answersfile + ": " + why;
    // Guards against a folder that was renamed or holds another cell's answers, whose results
    // would otherwise be filed under the wrong factors.
    if (r.ans.pctneg != c.pctneg || r.ans.dlextra != c.dlextra || !samerate(r.ans.rate, c.rate))
      return where + layout::answersfile + " does not hold the answers the cell's name gives";
    r.part = wholepart;
    if (path != dir) {
      r.part = std::to_string(r.ans.first) + "-" + std::to_string(r.ans.last);
      if (path.filename().string() != layout::partname(r.ans.first, r.ans.last))
        return where + layout::answersfile + " asks for instances " + r.part + ", not the part's range";
    }
    // The stderr file is passed without a check that it exists: loadrun takes a missing one as not
    // kept, not as an error.
    why = loadrun(r, true, path / layout::stderrfile, path == dir ? label : label + "/" + path.filename().string(), cx);
    if (!why.empty()) return where + why;
    c.runs.push_back(std::move(r));
  }
  return "";
}


// The plan's order of the sets, as definition.toml keeps it; empty without one.
std::vector<std::string> planorder(const fs::path& results) {
  std::vector<std::string> names;
  bool ok = false;
  std::string text = slurp(results / layout::definitionfile, ok);
  if (!ok) return names;
  // The order is a convenience only: a definition that does not parse leaves the list empty, and
  // the sets then go by name.
  try {
    toml::table root = toml::parse(text);
    if (const toml::array* sets = root["set"].as_array())
      for (const toml::node& n : *sets)
        if (const toml::table* t = n.as_table())
          if (auto name = (*t)["name"].value<std::string>()) names.push_back(*name);
  } catch (const toml::parse_error&) {
  }
  return names;
}

// What the runs share goes into the collection: the faults and notes, the files that
// changed since they were solved (each named once, with the runs it was solved in), and
// the manifests' keys.
void finish(context& cx, collection& c) {
  for (std::string& f : cx.faults) c.faults.push_back(std::move(f));
  for (std::string& n : cx.notes) c.notes.push_back(std::move(n));
  for (const auto& [file, runs] : cx.changed) {
    // Splits an entry such as "changed: X" at its first colon. The state has 7 characters, so the
    // run's label starts at 7 + 2 = 9, past the colon and the space. The first entry gives the
    // wording for the file.
    std::string state = runs[0].substr(0, runs[0].find(':'));
    std::string what = state == "changed" ? "changed since it was solved (its SHA-256 is not the one recorded)"
                       : state == "missing" ? "is gone since it was solved"
                                            : "was not there when the run was made, but is now";
    c.faults.push_back(file + " " + what + ", in " + std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") +
                         " (" + runs[0].substr(state.size() + 2) + (runs.size() > 1 ? ", ..." : "") + ")");
  }
  if (!cx.changed.empty())
    c.faults.push_back(
        "the records of those instances are of the files as they were when solved: results.csv marks them in its digest "
        "column and leaves their activities, arcs and order strength empty, since the files now describe other networks, "
        "and --verify does not compare them; make the set again as it was (its manifest.toml has the command), or run "
        "those cells again");
  if (!cx.busy.empty()) {
    std::sort(cx.busy.begin(), cx.busy.end(), naturalless);
    std::string names;
    // At most 20 runs are named; with 23, the message ends in "and 3 more".
    for (std::size_t i = 0; i < cx.busy.size() && i < 20; ++i) names += (i ? ", " : "") + cx.busy[i];
    if (cx.busy.size() > 20) names += ", and " + std::to_string(cx.busy.size() - 20) + " more (maxnpv-sweep status lists them)";
    c.warnings.push_back(std::to_string(cx.busy.size()) + (cx.busy.size() == 1 ? " run" : " runs") +
                         " started while the load average exceeded the CPUs the run could use: " + names +
                         "; their CPU times may be inflated; maxnpv-sweep retime times chosen cells again, one at a time "
                         "on a CPU of its own");
  }
  std::set<std::string> keys;
  for (const cell& cl : c.cells)
    for (const run& r : cl.runs)
      for (const auto& [k, v] : r.gen) keys.insert(k);
  // erase returns 1 for a key that was there, so command and version lead the columns only when
  // some manifest has them, and they are not listed again among the rest, which follow in sorted
  // order.
  for (const char* first : {"command", "version"})
    if (keys.erase(first)) c.genkeys.push_back(first);
  for (const std::string& k : keys) c.genkeys.push_back(k);
}

}  // namespace

// False is for a folder that cannot be used or a requested set that is not there. Trouble with
// single sets or cells goes to c.problems and the result is still true, so callers must look there
// too.
bool readresults(const fs::path& results, collection& c, std::string& why, const std::vector<std::string>& only) {
  std::error_code ec;
  fs::path cells = results / layout::cellsdir;
  if (!fs::is_directory(results, ec)) {
    why = results.string() + " is not a folder";
    return false;
  }
  if (!fs::is_directory(cells, ec)) {
    why = results.string() + " is not a results folder of maxnpv-sweep: it has no " + layout::cellsdir +
          "/ folder (nor an output.txt of a batch run by hand)";
    return false;
  }
  // One context for the whole folder, so an instance file solved in many cells is read and hashed
  // once.
  context cx;
  std::vector<fs::path> sets;
  for (const fs::directory_entry& e : fs::directory_iterator(cells, ec))
    if (e.is_directory()) sets.push_back(e.path());
  // The plan's order, then any other set in the order of its name.
  c.setorder = planorder(results);
  // A set's position in the order asked for, or else in the plan's. A name not listed gets the
  // list's size, which puts it after the listed ones: with j30, j10 in the plan, j60 gets 2.
  auto place = [&](const fs::path& p) {
    const std::vector<std::string>& order = only.empty() ? c.setorder : only;
    auto at = std::find(order.begin(), order.end(), p.filename().string());
    return std::size_t(at - order.begin());
  };
  std::sort(sets.begin(), sets.end(), [&](const fs::path& a, const fs::path& b) {
    if (place(a) != place(b)) return place(a) < place(b);
    return naturalless(a.filename().string(), b.filename().string());
  });
  if (!only.empty()) {
    // Checked before the sets not asked for are removed, so that the message can list everything
    // the folder has.
    for (const std::string& name : only) {
      bool there = false;
      for (const fs::path& p : sets) there = there || p.filename().string() == name;
      if (!there) {
        why = "--sets: no set " + name + " in " + cells.string() + " (it has";
        for (const fs::path& p : sets) why += " " + p.filename().string();
        why += ")";
        return false;
      }
    }
    // With names asked for, place searches that list, so a position equal to its size means the
    // set was not asked for.
    sets.erase(std::remove_if(sets.begin(), sets.end(), [&](const fs::path& p) { return place(p) == only.size(); }),
               sets.end());
  }
  for (const fs::path& setdir : sets) {
    std::string bad = badname(setdir.filename().string());
    if (!bad.empty()) {
      c.problems.push_back(std::string(layout::cellsdir) + "/" + setdir.filename().string() + ": " + bad);
      continue;
    }
    std::vector<cell> found;
    for (const fs::directory_entry& e : fs::directory_iterator(setdir, ec)) {
      if (!e.is_directory()) continue;
      cell cl;
      cl.set = setdir.filename().string();
      std::string where = std::string(layout::cellsdir) + "/" + cl.set + "/" + e.path().filename().string();
      double rate = 0;
      // The rate must also read as a number, because the sort below compares rates by value. The
      // parsed number is not kept; the cell carries the rate's text.
      if (!layout::parsecellname(e.path().filename().string(), cl.pctneg, cl.dlextra, cl.rate) ||
          !cli::todouble(cl.rate, rate)) {
        c.problems.push_back(where + ": not a cell's name (p<pctneg>-d<dlextra>-r<rate>)");
        continue;
      }
      std::string bad = loadcell(e.path(), where, cl, cx);
      if (!bad.empty()) {
        c.problems.push_back(where + ": " + bad);
        continue;
      }
      found.push_back(std::move(cl));
    }
    // Directory order is not fixed, so the cells are sorted by their factors. Rates go by value, 9
    // before 10, and by text only when equal, which gives 0.1 and 0.10 a definite order.
    std::sort(found.begin(), found.end(), [](const cell& a, const cell& b) {
      double ra = std::strtod(a.rate.c_str(), nullptr), rb = std::strtod(b.rate.c_str(), nullptr);
      if (a.pctneg != b.pctneg) return a.pctneg < b.pctneg;
      if (a.dlextra != b.dlextra) return a.dlextra < b.dlextra;
      if (ra != rb) return ra < rb;
      return a.rate < b.rate;
    });
    for (cell& cl : found) c.cells.push_back(std::move(cl));
  }
  finish(cx, c);
  // An empty folder would otherwise give an empty collection without a word; where problems are
  // already listed, they explain it.
  if (c.cells.empty() && c.problems.empty()) c.problems.push_back("no cells in " + cells.string());
  return true;
}

std::string badname(const std::string& set) {
  for (char ch : set)
    if ((unsigned char)ch < 0x20 || ch == 0x7f) return "a set's name with a control character";
  // strchr also finds the terminating zero of its string, but a name that starts with a zero byte
  // has already been refused by the loop. An empty name passes.
  if (!set.empty() && std::strchr("=+-@", set[0]))
    return std::string("a set's name that begins with '") + set[0] + "' (a spreadsheet would read it as a formula)";
  return "";
}

// False means the arguments cannot be used: the name, the folder or the error stream. A batch that
// is there but cannot be taken is put in c.problems and the result is true, as in readresults.
bool readbatch(const fs::path& dir, const answers& ans, const std::string& set, const fs::path& stderrfile,
               collection& c, std::string& why) {
  std::error_code ec;
  why = badname(set);
  if (!why.empty()) {
    why = set + " is " + why + ": give the set another with --set NAME";
    return false;
  }
  if (!fs::is_regular_file(dir / layout::outputfile, ec)) {
    why = dir.string() + " holds no " + layout::outputfile;
    return false;
  }
  // A file the caller named must exist, unlike a cell's stderr file, which may be absent.
  if (!stderrfile.empty() && !fs::is_regular_file(stderrfile, ec)) {
    why = "cannot read " + stderrfile.string();
    return false;
  }
  context cx;
  cell cl;
  cl.set = set;
  cl.pctneg = ans.pctneg;
  cl.dlextra = ans.dlextra;
  cl.rate = ans.rate;
  run r;
  r.dir = dir;
  r.ans = ans;
  r.part = wholepart;
  // Without needdone no marker or failure file is consulted, so the run can never count as
  // stopped: its output must hold a record for each instance and the statistics line.
  std::string bad = loadrun(r, false, stderrfile, dir.string(), cx);
  if (!bad.empty()) {
    c.problems.push_back(dir.string() + ": " + bad);
    return true;
  }
  cl.runs.push_back(std::move(r));
  c.cells.push_back(std::move(cl));
  finish(cx, c);
  return true;
}

}  // namespace collect
