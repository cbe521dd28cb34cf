// maxnpv-verify: its reader converts relations as the solver's problem defines them, its
// programme finds the optimum that an enumeration of all schedules finds, and its report
// counts agreement the way a researcher needs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <regex>

#include "enumerate.h"
#include "gen/gen.h"
#include "scratch.h"
#include "verify/verify.h"

namespace {

verify::problem load(const std::string& text, std::string* why = nullptr) {
  scratch::dir d;
  scratch::put(d / "D1.gpr", text);
  verify::problem p;
  std::string w = verify::readgpr((d / "D1.gpr").string(), p);
  if (why) *why = w;
  else EXPECT_EQ(w, "") << text;
  return p;
}

// Six activities, no resources; the third record (activity 2, duration 4) names file
// activity 5 (activity 4, duration 3) with lag value 2.
std::string onerelation(int type, int kind) {
  return "6 0\n0 0\n1 0\n4 1  5 " + std::to_string(type) + " " + std::to_string(kind) + " 2\n2 0\n3 0\n0 0\n";
}

TEST(Reader, ConvertsEachRelationToOneStartToStartCell) {
  struct { int type, kind, from, to, lag; } cases[] = {
      {1, 1, 2, 4, 2},  {1, 2, 2, 4, -1}, {1, 3, 2, 4, 6},  {1, 4, 2, 4, 3},
      {2, 1, 4, 2, -2}, {2, 2, 4, 2, 1},  {2, 3, 4, 2, -6}, {2, 4, 4, 2, -3},
  };
  for (auto& c : cases) {
    verify::problem p = load(onerelation(c.type, c.kind));
    SCOPED_TRACE("type " + std::to_string(c.type) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(p.lag(c.from, c.to), c.lag);
    EXPECT_EQ(p.lag(c.to, c.from), verify::nolag);  // the other cell of the pair
    ASSERT_EQ(p.suc[2], std::vector<int>{4});
  }
  // codes outside the two types and four kinds list the successor and change no lag
  for (auto [type, kind] : {std::pair{3, 1}, std::pair{1, 0}, std::pair{0, 5}, std::pair{-1, 2}}) {
    verify::problem p = load(onerelation(type, kind));
    EXPECT_EQ(p.suc[2], std::vector<int>{4});
    EXPECT_EQ(p.lag(2, 4), verify::nolag);
    EXPECT_EQ(p.lag(4, 2), verify::nolag);
  }
}

TEST(Reader, CellsKeepTheLargestCandidate) {
  // start-to-start 2 and finish-to-start 0 from an activity of duration 5
  verify::problem p = load("4 0\n0 1  2 1 1 0\n5 2  3 1 1 2  3 1 3 0\n1 1  4 1 3 0\n0 0\n");
  EXPECT_EQ(p.lag(1, 2), 5);
  EXPECT_EQ(p.suc[1], (std::vector<int>{2, 2}));
  // a maximal relation of 2's record towards 1 and a minimal one of 1's record compete
  // for the same cell lag(1, 2)
  p = load("4 0\n0 1  2 1 1 0\n2 1  3 1 1 -50\n1 2  2 2 1 7  4 1 3 0\n0 0\n");
  EXPECT_EQ(p.lag(1, 2), -7);
}

// A maximal relation counts only where the other record lists the pair back.
TEST(Reader, MaximalRelationNeedsTheReversePair) {
  const char* alone = "4 0\n0 1  2 1 1 0\n2 2  3 2 1 4  4 1 3 0\n1 1  4 1 3 0\n0 0\n";
  const char* listed = "4 0\n0 1  2 1 1 0\n2 2  3 2 1 4  4 1 3 0\n1 2  4 1 3 0  2 1 1 -100\n0 0\n";
  for (auto [text, counts] : {std::pair{alone, false}, std::pair{listed, true}}) {
    verify::problem p = load(text);
    ASSERT_TRUE(verify::settemporal(p, 0));
    std::vector<verify::arc> arcs;
    ASSERT_EQ(verify::arcsof(p, arcs), "");
    bool back = false, forth = false;
    for (const verify::arc& a : arcs) {
      if (a.from == 2 && a.to == 1) {
        back = true;
        EXPECT_EQ(a.lag, -4);
      }
      if (a.from == 1 && a.to == 2) forth = true;
    }
    EXPECT_FALSE(forth);  // listed, but a pair whose cell holds no relation is no arc
    EXPECT_EQ(back, counts) << text;
  }
}

// The files the solver's reader refuses, refused here too; fields are read as the solver
// reads them, so what follows the digits of a field is the start of the next one.
TEST(Reader, MalformedFiles) {
  std::string many = "3 0\n0 1001";
  for (int e = 0; e < 1001; ++e) many += "  2 1 1 0";
  many += "\n1 1  3 1 3 0\n0 0\n";
  std::string crowded = "1000 0\n";
  for (int i = 0; i < 999; ++i) crowded += "0 2  1000 1 3 0  1000 1 3 0\n";
  crowded += "0 0\n";
  struct { std::string text; const char* says; } cases[] = {
      {"", "the header: the file ends before the number of activities"},
      {"3", "the file ends before the number of resource types"},
      {"3 1\n", "the file ends before the resource availabilities"},
      {"3 -1\n", "the number of resource types is -1"},
      {"3 0\n0 1  2 1 1 0\n1 1  3 1 3 0\n", "activity 3: the file ends before its duration"},
      {"3 0\n0 1  2 1 1\n", "activity 1: the file ends before a successor entry"},
      {"3 0\n0 1  4 1 1 0\n", "activity 1: successor 4 outside 1..3"},
      {"3 0\n0 1  0 1 1 0\n", "activity 1: successor 0 outside 1..3"},
      {"3 0\n0 -1\n", "activity 1: -1 successors"},
      {many, "activity 1: 1001 successors (0..1000 allowed)"},
      {crowded, "activity 1000 is named by more than 1000 successor entries"},
      {"3 0\n0 1  2 1 1 x\n", "activity 1 (line 2): 'x' is not an integer"},
      {"3 0\n0 1  2 1 1 1.5\n1 1  3 1 3 0\n0 0\n", "activity 2 (line 2): '.5' is not an integer"},
      {"3 0\n0 1  2 1 1 -\n", "'-' is not an integer"},
      {"3 0\n0 1  2 3000000000 1 0\n", "activity 1 (line 2): a successor entry does not fit an int"},
      {"3 0\n100001 1  2 1 1 0\n", "activity 1 (line 2): duration 100001 is beyond +-100000"},
      {"3 0\n0 1  2 1 1 -5000000\n", "lag value -5000000 is beyond +-100000"},
      {"0 0\n", "the number of activities is 0"},
      {"1 0\n0 0\n", "the number of activities is 1; an instance needs at least the two dummies"},
      {"1001 0\n", "more than 1000 activities"},
  };
  for (auto& c : cases) {
    std::string why;
    load(c.text, &why);
    EXPECT_NE(why.find(c.says), std::string::npos) << c.text.substr(0, 80) << " gave: " << why;
  }
  verify::problem p;
  EXPECT_EQ(verify::readgpr("/nonexistent/D1.gpr", p), "no such file");
  // trailing text after the last record is not read, nor what follows its last digits
  EXPECT_EQ(load("3 0\n0 1  2 1 1 0\n1 1  3 1 3 0\n0 0\nanything\n").n, 3);
  EXPECT_EQ(load("3 0\n0 1  2 1 1 0\n1 1  3 1 3 0\n0 0x\n").n, 3);
  // fields: leading zeros, a plus sign, and a field that ends where the next one's sign begins
  p = load("3 0\n+0 1  0000000000002 1 1 5-1 1  3 1 3 0\n0 0\n");
  EXPECT_EQ(p.lag(0, 1), 5);
  EXPECT_EQ(p.dur[1], -1);
}

// The solver's limit of activities (--max-activities, 1000 by default) bounds the file's
// activities and the entries of a record and naming one activity, as the solver's reader
// bounds them; up to 32768.
TEST(Reader, TheSolversLimitOfActivities) {
  auto records = [](int n, int entries) {
    // the dummy start lists entries successors (2, 3, ..., cycling), the rest lead to the end
    std::string t = std::to_string(n) + " 0\n0 " + std::to_string(entries);
    for (int e = 0; e < entries; ++e) t += "  " + std::to_string(2 + e % (n - 2)) + " 1 1 0";
    t += "\n";
    for (int i = 1; i < n - 1; ++i) t += "1 1  " + std::to_string(n) + " 1 3 0\n";
    return t + "0 0\n";
  };
  struct {
    std::string text;
    int most;
    const char* says;  // "" when read
  } cases[] = {
      {"1001 0\n", 1000, "more than 1000 activities"},
      {records(1001, 10), 1001, ""},
      {records(1500, 1001), 1000, "more than 1000 activities"},
      {records(1500, 1001), 1500, ""},
      {records(1500, 1501), 1500, "activity 1: 1501 successors (0..1500 allowed)"},
      {records(20000, 3), 19999, "more than 19999 activities"},
      {records(20000, 3), 20000, ""},
      {records(32768, 32768), 32768, ""},
      {records(32768, 32769), 32768, "activity 1: 32769 successors (0..32768 allowed)"},
      {"32769 0\n", 32768, "more than 32768 activities"},
      {records(3, 2), 2, "more than 2 activities"},
  };
  for (auto& c : cases) {
    scratch::dir d;
    scratch::put(d / "D1.gpr", c.text);
    verify::problem p;
    std::string why = verify::readgpr((d / "D1.gpr").string(), p, c.most);
    SCOPED_TRACE(c.text.substr(0, 12) + " with the limit " + std::to_string(c.most));
    if (*c.says) {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
    } else {
      ASSERT_EQ(why, "");
      EXPECT_EQ(p.n, std::stoi(c.text));
      // the dummy start's cells towards the activities it lists, the rest none
      EXPECT_EQ(p.lag(0, 1), 0);
      EXPECT_EQ(p.lag(1, 0), verify::nolag);
      EXPECT_EQ(p.lag(1, p.n - 1), 1);
      EXPECT_EQ(p.lag(1, 2), verify::nolag);
      EXPECT_EQ(p.lag(5, 5), 0);
    }
  }
  // Named by more entries than the limit: 1499 records name the dummy end twice each.
  std::string crowded = "1500 0\n";
  for (int i = 0; i < 1499; ++i) crowded += "0 2  1500 1 3 0  1500 1 3 0\n";
  crowded += "0 0\n";
  scratch::dir d;
  scratch::put(d / "D1.gpr", crowded);
  verify::problem p;
  EXPECT_EQ(verify::readgpr((d / "D1.gpr").string(), p, 1500), "activity 1500 is named by more than 1500 successor entries");
  EXPECT_EQ(verify::readgpr((d / "D1.gpr").string(), p, 3000), "");
}

// Not a regular file after following links: refused without waiting on a pipe.
TEST(Reader, OnlyRegularFiles) {
  scratch::dir d;
  const char* small = "3 0\n0 1  2 1 1 0\n1 1  3 1 3 0\n0 0\n";
  scratch::put(d / "real.gpr", small);
  std::filesystem::create_symlink(d / "real.gpr", d / "link.gpr");
  std::filesystem::create_symlink(d / "gone.gpr", d / "dangling.gpr");
  std::filesystem::create_directory(d / "dir.gpr");
  std::filesystem::create_directory_symlink(d / "dir.gpr", d / "dirlink.gpr");
  ASSERT_EQ(mkfifo((d / "pipe.gpr").c_str(), 0600), 0);
  struct { const char* name; const char* says; } cases[] = {
      {"real.gpr", ""},
      {"link.gpr", ""},
      {"dangling.gpr", "no such file"},
      {"dir.gpr", "not a regular file but a directory"},
      {"dirlink.gpr", "not a regular file but a directory"},
      {"pipe.gpr", "not a regular file but a named pipe"},
  };
  for (auto& c : cases) {
    verify::problem p;
    EXPECT_EQ(verify::readgpr((d / c.name).string(), p), c.says) << c.name;
  }
  verify::problem p;
  EXPECT_EQ(verify::readgpr("/dev/null", p), "not a regular file but a character device");
}

// Relations into the dummy start, and relations in the dummy end's record, are refused as
// the solver refuses them: the search keeps the dummy start at 0 and replaces the dummy
// end's record by the deadline arc, so such a relation would not hold. Entries with codes
// that set no lag stay, unless a maximal relation of the other record makes the pair an arc.
TEST(Reader, RelationsIntoTheDummyStartOrInTheDummyEndsRecord) {
  auto intostart = [](const std::string& entry) { return "4 0\n0 1  2 1 1 0\n2 2  3 1 3 0  " + entry + "\n1 1  4 1 3 0\n0 0\n"; };
  auto fromend = [](const std::string& entry) { return "4 0\n0 1  2 1 1 0\n2 1  3 1 3 0\n1 1  4 1 3 0\n0 1  " + entry + "\n"; };
  struct { std::string text; const char* says; } cases[] = {
      // the two files that made the search report a wrong optimum
      {"3 0\n0 1 2 1 1 0\n4 2 3 1 3 0 1 1 1 -2\n0 0\n", "activity 2 (line 3): a relation of type 1, kind 1 into the dummy start"},
      {"4 0\n0 2 2 1 1 0 3 1 1 0\n10 1 4 1 3 0\n1 1 4 1 3 0\n0 1 3 1 1 -5\n",
       "activity 4 (line 5): the dummy end has a relation of type 1, kind 1 to activity 3"},
      {intostart("1 1 2 0"), "a relation of type 1, kind 2 into the dummy start"},
      {intostart("1 2 3 0"), "a relation of type 2, kind 3 into the dummy start"},
      {intostart("1 2 4 9"), "a relation of type 2, kind 4 into the dummy start"},
      {"4 0\n0 2  2 1 1 0  1 1 1 0\n2 1  3 1 3 0\n1 1  4 1 3 0\n0 0\n", "activity 1 (line 2): a relation of type 1, kind 1 into"},
      {fromend("2 1 3 0"), "the dummy end has a relation of type 1, kind 3 to activity 2"},
      {fromend("3 2 1 4"), "the dummy end has a relation of type 2, kind 1 to activity 3"},
      {fromend("1 2 2 0"), "the dummy end has a relation of type 2, kind 2 to activity 1"},
      // no lag of their own, but the other record's maximal relation lands in the pair's cell
      {"4 0\n0 2  2 1 1 0  2 2 1 5\n2 2  3 1 3 0  1 3 1 0\n1 1  4 1 3 0\n0 0\n",
       "activity 2 (line 3) names the dummy start, whose record has a maximal relation to it (line 2)"},
      {"4 0\n0 1  2 1 1 0\n2 2  3 1 3 0  4 2 4 6\n1 1  4 1 3 0\n0 1  2 0 0 0\n",
       "the dummy end (line 5) names activity 2, whose record has a maximal relation to it (line 3)"},
      {"4 0\n0 2  2 1 1 0  4 2 1 30\n2 1  3 1 3 0\n1 1  4 1 3 0\n0 1  1 9 9 0\n",
       "activity 4 (line 5) names the dummy start, whose record has a maximal relation to it (line 2)"},
      // codes that set no lag
      {intostart("1 3 1 0"), ""},
      {intostart("1 1 5 0"), ""},
      {intostart("1 0 0 0"), ""},
      {intostart("1 -1 2 7"), ""},
      {fromend("2 1 0 4"), ""},
      {fromend("3 7 3 4"), ""},
      // a maximal relation from the dummy start whose pair is not listed back has no effect
      {"4 0\n0 2  2 1 1 0  2 2 1 5\n2 1  3 1 3 0\n1 1  4 1 3 0\n0 0\n", ""},
  };
  for (auto& c : cases) {
    std::string why;
    verify::problem p = load(c.text, &why);
    SCOPED_TRACE(c.text);
    if (*c.says) {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      continue;
    }
    ASSERT_EQ(why, "");
    // the accepted entries add no arc out of the dummy end and none that binds the dummy start
    verify::drawcashflows(p, 50);
    ASSERT_TRUE(verify::settemporal(p, 4));
    std::vector<verify::arc> arcs;
    ASSERT_EQ(verify::arcsof(p, arcs), "");
    for (const verify::arc& a : arcs) {
      EXPECT_TRUE(a.from != 3 || a.to == 0) << "an arc out of the dummy end to " << a.to + 1;
      EXPECT_TRUE(a.to != 0 || a.from == 3) << "an arc into the dummy start from " << a.from + 1;
    }
    verify::optimum opt = verify::solve(p, 0.05);
    ASSERT_EQ(opt.status, verify::outcome::optimal) << opt.note;
    enumerated all = enumerate(p, 0.05);
    EXPECT_NEAR(opt.npv, all.npv, 1e-9 * std::max(1.0, std::fabs(all.npv)));
  }
}

TEST(CashFlows, TheSolversSequence) {
  verify::problem p = load("6 0\n0 0\n1 0\n1 0\n1 0\n1 0\n0 0\n");
  struct { int pctneg; std::vector<int> cf; } cases[] = {
      {50, {0, -239, 356, 366, -451, 0}},
      {0, {0, 239, 356, 366, 451, 0}},
      {100, {0, -239, -356, -366, -451, 0}},
      {37, {0, 239, 356, 366, -451, 0}},  // activity 1's sign draw is 37: strictly less only
      {38, {0, -239, 356, 366, -451, 0}},
      {-5, {0, 239, 356, 366, 451, 0}},
  };
  for (auto& c : cases) {
    verify::drawcashflows(p, c.pctneg);
    EXPECT_EQ(p.cf, c.cf) << "pctneg " << c.pctneg;
  }
}

TEST(Temporal, DeadlineIsTakenBeforeTheDummyLagsAreRaised) {
  // chain of durations 0, 3, 2, 0 with finish-to-start 0 relations
  verify::problem p = load("4 0\n0 1  2 1 3 0\n3 1  3 1 3 0\n2 1  4 1 3 0\n0 0\n");
  ASSERT_TRUE(verify::settemporal(p, 10));
  EXPECT_EQ(p.deadline, 15);
  EXPECT_EQ(p.lag(0, 3), 0);   // raised to at least 0 and dur[0], though no arc
  EXPECT_EQ(p.lag(2, 3), 2);
  EXPECT_EQ(p.lag(1, 3), 3);   // raised to the duration, though no arc

  // activity 1 (duration 5) hangs on the dummy start by start-to-finish 0: it may start at
  // -5 when the deadline is fixed, at 0 afterwards; so dlextra 5 is just enough.
  const char* early = "3 0\n0 1  2 1 2 0\n5 1  3 1 3 0\n0 0\n";
  struct { int dlextra; verify::outcome status; } cases[] = {
      {0, verify::outcome::infeasible}, {4, verify::outcome::infeasible}, {5, verify::outcome::optimal}};
  for (auto& c : cases) {
    p = load(early);
    ASSERT_TRUE(verify::settemporal(p, c.dlextra));
    EXPECT_EQ(p.deadline, c.dlextra);
    EXPECT_EQ(p.lag(0, 1), 0);
    EXPECT_EQ(verify::solve(p, 0.01).status, c.status) << "dlextra " << c.dlextra;
  }

  // an arc of lag -2000 is the only way into activity 1: its earliest start stays at -999
  p = load("3 0\n0 1  2 1 1 -2000\n3 1  3 1 3 0\n0 0\n");
  ASSERT_TRUE(verify::settemporal(p, 1000));
  EXPECT_EQ(p.deadline, -996 + 1000);
  EXPECT_EQ(verify::solve(p, 0.01).status, verify::outcome::optimal);

  // a maximal relation listed alone moves no earliest start
  p = load("4 0\n0 1  2 1 1 0\n4 2  3 1 3 0  3 2 1 -9\n1 1  4 1 3 0\n0 0\n");
  ASSERT_TRUE(verify::settemporal(p, 0));
  EXPECT_EQ(p.deadline, 5);

  // a positive cycle among the listed arcs: the earliest starts never settle
  p = load("4 0\n0 1  2 1 1 0\n2 2  3 1 3 0  3 2 1 1\n1 2  4 1 3 0  2 1 1 -1\n0 0\n");
  EXPECT_FALSE(verify::settemporal(p, 0));
}

// The whole rounds over the arcs in their order that settemporal, the model of an
// instance and the optimum took before the components: the reference.
bool plainleaststarts(int n, const std::vector<verify::arc>& arcs, std::vector<long long>& st, long long unreached) {
  for (int round = 0; round <= n + 1; ++round) {
    bool changed = false;
    for (const verify::arc& a : arcs)
      if (st[a.from] != unreached && st[a.from] + a.lag > st[a.to]) st[a.to] = st[a.from] + a.lag, changed = true;
    if (!changed) return true;
  }
  return false;
}

// Random arcs in every direction, self-loops and repeated pairs included, from starts
// held at a floor, from one start with the rest unreached, and from 0 everywhere: the
// same verdict and, where the starts settle, the same starts.
TEST(Temporal, LeastStartsAsTheWholeRoundsSettleThem) {
  unsigned long long s = 7;
  auto next = [&s](int span) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return int((s >> 33) % (unsigned long long)span);
  };
  const long long unset = LLONG_MIN / 4;
  int cycles = 0, settled = 0, unreachedleft = 0;
  for (int k = 1; k <= 6000; ++k) {
    int n = k % 300 == 0 ? 200 + next(400) : 1 + next(30);
    std::vector<verify::arc> arcs;
    int count = next(3 * n + 2);
    for (int a = 0; a < count; ++a) {
      int from = next(n), to = next(4) ? std::min(n - 1, from + next(6)) : next(n);
      int lag = next(10) ? next(13) - 8 : next(2001) - 1000;
      arcs.push_back({from, to, lag});
    }
    int start = k % 3;
    std::vector<long long> init(n, start == 0 ? -999 : start == 1 ? unset : 0);
    if (start < 2) init[0] = 0;
    std::vector<long long> plain = init, fast = init;
    bool plainok = plainleaststarts(n, arcs, plain, unset);
    bool fastok = verify::leaststarts(n, arcs, fast, unset);
    ASSERT_EQ(fastok, plainok) << "arcs " << k;
    if (plainok) {
      ASSERT_EQ(fast, plain) << "arcs " << k;
      settled++;
      unreachedleft += std::count(plain.begin(), plain.end(), unset) > 0;
    } else {
      cycles++;
    }
  }
  std::printf("least starts: %d settled (%d with starts left unreached), %d cycles\n", settled, unreachedleft, cycles);
  EXPECT_GE(cycles, 1500);
  EXPECT_GE(settled, 1500);
  EXPECT_GE(unreachedleft, 300);
}

// Deadlines and windows beyond 1e9 are not answered: start times near them could leave an int.
TEST(Temporal, DeadlinesBeyondTheRangeOfStartTimes) {
  struct { int dlextra; verify::outcome status; } cases[] = {
      {999999999, verify::outcome::optimal}, {1000000000, verify::outcome::failed}, {2147483647, verify::outcome::failed}};
  for (auto& c : cases) {
    verify::problem p = load("3 0\n0 1  2 1 1 0\n1 1  3 1 3 0\n0 0\n");
    verify::drawcashflows(p, 100);
    ASSERT_TRUE(verify::settemporal(p, c.dlextra));
    EXPECT_EQ(p.deadline, 1LL + c.dlextra);
    verify::optimum opt = verify::solve(p, 0.01);
    EXPECT_EQ(opt.status, c.status) << c.dlextra << ": " << opt.note;
  }
  // A deadline of 10, but a chain of 10,002 lags of -100000 lets activity 2 start up to
  // 1,000,200,010: no answer either, where the solver's 64-bit starts solve it.
  verify::problem p;
  p.n = 10005;
  p.dur.assign(p.n, 0);
  p.cf.assign(p.n, 0);
  p.cf[1] = -100;
  p.suc.assign(p.n, {});
  for (int j = 1; j < p.n - 1; ++j) p.suc[0].push_back(j), p.lag(0, j) = 0;
  for (int i = 1; i < p.n - 2; ++i) p.suc[i].push_back(i + 1), p.lag(i, i + 1) = -100000;
  p.suc[p.n - 2].push_back(p.n - 1), p.lag(p.n - 2, p.n - 1) = 0;
  ASSERT_TRUE(verify::settemporal(p, 10));
  EXPECT_EQ(p.deadline, 10);
  verify::optimum opt = verify::solve(p, 0.01);
  EXPECT_EQ(opt.status, verify::outcome::failed);
  EXPECT_EQ(opt.note, "the window of activity 2 passes +-1000000000");
}

TEST(Results, ReadsTheSolversRecords) {
  struct { const char* line; verify::record::kind what; int passes; double npv; const char* text; } cases[] = {
      {"    1     2    88.75      0.0000", verify::record::value, 2, 88.75, ""},
      {"   13     1 -10000.50      0.1000", verify::record::value, 1, -10000.5, ""},
      {"   14     0  123456789.12      1.0310", verify::record::value, 0, 123456789.12, ""},
      {"    2    problem not found", verify::record::refused, 0, 0, "problem not found"},
      {"    3    too many activities", verify::record::refused, 0, 0, "too many activities"},
      {"    4    invalid instance: line 3: activity 2 names the dummy start", verify::record::refused, 0, 0,
       "invalid instance: line 3: activity 2 names the dummy start"},
      {"    5    no feasible schedule: cycle of positive length", verify::record::infeasible, 0, 0,
       "no feasible schedule: cycle of positive length"},
      // cut short, or not what the solver writes
      {"    6     2    88.7", verify::record::unreadable, 0, 0, "2    88.7"},
      {"    7     2    88.75      0.00", verify::record::unreadable, 0, 0, "2    88.75      0.00"},
      {"    8     2    88.75", verify::record::unreadable, 0, 0, "2    88.75"},
      {"    9     2    88.7500      0.0000", verify::record::unreadable, 0, 0, ""},
      {"   10    -2    88.75      0.0000", verify::record::unreadable, 0, 0, ""},
      {"   11    invalid instance:", verify::record::unreadable, 0, 0, "invalid instance:"},
      {"   12    problem not fou", verify::record::unreadable, 0, 0, "problem not fou"},
      {"   15     2    88.75      0.0000 x", verify::record::unreadable, 0, 0, ""},
      {"   16     2    nan      0.0000", verify::record::unreadable, 0, 0, ""},
      {"   17", verify::record::unreadable, 0, 0, ""},
      // the solver's --time-limit stopped the search
      {"   18    time limit 2.5 s", verify::record::timelimit, 0, 0, "time limit 2.5 s"},
      {"   19    time limit 1e-09 s", verify::record::timelimit, 0, 0, "time limit 1e-09 s"},
      {"   20    time limit s", verify::record::unreadable, 0, 0, "time limit s"},
      {"   21    time limit 2.5", verify::record::unreadable, 0, 0, "time limit 2.5"},
  };
  std::string file;
  for (auto& c : cases) file += std::string("\n") + c.line;
  file += "\n   1x    3    2.00      0.0000";  // no instance number: skipped like the statistics record
  file += "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";
  scratch::dir d;
  scratch::put(d / "output.txt", file);
  std::map<int, verify::record> rec;
  ASSERT_EQ(verify::readoutput((d / "output.txt").string(), rec), "");
  EXPECT_EQ(rec.size(), std::size(cases));
  for (auto& c : cases) {
    int k = std::atoi(c.line);
    ASSERT_TRUE(rec.count(k)) << c.line;
    EXPECT_EQ(rec[k].what, c.what) << c.line;
    if (c.what == verify::record::value) {
      EXPECT_EQ(rec[k].passes, c.passes) << c.line;
      EXPECT_DOUBLE_EQ(rec[k].npv, c.npv) << c.line;
    }
    if (*c.text) {
      EXPECT_EQ(rec[k].text, c.text) << c.line;
    }
  }
  EXPECT_DOUBLE_EQ(rec[14].seconds, 1.031);

  // a second record for an instance makes both unreadable
  scratch::put(d / "twice.txt", "\n    1     2    88.75      0.0000\n    1     2    88.75      0.0000");
  rec.clear();
  ASSERT_EQ(verify::readoutput((d / "twice.txt").string(), rec), "");
  EXPECT_EQ(rec[1].what, verify::record::unreadable);
  EXPECT_EQ(verify::readoutput((d / "none.txt").string(), rec), "no such file");
  EXPECT_EQ(verify::readoutput(d.path().string(), rec), "not a regular file but a directory");

  verify::answers a;
  EXPECT_TRUE(verify::readanswers("1\n3\n50\n10\n0.01\n\n", a));
  EXPECT_EQ(a.first, 1);
  EXPECT_EQ(a.last, 3);
  EXPECT_EQ(a.pctneg, 50);
  EXPECT_EQ(a.dlextra, 10);
  EXPECT_DOUBLE_EQ(a.rate, 0.01);
  EXPECT_TRUE(verify::readanswers("2 2 0 0 0", a));
  EXPECT_FALSE(verify::readanswers("1 3 50 10", a));
  EXPECT_FALSE(verify::readanswers("1 3 fifty 10 0.01", a));
}

// Every pairing of what the verifier found with what the solver's record says.
TEST(Results, Verdicts) {
  using o = verify::outcome;
  using r = verify::record;
  using v = verify::verdict;
  struct { o mine; r::kind theirs; double npv; v::kind what; const char* says; } cases[] = {
      {o::optimal, r::value, 12.344, v::agree, "agree"},
      {o::optimal, r::value, 12.3351, v::agree, "agree"},
      {o::optimal, r::value, 12.33, v::differ, "DIFFER"},
      {o::optimal, r::refused, 0, v::differ, "DIFFER: the solver reports 'x', but there is an optimal schedule"},
      {o::optimal, r::infeasible, 0, v::differ, "but there is an optimal schedule"},
      {o::infeasible, r::value, 12.34, v::differ, "DIFFER: the solver reports a value, but there is why"},
      {o::infeasible, r::infeasible, 0, v::agree, "agree: why; the solver reports 'x'"},
      {o::infeasible, r::refused, 0, v::unchecked, "not compared: the solver reports 'x', and there is why"},
      {o::refused, r::refused, 0, v::agree, "agree: both refuse the file: why"},
      {o::refused, r::value, 12.34, v::differ, "DIFFER: the solver reports a value for a file refused here: why"},
      {o::refused, r::infeasible, 0, v::differ, "for a file refused here: why"},
      {o::unlinked, r::refused, 0, v::agree, "agree: both refuse the instance: why"},
      // solved though no arc bounds some start: there may be no optimum at all
      {o::unlinked, r::value, 12.34, v::differ, "DIFFER: the solver reports a value, but why"},
      {o::unlinked, r::infeasible, 0, v::differ, "the solver reports 'x', but the instance is refused before the search: why"},
      {o::failed, r::value, 12.34, v::unchecked, "not compared: why"},
      {o::failed, r::refused, 0, v::unchecked, "not compared: why"},
      {o::failed, r::infeasible, 0, v::unchecked, "not compared: why"},
      // a search the solver's time limit stopped has nothing to compare, whatever the optimum
      {o::optimal, r::timelimit, 0, v::unchecked, "not compared: the solver stopped at its x"},
      {o::unlinked, r::timelimit, 0, v::unchecked, "not compared: the solver stopped at its x"},
  };
  for (auto& c : cases) {
    verify::optimum mine;
    mine.status = c.mine;
    mine.npv = 12.34;
    mine.note = "why";
    r theirs;
    theirs.what = c.theirs;
    theirs.npv = c.npv;
    theirs.text = "x";
    v got = verify::judge(mine, &theirs, 0.005);
    EXPECT_EQ(got.what, c.what) << c.says;
    EXPECT_NE(got.text.find(c.says), std::string::npos) << got.text;
  }
  // a refusal that names a limit of the solver's search is not compared with an optimum; one
  // that names a fault of the file or the search is
  struct { const char* text; v::kind what; } refusals[] = {
      {"invalid instance: deadline 100000 is beyond 99999, the limit of the latest starts", v::unchecked},
      {"invalid instance: activity 4 cannot join the late tree: not linked to the dummy end through arcs with a real lag, "
       "or its latest start would pass 99999", v::unchecked},
      {"invalid instance: activity 4 cannot join the early tree: not reached from the dummy start through arcs with a "
       "real lag, or its earliest start is held at -999", v::unchecked},
      {"invalid instance: the search did not finish within 5000 passes", v::unchecked},
      {"invalid instance: the value of the subtree of activity 1 at rate 0.5 is beyond the range of a double",
       v::unchecked},
      {"invalid instance: activity 3 may finish 900 time units after the deadline, where the backward search cannot see "
       "its cash flow at rate 0.1", v::unchecked},
      {"invalid instance: line 7: successor 13 of activity 5 is outside 1..12", v::differ},
      {"invalid instance: no arc reconnects the subtree of activity 3 cut off activity 2 in pass 4", v::differ},
      {"too many activities", v::differ},
  };
  for (auto& c : refusals) {
    verify::optimum mine;
    mine.status = o::optimal;
    r theirs;
    theirs.what = r::refused;
    theirs.text = c.text;
    v got = verify::judge(mine, &theirs, 0.005);
    EXPECT_EQ(got.what, c.what) << c.text;
    if (c.what == v::unchecked) {
      EXPECT_EQ(got.text, "not compared: the solver reports '" + std::string(c.text) + "', a limit of its search");
    }
  }
  // the same texts as no feasible schedule stay a difference: no limit is reported so
  r infeasible;
  infeasible.what = r::infeasible;
  infeasible.text = "no feasible schedule: deadline 100000 is beyond 99999, the limit of the latest starts";
  verify::optimum best;
  best.status = o::optimal;
  EXPECT_EQ(verify::judge(best, &infeasible, 0.005).what, v::differ);
  // whatever the verifier found, a missing or unreadable record is not compared
  for (o mine : {o::optimal, o::infeasible, o::refused, o::unlinked, o::failed}) {
    verify::optimum opt;
    opt.status = mine;
    EXPECT_EQ(verify::judge(opt, nullptr, 0.005).text, "not compared: no record in the result file");
    r theirs;
    theirs.text = "2    88.7";
    EXPECT_EQ(verify::judge(opt, &theirs, 0.005).text, "not compared: the record '2    88.7' cannot be read");
  }
}

// The earliest (or latest) schedule: longest paths from (or towards) the dummy start.
std::vector<int> extreme(const verify::problem& p, bool latest) {
  std::vector<verify::arc> arcs;
  EXPECT_EQ(verify::arcsof(p, arcs), "");
  const long long none = -(1LL << 60);
  std::vector<long long> dist(p.n, none);
  dist[0] = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (const verify::arc& a : arcs) {
      int from = latest ? a.to : a.from, to = latest ? a.from : a.to;
      if (dist[from] != none && dist[from] + a.lag > dist[to]) dist[to] = dist[from] + a.lag, changed = true;
    }
  }
  std::vector<int> st(p.n);
  for (int i = 0; i < p.n; ++i) st[i] = int(latest ? -dist[i] : dist[i]);
  return st;
}

// The programme against the enumeration of every integer schedule on tiny instances with
// maximal lags of all four kinds, both signs of cash flows, deadlines with and without slack.
TEST(Optimum, AgreesWithEnumeration) {
  gen::params g;
  g.acts = {1, 4};
  g.succ = 1.0;
  g.dur = {0, 3};
  g.lag = {-2, 4};
  g.slack = {0, 2};
  g.maxshare = 0.6;
  g.maxasmin = 0.3;
  const int pctnegs[] = {0, 30, 50, 51, 80, 100};
  const double rates[] = {0.01, 0.05, 0.2, -0.02};
  scratch::dir d;
  int compared = 0, beyondearliest = 0;
  for (int k = 1; k <= 360; ++k) {
    int pctneg = pctnegs[k % 6], dlextra = (k / 24) % 4 * 2;
    double rate = rates[(k / 6) % 4];
    g.seed = 1000 + k;
    std::string text = gen::gprtext(gen::generate(g, k), g);
    SCOPED_TRACE("pctneg " + std::to_string(pctneg) + " dlextra " + std::to_string(dlextra) + " rate " + std::to_string(rate) +
                 "\n" + text);
    scratch::put(d / "D.gpr", text);
    verify::problem p;
    ASSERT_EQ(verify::readgpr((d / "D.gpr").string(), p), "");
    verify::drawcashflows(p, pctneg);
    ASSERT_TRUE(verify::settemporal(p, dlextra));
    enumerated all = enumerate(p, rate);
    ASSERT_FALSE(all.gaveup);
    ASSERT_TRUE(all.feasible);
    verify::optimum opt = verify::solve(p, rate);
    ASSERT_EQ(opt.status, verify::outcome::optimal) << opt.note;
    EXPECT_NEAR(opt.npv, all.npv, 1e-9 * std::max(1.0, std::fabs(all.npv)));
    EXPECT_DOUBLE_EQ(verify::npvof(p, opt.st, rate), opt.npv);
    ++compared;
    // the moves alone reach the optimum from either end of the window
    std::vector<verify::arc> arcs;
    ASSERT_EQ(verify::arcsof(p, arcs), "");
    for (bool fromlatest : {false, true}) {
      std::vector<int> st = extreme(p, fromlatest);
      ASSERT_EQ(verify::ascend(p, arcs, rate, st, 10000), "");
      EXPECT_NEAR(verify::npvof(p, st, rate), all.npv, 1e-9 * std::max(1.0, std::fabs(all.npv))) << "from the latest: " << fromlatest;
    }
    std::vector<int> early = verify::solve(p, 0.0).st;
    if (std::fabs(verify::npvof(p, early, rate) - all.npv) > 1e-9) ++beyondearliest;
  }
  EXPECT_EQ(compared, 360);
  // the set is no test of the programme if the earliest schedule is nearly always optimal
  EXPECT_GT(beyondearliest, compared / 3);
}

// With every cash flow positive the earliest schedule is optimal, with every one negative
// the latest. Over a window of 200 time units at rates of 0.3 and more the present values
// of the activities span dozens of orders of magnitude, more than a programme's
// tolerances resolve: its answer alone left activities late whose value mattered. A window
// of 90000 at rate 0.001 reaches far beyond the programme's own window, so the moves must
// carry chains of activities that push each other over thousands of time units.
TEST(Optimum, SteepRatesOverWideWindowsReachTheExactOptimum) {
  struct { const char* style; double os, maxshare; std::uint64_t seed; } styles[] = {
      {"order strength 0.3", 0.3, 0.3, 9}, {"two successors", -1.0, 0.4, 11}};
  struct { int dlextra; double rate; int count; } windows[] = {{200, 0.3, 60}, {200, 1.0, 60}, {90000, 0.001, 20}};
  scratch::dir d;
  for (auto& s : styles)
    for (auto& w : windows)
      for (int pctneg : {0, 100}) {
        gen::params g;
        g.acts = {1, 296};
        g.os = s.os;
        g.maxshare = s.maxshare;
        g.seed = s.seed;
        int off = 0;
        for (int k = 1; k <= w.count; ++k) {
          scratch::put(d / "D.gpr", gen::gprtext(gen::generate(g, k), g));
          verify::problem p;
          ASSERT_EQ(verify::readgpr((d / "D.gpr").string(), p), "");
          verify::drawcashflows(p, pctneg);
          ASSERT_TRUE(verify::settemporal(p, w.dlextra));
          double exact = verify::npvof(p, extreme(p, pctneg == 100), w.rate);
          verify::optimum opt = verify::solve(p, w.rate);
          ASSERT_EQ(opt.status, verify::outcome::optimal) << opt.note;
          if (std::fabs(opt.npv - exact) > 1e-12 * std::max(1.0, std::fabs(exact))) {
            ++off;
            ADD_FAILURE() << s.style << ", dlextra " << w.dlextra << ", rate " << w.rate << ", pctneg " << pctneg << ", instance "
                          << k << ": " << opt.npv << " instead of " << exact;
          }
        }
        EXPECT_EQ(off, 0);
      }
}

// An activity that the arcs do not link from the dummy start or to the dummy end is refused
// as the solver refuses it, in its words: after the cycle and the deadline's range, before a
// deadline below the longest path, the lowest-numbered activity not reached first.
TEST(Optimum, InfeasibleAndUnlinkedInstances) {
  struct { const char* what; const char* text; int dlextra; verify::outcome status; const char* note; bool schedules; } cases[] = {
      {"deadline below the earliest end", "3 0\n0 1  2 1 2 0\n5 1  3 1 3 0\n0 0\n", 2, verify::outcome::infeasible,
       "the deadline 2 is below the earliest start 5 of the dummy end", false},
      {"negative dlextra", "3 0\n0 1  2 1 1 0\n4 1  3 1 3 0\n0 0\n", -1, verify::outcome::infeasible, "", false},
      {"activity 2 not reached", "4 0\n0 1  3 1 1 0\n2 1  4 1 3 0\n1 1  4 1 3 0\n0 0\n", 0, verify::outcome::unlinked,
       "activity 2 is not reached from the dummy start through arcs with a real lag", true},
      {"activity 2 leads nowhere", "4 0\n0 2  2 1 1 0  3 1 1 0\n2 0\n1 1  4 1 3 0\n0 0\n", 0, verify::outcome::unlinked,
       "activity 2 has no path through arcs with a real lag to the dummy end", true},
      {"not reached, and the deadline below the longest path", "4 0\n0 1  3 1 1 0\n2 1  4 1 3 0\n1 1  4 1 3 0\n0 0\n", -1,
       verify::outcome::unlinked, "activity 2 is not reached from the dummy start", false},
      // activity 2 names 3 only by a maximal relation, whose cell is (3, 2): the pair (2, 3)
      // holds no relation and is no arc
      {"listed only by a maximal relation", "4 0\n0 1  2 1 3 0\n0 2  4 1 1 0  3 2 1 0\n5 1  4 1 1 5\n0 0\n", 0,
       verify::outcome::unlinked, "activity 3 is not reached from the dummy start through arcs with a real lag", true},
      {"activity 2 leads nowhere, activity 3 is not reached", "5 0\n0 2  2 1 1 0  4 1 1 0\n2 0\n1 1  5 1 3 0\n1 1  5 1 3 0\n0 0\n",
       0, verify::outcome::unlinked, "activity 3 is not reached from the dummy start", true},
  };
  for (auto& c : cases) {
    verify::problem p = load(c.text);
    verify::drawcashflows(p, 50);
    ASSERT_TRUE(verify::settemporal(p, c.dlextra)) << c.what;
    verify::optimum opt = verify::solve(p, 0.01);
    EXPECT_EQ(opt.status, c.status) << c.what << ": " << opt.note;
    EXPECT_NE(opt.note.find(c.note), std::string::npos) << c.what << ": " << opt.note;
    // within its horizon the enumeration finds schedules exactly when some exist
    EXPECT_EQ(enumerate(p, 0.01).feasible, c.schedules) << c.what;
  }
}

// Worked by hand: with pctneg 50 the cash flows are 0, -239, 356, 0. Activity 1
// (duration 2, negative) wants to be late, activity 2 (duration 1, positive) early, and
// activity 1 may start at most 3 after activity 2.
TEST(Optimum, HandCheckedWindow) {
  verify::problem p = load("4 0\n0 2  2 1 1 0  3 1 1 0\n2 2  4 1 3 0  3 1 1 -3\n1 1  4 1 3 0\n0 0\n");
  verify::drawcashflows(p, 50);
  ASSERT_EQ(p.cf, (std::vector<int>{0, -239, 356, 0}));
  ASSERT_TRUE(verify::settemporal(p, 10));
  EXPECT_EQ(p.deadline, 2 + 10);
  verify::optimum opt = verify::solve(p, 0.1);
  ASSERT_EQ(opt.status, verify::outcome::optimal);
  // best: activity 2 at 0, activity 1 at 3 (its window's end), the dummy end anywhere
  EXPECT_EQ(opt.st[1], 3);
  EXPECT_EQ(opt.st[2], 0);
  EXPECT_NEAR(opt.npv, -239 * std::exp(-0.1 * 5) + 356 * std::exp(-0.1 * 1), 1e-12);
}

struct cli : ::testing::Test {
  scratch::dir d;
  void SetUp() override {
    // rate 0: every instance of six activities with pctneg 50 is worth -239+356+366-451 = 32
    for (const char* name : {"D1.gpr", "D2.gpr", "D3.gpr", "D4.gpr"})
      scratch::put(d / name, "6 0\n0 1  2 1 1 0\n1 1  3 1 3 0\n1 1  4 1 3 0\n1 1  5 1 3 0\n1 1  6 1 3 0\n0 0\n");
    scratch::put(d / "answers.txt", "1\n5\n50\n3\n0\n\n");
  }
};

TEST_F(cli, CountsAgreementDifferenceAndWhatWasNotCompared) {
  scratch::put(d / "output.txt",
               "\n    1     1    32.00      0.0000"      // agrees
               "\n    2     1    31.99      0.0000"      // one cent off: differs
               "\n    3    problem not found"            // the solver did not read a file that is there
               "\n    5    problem not found"            // and there is no file: both refuse
               "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)");
  scratch::result r = scratch::run(d.path(), VERIFY_EXE, "--answers answers.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("2 agree, 2 differ, 1 not compared"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DIFFER: the solver reports 'problem not found', but there is an optimal schedule"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("no record in the result file"), std::string::npos) << r.out;  // 4
  EXPECT_NE(r.out.find("agree: both refuse the file: D5.gpr: no such file"), std::string::npos) << r.out;

  // the answers one by one, and overriding the file
  r = scratch::run(d.path(), VERIFY_EXE, "--first 1 --last 1 --pctneg 50 --dlextra 3 --rate 0");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("1 agree, 0 differ, 0 not compared"), std::string::npos) << r.out;
  r = scratch::run(d.path(), VERIFY_EXE, "--answers answers.txt --last 2 --quiet");
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("     2        31\\.99      32\\.000000    -0\\.010000 +[0-9]+\\.[0-9]{4}  DIFFER\n"
                        "1 agree, 1 differ, 0 not compared\n")))
      << r.out;
  r = scratch::run(d.path(), VERIFY_EXE, "--answers - --last 1", (d / "answers.txt").string());
  EXPECT_NE(r.out.find("1 agree, 0 differ, 0 not compared"), std::string::npos) << r.out << r.err;
  // a wider tolerance accepts the cent
  r = scratch::run(d.path(), VERIFY_EXE, "--answers answers.txt --last 2 --tolerance 0.011");
  EXPECT_EQ(r.status, 0);
}

// Exit status 0 only when every instance of the range agrees, 1 when one differs, 3 when
// none differs but some value was not checked; a result file that is missing, empty, cut
// short or not text leaves values unchecked.
TEST_F(cli, ExitStatusFollowsTheVerdicts) {
  // D5: a relation into the dummy start, refused; D6: an activity no arc reaches
  scratch::put(d / "D5.gpr", "3 0\n0 1 2 1 1 0\n4 2 3 1 3 0 1 1 1 -2\n0 0\n");
  scratch::put(d / "D6.gpr", "4 0\n0 1  3 1 1 0\n2 1  4 1 3 0\n1 1  4 1 3 0\n0 0\n");
  const std::string ok1 = "\n    1     1    32.00      0.0000", ok2 = "\n    2     1    32.00      0.0000";
  const std::string stats = "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";
  const std::string refused5 = "\n    5    invalid instance: line 3: activity 2 names the dummy start with a relation of type 1, kind 1";
  std::string binary = "\x7f" "ELF\x02\x01\x01";
  binary += std::string(3, '\0') + "\n\x01\x02\xff 1 2 3\n";
  struct { const char* what; int first, last; std::string output; int status; const char* closing, *says; } cases[] = {
      {"every value confirmed", 1, 2, ok1 + ok2 + stats, 0, "2 agree, 0 differ, 0 not compared", ""},
      {"both refuse the file", 5, 5, refused5 + stats, 0, "1 agree, 0 differ, 0 not compared", "agree: both refuse the file"},
      {"both refuse an instance with an activity that no arc reaches", 6, 6,
       "\n    6    invalid instance: activity 2 is not reached from the dummy start through arcs with a real lag", 0,
       "1 agree, 0 differ, 0 not compared",
       "agree: both refuse the instance: activity 2 is not reached from the dummy start through arcs with a real lag"},
      {"a value for a refused file", 5, 5, "\n    5     2   -29.27      0.0000", 1, "0 agree, 1 differ, 0 not compared",
       "DIFFER: the solver reports a value for a file refused here"},
      {"a refusal of a file that has an optimum", 1, 2,
       ok1 + "\n    2    invalid instance: no arc reconnects the subtree of activity 3 cut off activity 2 in pass 4", 1,
       "1 agree, 1 differ, 0 not compared", "but there is an optimal schedule"},
      {"a refusal by a limit of the search where an optimum exists", 1, 2,
       ok1 + "\n    2    invalid instance: the search did not finish within 9 passes", 3,
       "1 agree, 0 differ, 1 not compared",
       "not compared: the solver reports 'invalid instance: the search did not finish within 9 passes', a limit of its "
       "search"},
      {"a value where no arc bounds a start", 6, 6, "\n    6     3    12.00      0.0000", 1, "0 agree, 1 differ, 0 not compared",
       "DIFFER: the solver reports a value, but activity 2 is not reached from the dummy start"},
      {"a missing record", 1, 2, ok1 + stats, 3, "1 agree, 0 differ, 1 not compared", "not compared: no record"},
      {"a record cut short", 1, 2, ok1 + "\n    2     1    32.0", 3, "1 agree, 0 differ, 1 not compared", "cannot be read"},
      {"a difference beats what was not checked", 1, 2, "\n    1     1    31.00      0.0000", 1, "0 agree, 1 differ, 1 not compared", ""},
      {"an empty result file", 1, 2, "", 3, "0 agree, 0 differ, 2 not compared", ""},
      {"a binary result file", 1, 2, binary, 3, "0 agree, 0 differ, 2 not compared", ""},
      {"no result file", 1, 2, "-", 3, "0 agree, 0 differ, 2 not compared", "the result file cannot be read"},
      {"a range without instances", 3, 2, stats, 0, "0 agree, 0 differ, 0 not compared", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(d / "output.txt");
    if (c.output != "-") scratch::put(d / "output.txt", c.output);
    scratch::result r = scratch::run(d.path(), VERIFY_EXE,
                                     "--first " + std::to_string(c.first) + " --last " + std::to_string(c.last) +
                                         " --pctneg 50 --dlextra 3 --rate 0.0");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("\n") + c.closing + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // what keeps every value unchecked is said once, on the error stream
  struct { std::string output; const char* says; } files[] = {
      {"-", "output.txt: no such file; no solver value can be checked"},
      {"", "output.txt holds no instance records; no solver value can be checked"},
      {binary, "output.txt holds no instance records"},
  };
  for (auto& f : files) {
    std::filesystem::remove(d / "output.txt");
    if (f.output != "-") scratch::put(d / "output.txt", f.output);
    scratch::result r = scratch::run(d.path(), VERIFY_EXE, "--first 1 --last 2 --pctneg 50 --dlextra 3 --rate 0");
    EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
  }
}

// Neither a named pipe without a writer nor the largest instance number keeps it waiting.
TEST_F(cli, EndsOnPipesAndAtTheLargestInt) {
  std::filesystem::remove(d / "D1.gpr");
  ASSERT_EQ(mkfifo((d / "D1.gpr").c_str(), 0600), 0);
  scratch::put(d / "output.txt", "\n    1    invalid instance: D1.gpr is not a regular file");
  scratch::result r = scratch::run(d.path(), VERIFY_EXE, "--first 1 --last 1 --pctneg 50 --dlextra 3 --rate 0", "", 20);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("agree: both refuse the file: D1.gpr: not a regular file but a named pipe"), std::string::npos) << r.out;

  std::filesystem::remove(d / "output.txt");
  ASSERT_EQ(mkfifo((d / "output.txt").c_str(), 0600), 0);
  r = scratch::run(d.path(), VERIFY_EXE, "--first 2 --last 2 --pctneg 50 --dlextra 3 --rate 0", "", 20);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("output.txt: not a regular file but a named pipe"), std::string::npos) << r.err;

  std::filesystem::remove(d / "output.txt");
  scratch::put(d / "output.txt", "\n2147483647    problem not found");
  r = scratch::run(d.path(), VERIFY_EXE, "--first 2147483647 --last 2147483647 --pctneg 50 --dlextra 3 --rate 0", "", 20);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2147483647            -              -            -"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n1 agree, 0 differ, 0 not compared\n"), std::string::npos) << r.out;
  r = scratch::run(d.path(), VERIFY_EXE, "--first 2147483646 --last 2147483647 --pctneg 50 --dlextra 3 --rate 0", "", 20);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("\n1 agree, 0 differ, 1 not compared\n"), std::string::npos) << r.out;
}

TEST_F(cli, AValueForAnInstanceWithoutScheduleDiffers) {
  scratch::put(d / "D1.gpr", "3 0\n0 1  2 1 2 0\n5 1  3 1 3 0\n0 0\n");  // needs dlextra >= 5
  scratch::put(d / "output.txt", "\n    1     1   -12.34      0.0000");
  scratch::result r = scratch::run(d.path(), VERIFY_EXE, "--first 1 --last 1 --pctneg 50 --dlextra 3 --rate 0.01");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the solver reports a value, but there is no feasible schedule"), std::string::npos) << r.out;
  // a record without a value for it is what the instance deserves
  scratch::put(d / "output.txt", "\n    1    no feasible schedule: deadline 3 is below the longest path 5");
  r = scratch::run(d.path(), VERIFY_EXE, "--first 1 --last 1 --pctneg 50 --dlextra 3 --rate 0.01");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("agree: no feasible schedule: the deadline 3 is below the earliest start 5 of the dummy end"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 agree, 0 differ, 0 not compared"), std::string::npos) << r.out;
}

TEST_F(cli, StartsFileAndUsageErrors) {
  scratch::put(d / "output.txt", "\n    1     1    32.00      0.0000");
  scratch::result r = scratch::run(d.path(), VERIFY_EXE, "--answers answers.txt --last 1 --starts starts.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scratch::slurp(d / "starts.txt"), "1 32.000000 0 0 1 2 3 4\n");


  struct { const char* args; const char* says; } cases[] = {
      {"", "give the five answers"},
      {"--first 1 --last 2 --pctneg 3 --dlextra 4", "give the five answers"},
      {"--answers nothere.txt", "cannot read nothere.txt"},
      {"--rate x --answers answers.txt", "not a valid value"},
      {"--max-activities 0 --answers answers.txt", "--max-activities 0: not a valid value"},
      {"--max-activities 32769 --answers answers.txt", "--max-activities 32769: not a valid value"},
      {"--max-activities 2e3 --answers answers.txt", "--max-activities 2e3: not a valid value"},
      {"--bogus 1", "unknown option"},
      {"a b", "more than one directory"},
  };
  for (auto& c : cases) {
    r = scratch::run(d.path(), VERIFY_EXE, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  scratch::put(d / "short.txt", "1 2 3");
  r = scratch::run(d.path(), VERIFY_EXE, "--answers short.txt");
  EXPECT_EQ(r.status, 2);
  r = scratch::run(d.path(), VERIFY_EXE, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char* s : {"--answers", "--first", "--rate", "--output", "--tolerance", "(0.005)", "--starts", "--quiet", "(.)",
                        "--max-activities", "(1000)"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace
