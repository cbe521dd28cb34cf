// Finding the runs: the cells (and parts) of a results folder, or one batch directory,
// each checked before it is taken: complete, its answers matching its name, and an
// output.txt holding one record per instance of its range and the statistics line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "collect/collect.h"
#include "common/cli.h"
#include "sweep/layout.h"

namespace fs = std::filesystem;

namespace collect {
namespace {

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
  return a.size() - i < b.size() - j;
}

using networkcache = std::map<fs::path, network>;

network lookup(const fs::path& file, networkcache& cache) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(file, ec);
  if (ec) key = file;
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, readnetwork(file)).first;
  return it->second;
}

// The solver's files of one run; "" or why it cannot be taken.
std::string loadrun(run& r, bool needdone, const fs::path& stderrfile, networkcache& cache) {
  bool ok = false;
  if (needdone && !fs::exists(r.dir / layout::donefile)) {
    std::string failed = slurp(r.dir / layout::failedfile, ok);
    if (ok) {
      while (!failed.empty() && std::isspace((unsigned char)failed.back())) failed.pop_back();
      return "the run failed: " + failed;
    }
    return "not complete (no '" + std::string(layout::donefile) + "' marker: still running, or not run yet)";
  }
  std::string text = slurp(r.dir / layout::outputfile, ok);
  if (!ok) return "no " + std::string(layout::outputfile);
  std::string why = readoutput(text, r.out);
  if (!why.empty()) return std::string(layout::outputfile) + ", " + why;
  const std::vector<record>& recs = r.out.records;
  bool covered = (long long)recs.size() == (long long)r.ans.last - r.ans.first + 1;
  for (std::size_t i = 0; covered && i < recs.size(); ++i) covered = recs[i].instance == r.ans.first + int(i);
  if (!covered)
    return std::string(layout::outputfile) + " holds " + std::to_string(recs.size()) +
           " records, not one for each instance " + std::to_string(r.ans.first) + ".." + std::to_string(r.ans.last);
  if (!stderrfile.empty()) {
    std::string err = slurp(stderrfile, ok);
    r.stderrkept = ok;
    if (ok) r.degenerate = degenerate(err);
  }
  for (const record& rec : recs) r.networks.push_back(lookup(r.dir / (std::string("D") + std::to_string(rec.instance) + ".gpr"), cache));
  return "";
}

bool samerate(const std::string& a, const std::string& b) {
  return a == b || std::strtod(a.c_str(), nullptr) == std::strtod(b.c_str(), nullptr);
}

// One cell directory: the cell itself, or its parts.
std::string loadcell(const fs::path& dir, cell& c, networkcache& cache) {
  std::vector<std::pair<int, fs::path>> parts;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    int first = 0, last = 0;
    char tail = 0;
    if (e.is_directory() && std::sscanf(name.c_str(), "part-%d-%d%c", &first, &last, &tail) == 2 &&
        name == layout::partname(first, last))
      parts.push_back({first, e.path()});
  }
  std::sort(parts.begin(), parts.end());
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
    if (r.ans.pctneg != c.pctneg || r.ans.dlextra != c.dlextra || !samerate(r.ans.rate, c.rate))
      return where + layout::answersfile + " does not hold the answers the cell's name gives";
    if (path != dir) {
      r.part = std::to_string(r.ans.first) + "-" + std::to_string(r.ans.last);
      if (path.filename().string() != layout::partname(r.ans.first, r.ans.last))
        return where + layout::answersfile + " asks for instances " + r.part + ", not the part's range";
    }
    why = loadrun(r, true, path / layout::stderrfile, cache);
    if (!why.empty()) return where + why;
    c.runs.push_back(std::move(r));
  }
  return "";
}

}  // namespace

bool readresults(const fs::path& results, collection& c, std::string& why) {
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
  networkcache cache;
  std::vector<fs::path> sets;
  for (const fs::directory_entry& e : fs::directory_iterator(cells, ec))
    if (e.is_directory()) sets.push_back(e.path());
  std::sort(sets.begin(), sets.end(),
            [](const fs::path& a, const fs::path& b) { return naturalless(a.filename().string(), b.filename().string()); });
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
      if (!layout::parsecellname(e.path().filename().string(), cl.pctneg, cl.dlextra, cl.rate) ||
          !cli::todouble(cl.rate, rate)) {
        c.problems.push_back(where + ": not a cell's name (p<pctneg>-d<dlextra>-r<rate>)");
        continue;
      }
      std::string bad = loadcell(e.path(), cl, cache);
      if (!bad.empty()) {
        c.problems.push_back(where + ": " + bad);
        continue;
      }
      found.push_back(std::move(cl));
    }
    std::sort(found.begin(), found.end(), [](const cell& a, const cell& b) {
      double ra = std::strtod(a.rate.c_str(), nullptr), rb = std::strtod(b.rate.c_str(), nullptr);
      if (a.pctneg != b.pctneg) return a.pctneg < b.pctneg;
      if (a.dlextra != b.dlextra) return a.dlextra < b.dlextra;
      if (ra != rb) return ra < rb;
      return a.rate < b.rate;
    });
    for (cell& cl : found) c.cells.push_back(std::move(cl));
  }
  if (c.cells.empty() && c.problems.empty()) c.problems.push_back("no cells in " + cells.string());
  return true;
}

std::string badname(const std::string& set) {
  for (char ch : set)
    if ((unsigned char)ch < 0x20 || ch == 0x7f) return "a set's name with a control character";
  if (!set.empty() && std::strchr("=+-@", set[0]))
    return std::string("a set's name that begins with '") + set[0] + "' (a spreadsheet would read it as a formula)";
  return "";
}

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
  if (!stderrfile.empty() && !fs::is_regular_file(stderrfile, ec)) {
    why = "cannot read " + stderrfile.string();
    return false;
  }
  networkcache cache;
  cell cl;
  cl.set = set;
  cl.pctneg = ans.pctneg;
  cl.dlextra = ans.dlextra;
  cl.rate = ans.rate;
  run r;
  r.dir = dir;
  r.ans = ans;
  std::string bad = loadrun(r, false, stderrfile, cache);
  if (!bad.empty()) {
    c.problems.push_back(dir.string() + ": " + bad);
    return true;
  }
  cl.runs.push_back(std::move(r));
  c.cells.push_back(std::move(cl));
  return true;
}

}  // namespace collect
