// The solver's certificates (maxnpv --schedules) checked by maxnpv-verify --certificates
// through real runs: every solved instance of the public sets and of generated families
// is proved optimal as printed, its bound agrees with the LP verifier's optimum, and the
// certificate of a real run, tampered with, is refuted with the fault named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "scratch.h"
#include "verify/certificate.h"
#include "verify/verify.h"

namespace fs = std::filesystem;

namespace {

struct tally {
  int proved = -1, gap = -1, refuted = -1, agree = -1, unchecked = -1;
  int shortfalls = 0;  // values below an optimum that prints above them
  int solver = -1, checker = -1;
  std::string report, solvererr;
};

std::string answersof(int first, int last, int pctneg, int dlextra, double rate) {
  char text[128];
  std::snprintf(text, sizeof text, "%d\n%d\n%d\n%d\n%.17g\n", first, last, pctneg, dlextra, rate);
  return text;
}

// Solves with --schedules and checks the certificates. The search stops on subtree values
// within 1e-05 of the right sign, so its schedule may lie a little below the optimum, and
// its tree then leaves a gap of that order; the checker's ascent from it closes the gap.
// Where the value lies closer than that to the boundary at which the printed value would
// change, the optimum may print one cent above it: a shortfall, with the optimum given,
// below 1e-4 above the value and beyond the boundary. With lp the LP verifier runs too, and
// every bound is held against its optimum: never below it (beyond the six decimals both
// print), within the tolerance above it where proved, and a shortfall's optimum beyond the
// boundary by the LP's value too.
tally solveandcheck(const fs::path& dir, int first, int last, int pctneg, int dlextra, double rate, bool lp) {
  std::string answers = answersof(first, last, pctneg, dlextra, rate);
  scratch::put(dir / "answers.txt", answers);
  scratch::put(dir / "dialogue.txt", answers + "\n");
  tally t;
  scratch::result s = scratch::run(dir, SOLVER_EXE, "--schedules", "dialogue.txt", 900);
  t.solver = s.status;
  t.solvererr = s.err;
  scratch::result c = scratch::run(dir, VERIFY_EXE, "--certificates --answers answers.txt", "", 900);
  t.checker = c.status;
  std::size_t at = c.out.rfind(" proved, ");
  if (at != std::string::npos) {
    std::size_t line = c.out.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    std::sscanf(c.out.c_str() + line, "%d proved, %d with a gap, %d refuted, %d agree without a value, %d not checked", &t.proved,
                &t.gap, &t.refuted, &t.agree, &t.unchecked);
  }
  struct line {
    double printed, bound, gap;
    bool proved;
  };
  std::map<int, line> lines;
  std::istringstream in(c.out);
  std::string text;
  while (std::getline(in, text)) {
    bool proved = text.find("  proved optimal as printed") != std::string::npos;
    bool shortfall = text.find("  feasible, but the optimum is ") != std::string::npos;
    if (!proved) t.report += text + "\n";
    int k = 0;
    line l{};
    if ((proved || shortfall) && std::sscanf(text.c_str(), "%d %lf %lf %lf", &k, &l.printed, &l.bound, &l.gap) == 4) {
      l.proved = proved;
      lines[k] = l;
      if (shortfall) {
        EXPECT_LT(l.gap, 1e-4) << text;
        double optimum = 0.0;
        EXPECT_EQ(std::sscanf(text.c_str() + text.find("the optimum is ") + 15, "%lf", &optimum), 1) << text;
        EXPECT_GE(optimum, l.printed + 0.005 - 1e-6) << text;
        ++t.shortfalls;
      }
    }
  }
  EXPECT_EQ(t.checker, t.refuted > 0 || t.gap > 0 ? 1 : t.unchecked > 0 ? 3 : 0) << c.out;
  if (!lp) return t;
  scratch::result v = scratch::run(dir, VERIFY_EXE, "--answers answers.txt", "", 900);
  std::istringstream vl(v.out);
  int compared = 0;
  while (std::getline(vl, text)) {
    int k = 0;
    char solver[32], mine[32];
    // instance lines only: the closing line "N agree, ..." holds no value with decimals
    if (std::sscanf(text.c_str(), "%d %31s %31s", &k, solver, mine) != 3 || !std::strchr(mine, '.') || !lines.count(k)) continue;
    const line& l = lines[k];
    double opt = std::atof(mine), slack = 2e-6 + 1e-9 * std::fabs(opt);
    EXPECT_GE(l.bound, opt - slack) << "instance " << k << ": the bound lies below the LP optimum\n" << text;
    if (l.proved) {
      EXPECT_LT(l.bound, opt + 0.005 + slack) << "instance " << k << "\n" << text;
    } else {
      EXPECT_GE(l.gap, opt - (l.bound - l.gap) - slack) << "instance " << k << "\n" << text;
      EXPECT_GE(opt, l.printed + 0.005 - slack) << "instance " << k << "\n" << text;
    }
    ++compared;
  }
  EXPECT_EQ(compared, int(lines.size())) << v.out;
  return t;
}

struct publicset {
  const char* name;
  int count, pctneg, dlextra;
  double rate;
};
void PrintTo(const publicset& s, std::ostream* os) { *os << s.name << " " << s.pctneg << " " << s.dlextra << " " << s.rate; }

class Public : public ::testing::TestWithParam<publicset> {};

TEST_P(Public, EverySolvedInstanceIsProved) {
  const publicset& s = GetParam();
  fs::path source = fs::path(BENCHMARKS) / "rcpsp-max" / s.name;
  if (!fs::is_directory(source)) GTEST_SKIP() << "no public set at " << source;
  scratch::dir d;
  scratch::result imp = scratch::run(d.path(), IMPORT_EXE, "--quiet --out set '" + source.string() + "'");
  ASSERT_EQ(imp.status, 0) << imp.err;
  tally t = solveandcheck(d / "set", 1, s.count, s.pctneg, s.dlextra, s.rate, true);
  EXPECT_EQ(t.solver, 0);
  EXPECT_EQ(t.proved + t.shortfalls, s.count) << t.report;
  EXPECT_LE(t.shortfalls, 1) << t.report;
}

std::vector<publicset> publicsets() {
  std::vector<publicset> all;
  for (auto [name, count] : {std::pair{"sm_j10", 270}, {"sm_j20", 270}, {"sm_j30", 270}, {"ubo10", 90}, {"ubo20", 90}, {"ubo50", 90}}) {
    all.push_back({name, count, 30, 10, 0.01});  // forward
    all.push_back({name, count, 80, 10, 0.01});  // backward
    all.push_back({name, count, 50, 0, 0.05});
    all.push_back({name, count, 100, 0, 0.05});
    all.push_back({name, count, 20, 200, 0.5});  // steep rates over wide windows
    all.push_back({name, count, 70, 200, 1.0});
    all.push_back({name, count, 60, 0, 0.0});
    // where the search's value of instance 131 of sm_j20 (and 162 of sm_j30) lies 1e-5
    // below an optimum that prints one cent higher: a shortfall, not a proof
    all.push_back({name, count, 50, 200, 1.0});
    all.push_back({name, count, 20, 200, 0.7});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Sets, Public, ::testing::ValuesIn(publicsets()), [](const auto& info) {
  char rate[16];
  std::snprintf(rate, sizeof rate, "%g", info.param.rate);
  std::string r = rate;
  for (char& c : r)
    if (c == '.') c = 'p';
  return std::string(info.param.name) + "_pctneg" + std::to_string(info.param.pctneg) + "_dlextra" + std::to_string(info.param.dlextra) +
         "_rate" + r;
});

// Generated families: every relation kind, maximal lags written both ways, 3 to 1000
// activities, both directions, rates 0 to 1, dlextra 0 to 200.
struct family {
  const char* style;
  const char* acts;
  int count;
};
const family families[] = {
    {"", "1..298", 40},
    {"--max-share 0.5", "1..298", 40},
    {"--os 0.3 --max-share 0.3", "1..298", 40},
    {"--succ 1 --max-share 0.6 --max-as-min 0.8 --slack 0..3", "1..298", 40},
    {"--lag 0..10 --dur 1..10 --max-share 0.4 --res 5", "1..298", 40},
    {"--kinds 0,1,0,3 --max-share 0.5 --slack 0..2", "1..298", 40},
    {"--kinds 1,0,0,0 --max-share 0.3", "1..40", 40},
    {"--kinds 0,0,0,1 --max-as-min 1 --max-share 0.5", "1..40", 40},
    {"--max-share 0.4", "498..998", 3},
    {"--succ 5 --max-share 0.2", "998", 2},
};

struct answers {
  int pctneg, dlextra;
  double rate;
};

TEST(Generated, EverySolvedInstanceIsProved) {
  const answers grid[] = {{0, 0, 0.01}, {30, 10, 0.05}, {50, 200, 1.0}, {51, 0, 0.01},
                          {70, 25, 0.0}, {80, 200, 0.5}, {100, 10, 0.2}, {20, 200, 0.7}};
  int total = 0, shortfalls = 0;
  for (std::size_t f = 0; f < std::size(families); ++f) {
    scratch::dir d;
    const family& fam = families[f];
    std::string args = std::string("--first 1 --last ") + std::to_string(fam.count) + " --acts " + fam.acts + " --seed " +
                       std::to_string(1600 + f) + " " + fam.style + " set";
    scratch::result g = scratch::run(d.path(), GEN_EXE, args);
    ASSERT_EQ(g.status, 0) << args << "\n" << g.err;
    for (std::size_t a = 0; a < std::size(grid); ++a) {
      // the LP verifier on the smaller sets, and on the largest for one answer in four
      bool lp = std::string(fam.acts).find("998") == std::string::npos || a % 4 == 1;
      const answers& ans = grid[a];
      SCOPED_TRACE(args + " with " + std::to_string(ans.pctneg) + " " + std::to_string(ans.dlextra) + " " + std::to_string(ans.rate));
      tally t = solveandcheck(d / "set", 1, fam.count, ans.pctneg, ans.dlextra, ans.rate, lp);
      EXPECT_EQ(t.solver, 0) << t.solvererr;
      EXPECT_EQ(t.proved + t.shortfalls, fam.count) << t.report;
      total += t.proved;
      shortfalls += t.shortfalls;
    }
  }
  EXPECT_EQ(total + shortfalls, 8 * (8 * 40 + 3 + 2));
  EXPECT_LE(shortfalls, 5);  // about one in a thousand: gaps of 1e-5 against a boundary every 0.01
}

// Searches that stop on subtree values within the threshold of the right sign, where the
// tree of the search's schedule leaves the printed value unproved (fixtures/within-threshold,
// found among small generated instances): the ascent from that schedule closes the proof,
// or finds the optimum above the printed value, as the LP verifier finds it too.
TEST(Generated, GapsLeftByTheSearchsTreeAreClosed) {
  struct {
    int k, pctneg, dlextra;
    double rate;
    int proved;
    const char* says;  // the verdict where it is not a proof
  } cases[] = {
      {1, 30, 10, 0.1, 1, ""},
      {2, 50, 200, 1.0, 0, "feasible, but the optimum is 61.835003, where output.txt prints 61.83; detached the tree arcs of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("D" + std::to_string(c.k) + ".gpr");
    scratch::dir d;
    std::string name = "D" + std::to_string(c.k) + ".gpr";
    fs::copy_file(fs::path(FIXTURES) / "within-threshold" / name, d / name);
    tally t = solveandcheck(d.path(), c.k, c.k, c.pctneg, c.dlextra, c.rate, true);
    EXPECT_EQ(t.solver, 0) << t.solvererr;
    EXPECT_EQ(t.proved, c.proved) << t.report;
    EXPECT_EQ(t.shortfalls, 1 - c.proved) << t.report;
    EXPECT_NE(t.report.find(c.says), std::string::npos) << t.report;
    // the search's own tree leaves the gap that the ascent closes
    verify::problem p;
    ASSERT_EQ(verify::readgpr((d / name).string(), p), "");
    verify::drawcashflows(p, c.pctneg);
    ASSERT_TRUE(verify::settemporal(p, c.dlextra));
    std::map<int, verify::certificate> certs;
    ASSERT_EQ(verify::readcertificates((d / "schedules.csv").string(), (d / "instances.csv").string(), certs), "");
    std::map<int, verify::record> records;
    ASSERT_EQ(verify::readoutput((d / "output.txt").string(), records), "");
    verify::proof r = verify::check(p, c.rate, certs[c.k], records[c.k], 0.005);
    EXPECT_GT(r.treebound, records[c.k].npv + 0.005) << r.text;
    EXPECT_LE(r.bound, r.treebound);
  }
}

// A dense network that enters the degenerate mode backward (tests/search/degenerate/):
// its certificate proves its value like any other.
TEST(Generated, AnInstanceThroughTheDegenerateModeIsProved) {
  scratch::dir d;
  fs::copy_file(fs::path(FIXTURES) / ".." / ".." / "search" / "degenerate" / "D2.gpr", d / "D2.gpr");
  tally t = solveandcheck(d.path(), 2, 2, 51, 0, 0.01, true);
  EXPECT_NE(t.solvererr.find("D2: degenerate mode from pass"), std::string::npos) << t.solvererr;
  EXPECT_EQ(t.checker, 0) << t.report;
  EXPECT_EQ(t.proved, 1) << t.report;
}

// Dense networks whose searches end by the ascent of closed sets after the degenerate mode
// began: the ascent moves sets of activities, after which the tree of the last pass is
// no longer tight, and where it moves none that tree may still hold subtrees of the wrong
// sign. The tree written is the one the ascent's end gives, and proves the value; at rate 1
// (the second set) the own values span some 40 orders of magnitude, and parts whose flow
// is lost in rounding must hang where a wrong sign costs next to nothing.
TEST(Generated, DenseNetworksEndedByTheAscentAreProved) {
  struct dense {
    const char* gen;
    std::vector<answers> cells;
  };
  const dense sets[] = {
      {"--first 1 --last 6 --acts 998 --succ 50 --seed 7", {{51, 0, 0.01}, {51, 10, 0.01}, {51, 0, 0.1}, {51, 10, 0.1}, {80, 0, 0.1}}},
      {"--first 1 --last 6 --acts 998 --succ 20 --seed 5", {{51, 10, 1.0}}},
  };
  for (const dense& set : sets) {
    scratch::dir d;
    ASSERT_EQ(scratch::run(d.path(), GEN_EXE, std::string(set.gen) + " set").status, 0);
    for (std::size_t c = 0; c < set.cells.size(); ++c) {
      const answers& ans = set.cells[c];
      SCOPED_TRACE(std::string(set.gen) + " with " + std::to_string(ans.pctneg) + " " + std::to_string(ans.dlextra) + " " +
                   std::to_string(ans.rate));
      tally t = solveandcheck(d / "set", 1, 6, ans.pctneg, ans.dlextra, ans.rate, c == 2);
      EXPECT_EQ(t.solver, 0) << t.solvererr;
      EXPECT_NE(t.solvererr.find("degenerate mode from pass"), std::string::npos) << t.solvererr;
      EXPECT_EQ(t.checker, 0) << t.report;
      EXPECT_EQ(t.proved, 6) << t.report;
    }
  }
}

// The certificates of a real run, tampered with: each edit is refuted, named.
struct run {
  scratch::dir d;
  int count = 0, pctneg = 0, dlextra = 0;
  double rate = 0;
  std::vector<verify::problem> problems;  // by instance - 1
  std::string schedules, instances, output;
};

void solved(run& r, const std::string& genargs, int count, int pctneg, int dlextra, double rate) {
  r.count = count, r.pctneg = pctneg, r.dlextra = dlextra, r.rate = rate;
  scratch::result g = scratch::run(r.d.path(), GEN_EXE, "--first 1 --last " + std::to_string(count) + " " + genargs + " .");
  ASSERT_EQ(g.status, 0) << g.err;
  std::string answers = answersof(1, count, pctneg, dlextra, rate);
  scratch::put(r.d / "dialogue.txt", answers + "\n");
  ASSERT_EQ(scratch::run(r.d.path(), SOLVER_EXE, "--schedules", "dialogue.txt").status, 0);
  r.schedules = scratch::slurp(r.d / "schedules.csv");
  r.instances = scratch::slurp(r.d / "instances.csv");
  r.output = scratch::slurp(r.d / "output.txt");
  for (int k = 1; k <= count; ++k) {
    verify::problem p;
    ASSERT_EQ(verify::readgpr((r.d / ("D" + std::to_string(k) + ".gpr")).string(), p), "");
    verify::drawcashflows(p, pctneg);
    ASSERT_TRUE(verify::settemporal(p, dlextra));
    r.problems.push_back(p);
  }
}

// Verdicts on every instance of r, in process, with the three files as given.
std::vector<verify::proof> checkall(const run& r, const std::string& schedules, const std::string& instances, const std::string& output,
                                    std::string& files) {
  scratch::dir d;
  scratch::put(d / "schedules.csv", schedules);
  scratch::put(d / "instances.csv", instances);
  scratch::put(d / "output.txt", output);
  std::map<int, verify::certificate> certs;
  files = verify::readcertificates((d / "schedules.csv").string(), (d / "instances.csv").string(), certs);
  std::map<int, verify::record> records;
  EXPECT_EQ(verify::readoutput((d / "output.txt").string(), records), "");
  std::vector<verify::proof> all(r.count);
  for (int k = 1; k <= r.count && files.empty(); ++k) all[k - 1] = verify::check(r.problems[k - 1], r.rate, certs[k], records[k], 0.005);
  return all;
}

// The rows of schedules.csv: fields of each line after the header.
std::vector<std::vector<std::string>> rowsof(const std::string& text) {
  std::vector<verify::csvrecord> records;
  EXPECT_EQ(verify::readcsv(text, records), "");
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 1; i < records.size(); ++i) rows.push_back(records[i].fields);
  return rows;
}

std::string csvof(const std::vector<std::vector<std::string>>& rows) {
  std::string s = "instance,activity,start,parent,arc\n";
  for (const auto& r : rows) s += r[0] + "," + r[1] + "," + r[2] + "," + r[3] + "," + r[4] + "\n";
  return s;
}

TEST(Tampered, RealCertificatesEditedAreRefutedWithTheFaultNamed) {
  run r;
  solved(r, "--acts 8..40 --max-share 0.4 --seed 1616", 12, 40, 10, 0.05);
  std::string files;
  for (const verify::proof& p : checkall(r, r.schedules, r.instances, r.output, files)) ASSERT_EQ(p.what, verify::proof::proved) << p.text;
  std::vector<std::vector<std::string>> rows = rowsof(r.schedules);
  auto instanceof = [](const std::vector<std::string>& row) { return std::stoi(row[0]); };

  struct edit {
    std::string what;
    int instance;
    std::string says;  // a regular expression
    std::string schedules, instances, output;
  };
  std::vector<edit> edits;
  int moves = 0, swaps = 0, cycles = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    int k = instanceof(row), v = std::stoi(row[1]);
    if (row[4] == "root") continue;
    // a start moved by one, earlier and later: the activity named in what fails
    for (int by : {-1, 1}) {
      auto changed = rows;
      changed[i][2] = std::to_string(std::stoll(row[2]) + by);
      edits.push_back({"activity " + row[1] + " of instance " + row[0] + " moved by " + std::to_string(by), k,
                       "(not met|not tight): (" + row[1] + " starts at|.*, " + row[1] + " at )", csvof(changed), r.instances, r.output});
      ++moves;
    }
    // a tree arc swapped for an arc of the network into the activity that is not tight
    if (row[4] == "in") {
      const verify::problem& p = r.problems[k - 1];
      std::vector<verify::arc> arcs;
      verify::arcsof(p, arcs);
      std::map<int, long long> start;
      std::map<int, int> parentof;
      for (const auto& other : rows)
        if (instanceof(other) == k) {
          start[std::stoi(other[1])] = std::stoll(other[2]);
          parentof[std::stoi(other[1])] = other[3].empty() ? 0 : std::stoi(other[3]);
        }
      // an activity below v as the new parent would make a cycle, a fault of its own
      auto below = [&](int u) {
        for (; u != 0; u = parentof[u])
          if (u == v) return true;
        return false;
      };
      for (const verify::arc& a : arcs)
        if (a.to == v - 1 && a.from != v - 1 && &a != &arcs.back() && start[a.from + 1] + a.lag < start[v] && !below(a.from + 1)) {
          auto changed = rows;
          changed[i][3] = std::to_string(a.from + 1);
          edits.push_back({"the tree arc of " + row[1] + " of instance " + row[0] + " swapped", k,
                           "the tree arc " + row[1] + " \\(in from " + std::to_string(a.from + 1) + "\\) with lag -?[0-9]+ is not tight",
                           csvof(changed), r.instances, r.output});
          ++swaps;
          break;
        }
      // a cycle: the parent, if it is no root, hung on the activity by the same arc
      int parent = std::stoi(row[3]);
      for (std::size_t j = 0; j < rows.size(); ++j)
        if (instanceof(rows[j]) == k && std::stoi(rows[j][1]) == parent && rows[j][4] != "root") {
          auto changed = rows;
          changed[j][3] = row[1];
          changed[j][4] = "out";
          edits.push_back({"instance " + row[0] + ": " + row[3] + " and " + row[1] + " each other's parent", k, "form a cycle",
                           csvof(changed), r.instances, r.output});
          ++cycles;
        }
    }
  }
  // an activity missing, and a wrong instance number: activity 4 of the first and the last instance
  std::size_t lastfour = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (instanceof(rows[i]) == r.count && rows[i][1] == "4") lastfour = i;
  for (std::size_t i : {std::size_t(3), lastfour}) {
    auto fewer = rows;
    fewer.erase(fewer.begin() + i);
    edits.push_back({"a row missing", instanceof(rows[i]), "activity " + rows[i][1] + " has no row in schedules.csv", csvof(fewer),
                     r.instances, r.output});
    auto moved = rows;
    int k = instanceof(rows[i]), to = k == 1 ? 2 : k - 1;
    moved[i][0] = std::to_string(to);
    edits.push_back({"a row of instance " + rows[i][0] + " given to " + std::to_string(to), k,
                     "activity " + rows[i][1] + " has no row in schedules.csv", csvof(moved), r.instances, r.output});
    edits.push_back({"a row given to instance " + std::to_string(to), to, "a second row for activity " + rows[i][1], csvof(moved),
                     r.instances, r.output});
  }
  // every value in output.txt one cent off, up and down
  std::regex record("\n( *[0-9]+ +[0-9]+ +)(-?[0-9]+\\.[0-9]{2})( +[0-9]+\\.[0-9]{4})");
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), record); it != std::sregex_iterator(); ++it)
    for (double cent : {-0.01, 0.01}) {
      char edited[40];
      std::snprintf(edited, sizeof edited, "%.2f", std::stod((*it)[2]) + cent);
      std::string out = r.output;
      out.replace(std::size_t((*it)[2].first - r.output.cbegin()), it->length(2), edited);
      edits.push_back({"the value of record " + it->str(1) + " edited", std::stoi(it->str(1)), std::string("output.txt prints ") + edited,
                       r.schedules, r.instances, out});
    }
  EXPECT_GT(moves, 400);
  EXPECT_GT(swaps, 20);
  EXPECT_GT(cycles, 20);

  for (const edit& e : edits) {
    SCOPED_TRACE(e.what);
    std::vector<verify::proof> all = checkall(r, e.schedules, e.instances, e.output, files);
    ASSERT_EQ(files, "");
    const verify::proof& p = all[e.instance - 1];
    EXPECT_EQ(p.what, verify::proof::refuted) << p.text;
    EXPECT_TRUE(std::regex_search(p.text, std::regex(e.says))) << p.text << "\nexpected: " << e.says;
  }
}

// The real files cut short after every line: every instance whose rows all came before the
// cut is still proved, every other one refuted.
TEST(Tampered, RealFilesCutAtEveryLine) {
  run r;
  solved(r, "--acts 3..20 --seed 1617", 8, 70, 0, 0.1);
  for (bool schedules : {true, false}) {
    const std::string& whole = schedules ? r.schedules : r.instances;
    // the last line of each instance
    std::map<int, std::size_t> ends;
    for (std::size_t at = whole.find('\n') + 1; at < whole.size();) {
      std::size_t eol = whole.find('\n', at);
      ends[std::stoi(whole.substr(at))] = eol + 1;
      at = eol + 1;
    }
    for (std::size_t cut = 0; cut < whole.size(); cut = whole.find('\n', cut) + 1) {
      std::string files;
      std::string part = whole.substr(0, cut);
      std::vector<verify::proof> all = schedules ? checkall(r, part, r.instances, r.output, files) : checkall(r, r.schedules, part, r.output, files);
      for (int k = 1; k <= r.count; ++k) {
        SCOPED_TRACE((schedules ? "schedules.csv" : "instances.csv") + std::string(" cut at byte ") + std::to_string(cut) + ", instance " +
                     std::to_string(k));
        if (!files.empty()) {
          EXPECT_EQ(cut, 0u);
          EXPECT_NE(files.find("is empty"), std::string::npos) << files;
        } else if (cut >= ends[k]) {
          EXPECT_EQ(all[k - 1].what, verify::proof::proved) << all[k - 1].text;
        } else {
          EXPECT_EQ(all[k - 1].what, verify::proof::refuted) << all[k - 1].text;
          EXPECT_TRUE(std::regex_search(all[k - 1].text, std::regex("has no row|has no rows|no row for the instance"))) << all[k - 1].text;
        }
      }
      if (cut == whole.size()) break;
    }
  }
}

// Values of every size, from a network whose activity 2 may start up to -lag before the
// dummy start: at rate 10 an earlier start multiplies its value by e^10 a time unit. Each
// column is printed whole (output.txt's value, the bound, the LP's optimum) and read back
// as the solver's own full value; where two decimals are beyond a double's rounding the
// verdict says how near the printed value is proved to lie to the optimum.
TEST(Numbers, ValuesOfEverySizeArePrintedWholeAndProved) {
  struct { int lag; const char* printed; } cases[] = {
      {15, "49616061071723114448987232098425736036256711161970677559418760986624.00"},
      {4, "83797154993979113472.00"},
      {3, "3804384951022948.00"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE("lag -" + std::to_string(c.lag));
    scratch::dir d;
    scratch::put(d / "D1.gpr", "4 0\n0 1 2 1 1 0\n0 2 3 1 1 -" + std::to_string(c.lag) + " 4 1 3 0\n0 1 4 1 3 0\n0 0\n");
    scratch::put(d / "answers.txt", "1 1 0 0 10\n");
    ASSERT_EQ(scratch::run(d.path(), SOLVER_EXE, "--schedules", "answers.txt").status, 0);
    std::string output = scratch::slurp(d / "output.txt");
    ASSERT_NE(output.find(std::string(" ") + c.printed + " "), std::string::npos) << output;
    std::vector<verify::csvrecord> rows;
    ASSERT_EQ(verify::readcsv(scratch::slurp(d / "instances.csv"), rows), "");
    ASSERT_EQ(rows.size(), 2u);
    double value = std::strtod(rows[1].fields[4].c_str(), nullptr);
    ASSERT_EQ(std::strtod(c.printed, nullptr), value);

    scratch::result cert = scratch::run(d.path(), VERIFY_EXE, "--certificates --answers answers.txt");
    EXPECT_EQ(cert.status, 0) << cert.out;
    char solver[400], bound[400];
    double relative = 1.0;
    std::size_t line = cert.out.find("\n     1 ");
    ASSERT_NE(line, std::string::npos) << cert.out;
    ASSERT_EQ(std::sscanf(cert.out.c_str() + line, "%*d %399s %399s %*s %*s proved optimal to a double's precision: the optimum is "
                                                   "the printed value within a relative %lf",
                          solver, bound, &relative),
              3)
        << cert.out;
    EXPECT_STREQ(solver, c.printed);
    EXPECT_NEAR(std::strtod(bound, nullptr) / value, 1.0, 0x1p-48);
    EXPECT_GT(relative, 0.0);
    EXPECT_LE(relative, 0x1p-48);
    EXPECT_NE(cert.out.find("\n1 proved, 0 with a gap, 0 refuted"), std::string::npos) << cert.out;

    scratch::result lp = scratch::run(d.path(), VERIFY_EXE, "--answers answers.txt");
    EXPECT_EQ(lp.status, 0) << lp.out;
    char mine[400];
    line = lp.out.find("\n     1 ");
    ASSERT_NE(line, std::string::npos) << lp.out;
    ASSERT_EQ(std::sscanf(lp.out.c_str() + line, "%*d %399s %399s", solver, mine), 2) << lp.out;
    EXPECT_STREQ(solver, c.printed);
    EXPECT_NEAR(std::strtod(mine, nullptr) / value, 1.0, 0x1p-48) << lp.out;
    EXPECT_NE(lp.out.find(" agree\n"), std::string::npos) << lp.out;
  }
}

// The same network at every lag from 1 to 30: at rate 1 its values cross the point where
// two decimals are beyond a double's rounding (about 1e12), at rate 10 they reach 1e130.
// Every certificate is proved, and each solver column is output.txt's value as printed.
TEST(Numbers, EveryLagOfTheNetworkIsProved) {
  for (const char* rate : {"1", "10"}) {
    SCOPED_TRACE(std::string("rate ") + rate);
    scratch::dir d;
    for (int lag = 1; lag <= 30; ++lag) {
      char name[32], text[128];
      std::snprintf(name, sizeof name, "D%d.gpr", lag);
      std::snprintf(text, sizeof text, "4 0\n0 1 2 1 1 0\n0 2 3 1 1 -%d 4 1 3 0\n0 1 4 1 3 0\n0 0\n", lag);
      scratch::put(d / name, text);
    }
    scratch::put(d / "answers.txt", std::string("1 30 0 0 ") + rate + "\n");
    ASSERT_EQ(scratch::run(d.path(), SOLVER_EXE, "--schedules", "answers.txt").status, 0);
    std::map<int, std::string> printed;
    std::istringstream output(scratch::slurp(d / "output.txt"));
    std::string text;
    while (std::getline(output, text)) {
      int k = 0, passes = 0;
      char value[400];
      if (std::sscanf(text.c_str(), "%d %d %399s", &k, &passes, value) == 3) printed[k] = value;
    }
    ASSERT_EQ(printed.size(), 30u);
    scratch::result c = scratch::run(d.path(), VERIFY_EXE, "--certificates --answers answers.txt");
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("\n30 proved, 0 with a gap, 0 refuted, 0 agree without a value, 0 not checked\n"), std::string::npos)
        << c.out;
    std::istringstream lines(c.out);
    int seen = 0;
    while (std::getline(lines, text)) {
      int k = 0;
      char solver[400];
      // instance lines only: the closing line starts with its count, unpadded
      if (text.rfind(' ', 0) != 0 || std::sscanf(text.c_str(), "%d %399s", &k, solver) != 2 || !printed.count(k)) continue;
      EXPECT_EQ(solver, printed[k]) << text;
      ++seen;
    }
    EXPECT_EQ(seen, 30) << c.out;
  }
}

// The whole program on a real run: the exit status and the closing line follow the verdicts.
TEST(Tampered, TheProgramsVerdictsOnARealRun) {
  run r;
  solved(r, "--acts 5..30 --seed 1618", 6, 30, 10, 0.05);
  scratch::put(r.d / "answers.txt", answersof(1, 6, 30, 10, 0.05));
  scratch::result c = scratch::run(r.d.path(), VERIFY_EXE, "--certificates --answers answers.txt");
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("\n6 proved, 0 with a gap, 0 refuted, 0 agree without a value, 0 not checked\n"), std::string::npos) << c.out;
  // schedules.csv without its last row
  std::string cut = r.schedules.substr(0, r.schedules.rfind('\n', r.schedules.size() - 2) + 1);
  scratch::put(r.d / "schedules.csv", cut);
  c = scratch::run(r.d.path(), VERIFY_EXE, "--certificates --answers answers.txt --quiet");
  EXPECT_EQ(c.status, 1) << c.out;
  EXPECT_TRUE(std::regex_search(c.out, std::regex("(^|\n)     6 .*refuted: activity [0-9]+ has no row in schedules.csv\n"))) << c.out;
  EXPECT_NE(c.out.find("\n5 proved, 0 with a gap, 1 refuted"), std::string::npos) << c.out;
  // without the files, nothing is proved and nothing refuted
  fs::remove(r.d / "schedules.csv");
  c = scratch::run(r.d.path(), VERIFY_EXE, "--certificates --answers answers.txt --quiet");
  EXPECT_EQ(c.status, 3) << c.out;
  EXPECT_NE(c.out.find("\n0 proved, 0 with a gap, 0 refuted, 0 agree without a value, 6 not checked\n"), std::string::npos) << c.out;
}

// Projects whose durations and lags sum far beyond an int are solved, not refused. The
// dummy start linking 3,001 activities of duration 100,000 to the dummy end lasts 100,000:
// an optimum the verifier agrees with and the certificate proves. A chain of 12,000 such
// activities ends beyond 2^31; each activity may wait at most dlextra, and a set of
// consecutive activities that waits together gains or loses in one sign, so the optimum waits
// from one activity on to the end (or not at all): the best such cut, from the verifier's
// cash flows, is the value.
TEST(Limits, ProjectsBeyondTheRangeOfAnIntAreSolved) {
  const int wide = 3003;
  std::string fan = std::to_string(wide) + " 0\n0 " + std::to_string(wide - 2);
  for (int j = 2; j < wide; ++j) {
    fan += ' ';
    fan += std::to_string(j);
    fan += " 1 1 0";
  }
  fan += "\n";
  for (int j = 2; j < wide; ++j) fan += "100000 1 " + std::to_string(wide) + " 1 3 0\n";
  fan += "0 0\n";
  const int n = 12000;
  std::string chain = std::to_string(n) + " 0\n";
  for (int i = 1; i < n; ++i) {
    chain += i == 1 ? "0 1 " : "100000 1 ";
    chain += std::to_string(i + 1);
    chain += " 1 3 100000\n";
  }
  chain += "0 0\n";
  struct row {
    const std::string* gpr;
    int most, pctneg, dlextra;
    double rate;
    bool checked;  // by the verifier and the certificate; a deadline beyond 1e9 is past the verifier's ints
  };
  const row rows[] = {{&fan, 4000, 30, 0, 0.01, true},         {&fan, 4000, 80, 10, 0.001, true},
                      {&chain, n, 30, 200000000, 1e-9, false}, {&chain, n, 70, 200000000, 1e-9, false}};
  for (const row& r : rows) {
    scratch::dir d;
    scratch::put(d / "D1.gpr", *r.gpr);
    std::string answers = answersof(1, 1, r.pctneg, r.dlextra, r.rate);
    std::string most = " --max-activities " + std::to_string(r.most);
    SCOPED_TRACE(answers + most);
    scratch::put(d / "answers.txt", answers);
    ASSERT_EQ(scratch::run(d.path(), SOLVER_EXE, "--schedules" + most, "answers.txt", 300).status, 0);
    std::string output = scratch::slurp(d / "output.txt");
    int k = 0, passes = 0;
    double printed = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), " %d %d %lf", &k, &passes, &printed), 3) << output;
    verify::problem p;
    ASSERT_EQ(verify::readgpr((d / "D1.gpr").string(), p, r.most), "");
    verify::drawcashflows(p, r.pctneg);
    // earliest starts along the arcs as listed: every lag is finish-to-start
    std::vector<long long> early(p.n, 0);
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < p.n; ++i)
        for (int j : p.suc[i]) early[j] = std::max(early[j], early[i] + p.dur[i] + (r.gpr == &chain ? 100000 : 0));
    long long due = early[p.n - 1] + r.dlextra;
    std::string instances = scratch::slurp(d / "instances.csv");
    EXPECT_NE(instances.find("," + std::to_string(due) + ","), std::string::npos) << instances;
    if (r.gpr == &chain) {
      EXPECT_GT(due, 2147483647LL);
      double wait = std::exp(-r.rate * r.dlextra), before = 0, after = 0;
      for (int i = 1; i < p.n; ++i) after += p.cf[i] * std::exp(-r.rate * double(early[i] + p.dur[i])) * wait;
      double best = after;
      for (int i = 1; i < p.n; ++i) {
        double w = p.cf[i] * std::exp(-r.rate * double(early[i] + p.dur[i]));
        before += w;
        after -= w * wait;
        best = std::max(best, before + after);
      }
      EXPECT_NEAR(printed, best, 0.005 + 1e-9 * std::fabs(best)) << output;
    } else {
      EXPECT_EQ(printed, 0.0) << output;  // every cash flow lies 100000 units away
    }
    if (!r.checked) continue;
    scratch::result v = scratch::run(d.path(), VERIFY_EXE, "--answers answers.txt" + most);
    EXPECT_NE(v.out.find("\n1 agree, 0 differ, 0 not compared\n"), std::string::npos) << v.out;
    scratch::result c = scratch::run(d.path(), VERIFY_EXE, "--certificates --answers answers.txt" + most);
    EXPECT_NE(c.out.find("\n1 proved, 0 with a gap, 0 refuted"), std::string::npos) << c.out;
  }
}

}  // namespace
