// maxnpv-verify --certificates: schedules and trees as the solver writes them are proved,
// bounded or refuted. Certificates here are made by hand or from the earliest and latest
// schedules with the trees of the arcs that fix them, computed in this file; the bound is
// held against values worked out by hand and against the verifier's programme.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>

#include "gen/gen.h"
#include "scratch.h"
#include "verify/certificate.h"
#include "verify/rounding.h"
#include "verify/verify.h"

namespace fs = std::filesystem;

namespace {

// One instance's certificate, 0-based, as the solver would write it.
struct written {
  int instance = 1;
  std::string direction = "forward";
  std::vector<long long> st;
  std::vector<int> parent;        // -1 for the root
  std::vector<std::string> arc;   // root, in, out, deadline
  long long deadline = 0;
  double value = 0.0;
  int passes = 1;
};

std::string schedulescsv(const std::vector<written>& all) {
  std::string s = "instance,activity,start,parent,arc\n";
  for (const written& w : all)
    for (std::size_t v = 0; v < w.st.size(); ++v)
      s += std::to_string(w.instance) + "," + std::to_string(v + 1) + "," + std::to_string(w.st[v]) + "," +
           (w.parent[v] < 0 ? "" : std::to_string(w.parent[v] + 1)) + "," + w.arc[v] + "\n";
  return s;
}

std::string instancescsv(const std::vector<written>& all) {
  std::string s = "instance,direction,root,deadline,value,passes,cpu_ns,repeats,cpu_ns_median\n";
  char value[40];
  for (const written& w : all) {
    std::snprintf(value, sizeof value, "%.17g", w.value);
    int root = w.direction == "forward" ? 1 : int(w.st.size());
    s += std::to_string(w.instance) + "," + w.direction + "," + std::to_string(root) + "," + std::to_string(w.deadline) + "," + value +
         "," + std::to_string(w.passes) + ",1200,1,1200\n";
  }
  return s;
}

std::string outputtxt(const std::vector<written>& all) {
  std::string s;
  char line[80];
  for (const written& w : all) {
    std::snprintf(line, sizeof line, "\n%5d %5d %8.2f %11.4f", w.instance, w.passes, w.value, 0.0);
    s += line;
  }
  return s + "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";
}

void putall(const scratch::dir& d, const std::vector<written>& all) {
  scratch::put(d / "schedules.csv", schedulescsv(all));
  scratch::put(d / "instances.csv", instancescsv(all));
  scratch::put(d / "output.txt", outputtxt(all));
}

verify::problem prepare(const std::string& text, int pctneg, int dlextra) {
  scratch::dir d;
  scratch::put(d / "D.gpr", text);
  verify::problem p;
  EXPECT_EQ(verify::readgpr((d / "D.gpr").string(), p), "");
  verify::drawcashflows(p, pctneg);
  EXPECT_TRUE(verify::settemporal(p, dlextra));
  return p;
}

// The arcs that bind: the deadline arc left out.
std::vector<verify::arc> realarcs(const verify::problem& p) {
  std::vector<verify::arc> arcs;
  EXPECT_EQ(verify::arcsof(p, arcs), "");
  arcs.pop_back();
  std::erase_if(arcs, [](const verify::arc& a) { return a.lag == verify::nolag; });
  return arcs;
}

// The earliest schedule, each activity hung on the arc that last raised it (forward), or
// the latest under the deadline, each hung on the arc that last lowered it (backward).
written extreme(const verify::problem& p, double rate, bool latest, int instance = 1) {
  int n = p.n;
  std::vector<verify::arc> arcs = realarcs(p);
  const long long none = latest ? (1LL << 60) : -(1LL << 60);
  written w;
  w.instance = instance;
  w.direction = latest ? "backward" : "forward";
  w.st.assign(n, none);
  w.parent.assign(n, -1);
  w.arc.assign(n, latest ? "out" : "in");
  int root = latest ? n - 1 : 0;
  w.st[root] = latest ? p.deadline : 0;
  w.arc[root] = "root";
  for (bool changed = true; changed;) {
    changed = false;
    for (const verify::arc& a : arcs) {
      if (!latest && w.st[a.from] != none && w.st[a.from] + a.lag > w.st[a.to] && a.to != root)
        w.st[a.to] = w.st[a.from] + a.lag, w.parent[a.to] = a.from, changed = true;
      if (latest && w.st[a.to] != none && w.st[a.to] - a.lag < w.st[a.from] && a.from != root)
        w.st[a.from] = w.st[a.to] - a.lag, w.parent[a.from] = a.to, changed = true;
    }
  }
  w.deadline = p.deadline;
  std::vector<int> st(w.st.begin(), w.st.end());
  w.value = verify::npvof(p, st, rate);
  return w;
}

struct checked {
  verify::proof proof;
  std::string files;  // why the files could not be read, if they could not
};

// Reads the certificate files in d and checks instance k of problem p against the record
// of output.txt, in process.
checked checkin(const scratch::dir& d, const verify::problem& p, double rate, int k = 1, double tolerance = 0.005) {
  checked c;
  std::map<int, verify::certificate> certs;
  c.files = verify::readcertificates((d / "schedules.csv").string(), (d / "instances.csv").string(), certs);
  std::map<int, verify::record> records;
  EXPECT_EQ(verify::readoutput((d / "output.txt").string(), records), "");
  if (!c.files.empty()) return c;
  EXPECT_TRUE(records.count(k)) << k;
  c.proof = verify::check(p, rate, certs[k], records[k], tolerance);
  return c;
}

verify::proof checkone(const verify::problem& p, double rate, const written& w, double tolerance = 0.005) {
  scratch::dir d;
  putall(d, {w});
  checked c = checkin(d, p, rate, w.instance, tolerance);
  EXPECT_EQ(c.files, "");
  return c.proof;
}

TEST(Csv, RecordsAsRfc4180ReadsThem) {
  struct { const char* text; std::vector<std::vector<std::string>> fields; std::vector<long long> lines; } cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},                  // no line end at the end
      {"a,b\n\n1,2\n\n", {{"a", "b"}, {"1", "2"}}, {1, 3}},            // blank lines are no records
      {"a,b\n1,\n,\n", {{"a", "b"}, {"1", ""}, {"", ""}}, {1, 2, 3}},  // empty fields
      {"\"a\",\"b,c\"\n\"say \"\"x\"\"\",2\n", {{"a", "b,c"}, {"say \"x\"", "2"}}, {1, 2}},
      {"\"two\nlines\",1\n2,3\n", {{"two\nlines", "1"}, {"2", "3"}}, {1, 3}},
      {"", {}, {}},
  };
  for (auto& c : cases) {
    std::vector<verify::csvrecord> got;
    ASSERT_EQ(verify::readcsv(c.text, got), "") << c.text;
    ASSERT_EQ(got.size(), c.fields.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].fields, c.fields[i]) << c.text;
      EXPECT_EQ(got[i].line, c.lines[i]) << c.text;
    }
  }
  struct { const char* text; const char* says; } bad[] = {
      {"a,b\n1,\"2\n", "line 2: a quoted field is not closed"},
      {"a,b\n1,\"2\"x\n", "line 2: text after the closing quote of a field"},
      {"a,b\n1,2\"\n", "line 2: a quote inside a field that does not begin with one"},
  };
  for (auto& b : bad) {
    std::vector<verify::csvrecord> got;
    EXPECT_EQ(verify::readcsv(b.text, got), b.says) << b.text;
  }
}

// Worked by hand: cash flows 0, -239, 356, 0 (pctneg 50); activity 2 (duration 2) may start
// at most 3 after activity 3 (duration 1); both follow the dummy start; rate 0.1, deadline 12.
// The optimum starts 3 at 0 and 2 at 3: -239*e^-0.5 + 356*e^-0.1 = 177.1612931...
const char* handmade = "4 0\n0 2  2 1 1 0  3 1 1 0\n2 2  4 1 3 0  3 1 1 -3\n1 1  4 1 3 0\n0 0\n";
const double handoptimum = -239 * std::exp(-0.5) + 356 * std::exp(-0.1);

written handtree(bool backward) {
  written w;
  w.direction = backward ? "backward" : "forward";
  w.deadline = 12;
  // 3 hangs on the dummy start, 2 on 3 by its maximal lag; forward the dummy end hangs on
  // 2 (finish-to-start), backward the dummy start hangs on the dummy end by the deadline arc.
  w.st = {0, 3, 0, backward ? 12 : 5};
  w.parent = {backward ? 3 : -1, 2, 0, backward ? -1 : 1};
  w.arc = {backward ? "deadline" : "root", "out", "in", backward ? "root" : "in"};
  w.value = handoptimum;
  w.passes = 3;
  return w;
}

TEST(Certificate, HandCheckedOptimumInBothDirections) {
  verify::problem p = prepare(handmade, 50, 10);
  ASSERT_EQ(p.deadline, 12);
  ASSERT_EQ(p.cf, (std::vector<int>{0, -239, 356, 0}));
  for (bool backward : {false, true}) {
    verify::proof r = checkone(p, 0.1, handtree(backward));
    EXPECT_EQ(r.what, verify::proof::proved) << r.text;
    EXPECT_EQ(r.text, "proved optimal as printed");
    EXPECT_NEAR(double(r.bound), handoptimum, 1e-12);
    EXPECT_GE(r.bound, handoptimum - 1e-13);
    EXPECT_LT(r.gap, 1e-12);
  }
  verify::optimum lp = verify::solve(p, 0.1);
  ASSERT_EQ(lp.status, verify::outcome::optimal);
  EXPECT_NEAR(lp.npv, handoptimum, 1e-12);
}

// The earliest schedule hangs activity 2 on the dummy start by an arc away from the root,
// with the value -239*e^-0.2 below it: detached, it raises the tree's bound by exactly that.
// The latest schedule hangs activity 3 (356*e^-1.2 at start 11) on the dummy end by an arc
// towards the root: detached, it may start as early as 0, so it raises the tree's bound to
// 356*e^-0.1. Both bounds lie above the optimum. Both schedules lie below it by more than
// the tolerance, so the ascent from them reaches the optimum, and the verdict gives it
// beside the printed value.
TEST(Certificate, DetachedSubtreesBoundTheGapAsWorkedByHand) {
  verify::problem p = prepare(handmade, 50, 10);
  written early = extreme(p, 0.1, false), late = extreme(p, 0.1, true);
  ASSERT_EQ(early.st, (std::vector<long long>{0, 0, 0, 2}));
  ASSERT_EQ(late.st, (std::vector<long long>{10, 10, 11, 12}));
  struct { const char* what; written w; double value, gap; const char* printed; const char* names; } cases[] = {
      {"earliest", early, -239 * std::exp(-0.2) + 356 * std::exp(-0.1), 239 * std::exp(-0.2), "126.45", "2 (in from 1)"},
      {"latest", late, -239 * std::exp(-1.2) + 356 * std::exp(-1.2), 356 * (std::exp(-0.1) - std::exp(-1.2)), "35.24",
       "3 (out to 4)"},
  };
  char optimum[32];
  std::snprintf(optimum, sizeof optimum, "%.6f", handoptimum);
  for (auto& c : cases) {
    verify::proof r = checkone(p, 0.1, c.w);
    EXPECT_EQ(r.what, verify::proof::below) << c.what << ": " << r.text;
    EXPECT_NEAR(r.value, c.value, 1e-12) << c.what;
    EXPECT_NEAR(double(r.treebound - r.value), c.gap, 1e-11) << c.what;
    EXPECT_GE(r.treebound, handoptimum) << c.what;
    EXPECT_NEAR(double(r.optimum), handoptimum, 1e-12) << c.what;
    EXPECT_GE(r.bound, handoptimum) << c.what;
    EXPECT_NEAR(double(r.bound), handoptimum, 1e-12) << c.what;
    EXPECT_NEAR(double(r.gap), handoptimum - c.value, 1e-11) << c.what;
    EXPECT_EQ(r.text, std::string("feasible, but the optimum is ") + optimum + ", where output.txt prints " + c.printed +
                          "; detached the tree arcs of " + c.names);
  }
}

// The bound of the optimum's trees is taken only after the schedule and each tree are
// checked in integers: whatever the search for them gives, a schedule that misses an arc or
// moves the dummy start, or a tree that is not one of tight arcs spanning from the dummy
// start, bounds nothing. Here the hand-checked optimum, its tree, and each broken in turn.
TEST(Certificate, TheOptimumsTreesAreCheckedBeforeTheyBound) {
  verify::problem p = prepare(handmade, 50, 10);
  std::vector<verify::arc> arcs;
  ASSERT_EQ(verify::arcsof(p, arcs), "");
  std::erase_if(arcs, [](const verify::arc& a) { return a.lag == verify::nolag; });
  auto index = [&](int from, int to) {
    for (std::size_t i = 0; i < arcs.size(); ++i)
      if (arcs[i].from == from && arcs[i].to == to) return int(i);
    ADD_FAILURE() << "no arc " << from << " -> " << to;
    return -1;
  };
  // 2 hangs on the dummy start, 1 on 2 by its maximal lag, the dummy end on 1
  const std::vector<long long> optimal = {0, 3, 0, 5};
  const std::vector<int> tree = {-1, index(1, 2), index(0, 2), index(1, 3)};
  struct {
    const char* what;
    std::vector<long long> st;
    std::vector<std::vector<int>> trees;
    const char* fault;
  } cases[] = {
      {"the optimum", optimal, {tree}, ""},
      {"a start too early", {0, 3, 0, 4}, {tree}, "the schedule misses the arc from 2 to 4"},
      {"the dummy start moved", {1, 4, 1, 6}, {tree}, "the schedule does not start the dummy start at 0"},
      {"a tree arc not tight", {0, 3, 0, 6}, {tree}, "the tree arc of activity 4 is not a tight arc at it"},
      {"an arc away from the activity", optimal, {{-1, index(1, 2), index(0, 2), index(0, 2)}},
       "the tree arc of activity 4 is not a tight arc at it"},
      {"a cycle", optimal, {{-1, index(1, 2), index(1, 2), index(1, 3)}}, "a tree does not span"},
      {"an activity without a parent", optimal, {{-1, index(1, 2), -1, index(1, 3)}}, "a tree misses activity 3"},
      {"a good tree, then a broken one", optimal, {tree, {-1, index(1, 2), index(1, 2), index(1, 3)}}, "a tree does not span"},
  };
  for (auto& c : cases) {
    long double lo = 0.0L, bound = 0.0L;
    std::string fault = verify::boundtrees(p, 0.1, arcs, c.st, c.trees, lo, bound);
    EXPECT_EQ(fault, c.fault) << c.what;
    if (!fault.empty()) continue;
    EXPECT_NEAR(double(lo), handoptimum, 1e-12) << c.what;
    EXPECT_GE(bound, handoptimum) << c.what;
    EXPECT_NEAR(double(bound), handoptimum, 1e-12) << c.what;
  }
}

// Every edit of a proved certificate that breaks the proof is refuted and named.
TEST(Certificate, TamperedCertificatesAreRefuted) {
  verify::problem p = prepare(handmade, 50, 10);
  written one = handtree(false), two = handtree(true);
  two.instance = 2;
  using edit = std::function<void(std::string& schedules, std::string& instances, std::string& output)>;
  auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  struct { const char* what; int instance; edit change; const char* says; } cases[] = {
      {"a start moved later", 1, [&](auto& s, auto&, auto&) { replace(s, "1,2,3,3,out", "1,2,4,3,out"); },
       "the arc from 2 to 4 with lag 2 is not met: 4 starts at 5, 2 at 4"},
      {"a start moved earlier", 1, [&](auto& s, auto&, auto&) { replace(s, "1,2,3,3,out", "1,2,2,3,out"); },
       "the tree arc 2 (out to 3) with lag -3 is not tight: 3 starts at 0, 2 at 2"},
      {"a start moved earlier below a minimal lag", 1, [&](auto& s, auto&, auto&) { replace(s, "1,3,0,1,in", "1,3,-1,1,in"); },
       "the arc from 1 to 3 with lag 0 is not met: 3 starts at -1, 1 at 0"},
      {"the root moved", 1, [&](auto& s, auto&, auto&) { replace(s, "1,1,0,,root", "1,1,1,,root"); },
       "the dummy start of a forward search starts at 1, not 0"},
      {"the backward root moved", 2, [&](auto& s, auto&, auto&) { replace(s, "2,4,12,,root", "2,4,11,,root"); },
       "the dummy end of a backward search starts at 11, not at the deadline 12"},
      {"a tree arc swapped for a non-tight one", 1, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in", "1,4,5,3,in"); },
       "the tree arc 4 (in from 3) with lag 1 is not tight: 4 starts at 5, 3 at 0"},
      {"a tree with a cycle", 1, [&](auto& s, auto&, auto&) { replace(s, "1,3,0,1,in", "1,3,0,2,in"); },
       "the tree arcs of activities 2, 3 form a cycle"},
      {"a tree arc that is no arc", 1, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in", "1,4,5,1,in"); },
       "schedules.csv line 5: the tree arc 4 (in from 1) is no arc of the network"},
      {"a tree arc the wrong way round", 1, [&](auto& s, auto&, auto&) { replace(s, "1,3,0,1,in", "1,3,0,1,out"); },
       "the tree arc 3 (out to 1) is no arc of the network"},
      {"the deadline arc between others", 1, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in", "1,4,5,2,deadline"); },
       "the deadline arc joins the dummy end to the dummy start, not 2 and 4"},
      {"an activity missing", 1, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in\n", ""); },
       "activity 4 has no row in schedules.csv"},
      {"an activity twice", 1, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in\n", "1,4,5,2,in\n1,4,5,2,in\n"); },
       "schedules.csv line 6: a second row for activity 4 (the first on line 5)"},
      {"an activity outside the instance", 1, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in\n", "1,4,5,2,in\n1,5,5,2,in\n"); },
       "schedules.csv line 6: activity 5 is outside 1..4"},
      {"a wrong instance number, the row lost", 1, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in", "2,4,5,2,in"); },
       "activity 4 has no row in schedules.csv"},
      {"a wrong instance number, the row gained", 2, [&](auto& s, auto&, auto&) { replace(s, "1,4,5,2,in", "2,4,5,2,in"); },
       "a second row for activity 4"},
      {"a wrong instance number in instances.csv", 1, [&](auto&, auto& i, auto&) { replace(i, "\n1,forward", "\n2,forward"); },
       "instances.csv has no row for the instance"},
      {"a wrong instance number in instances.csv, gained", 2, [&](auto&, auto& i, auto&) { replace(i, "\n1,forward", "\n2,forward"); },
       "a second row for instance 2"},
      {"a start that is not an integer", 1, [&](auto& s, auto&, auto&) { replace(s, "1,2,3,3,out", "1,2,3.0,3,out"); },
       "schedules.csv line 3: the start '3.0' of activity 2 is not an integer"},
      {"a parent that is no activity", 1, [&](auto& s, auto&, auto&) { replace(s, "1,2,3,3,out", "1,2,3,9,out"); },
       "the parent 9 is outside 1..4"},
      {"a root with a parent", 1, [&](auto& s, auto&, auto&) { replace(s, "1,1,0,,root", "1,1,0,4,root"); },
       "the root 1 has a tree arc"},
      {"a second root", 1, [&](auto& s, auto&, auto&) { replace(s, "1,3,0,1,in", "1,3,0,,root"); },
       "activity 3 is called the root, but the root is 1"},
      {"an unknown arc", 1, [&](auto& s, auto&, auto&) { replace(s, "1,3,0,1,in", "1,3,0,1,up"); },
       "the arc 'up' is none of root, in, out, deadline"},
      {"a value in output.txt edited", 1, [&](auto&, auto&, auto& o) { replace(o, "177.16", "177.15"); },
       "output.txt prints 177.15, but the certificate's value 177.16129314948219 prints 177.16"},
      {"a value in instances.csv edited", 1, [&](auto&, auto& i, auto&) { replace(i, "177.16129314948219", "177.1612931"); },
       "instances.csv line 2: the value 177.1612931 is not the schedule's, which is 177.161293149482"},
      {"passes edited", 1, [&](auto&, auto&, auto& o) { replace(o, "    1     3", "    1     4"); },
       "instances.csv line 2: 3 passes, where output.txt has 4"},
      {"a wrong deadline", 1, [&](auto&, auto& i, auto&) { replace(i, "1,forward,1,12", "1,forward,1,13"); },
       "the deadline is 12, not 13"},
      {"a wrong root", 1, [&](auto&, auto& i, auto&) { replace(i, "1,forward,1,12", "1,forward,4,12"); },
       "the root of a forward search is activity 1, not 4"},
      {"a wrong direction", 1, [&](auto&, auto& i, auto&) { replace(i, "1,forward,1,12", "1,backward,1,12"); },
       "the root of a backward search is activity 4, not 1"},
      {"a column missing", 1, [&](auto& s, auto&, auto&) { replace(s, "instance,activity,start,parent,arc", "instance,activity,start,arc"); },
       "schedules.csv: the header has no column 'parent'"},
      {"a start below -2^50", 1, [&](auto& s, auto&, auto&) { replace(s, "1,2,3,3,out", "1,2,-1125899906842625,3,out"); },
       "schedules.csv line 3: the start -1125899906842625 of activity 2 is beyond +-2^50"},
      {"a root row with the parent 0", 1, [&](auto& s, auto&, auto&) { replace(s, "1,1,0,,root", "1,1,0,0,root"); },
       "schedules.csv line 2: the parent 0 is no activity"},
      {"negative passes", 1, [&](auto&, auto& i, auto&) { replace(i, "177.16129314948219,3,", "177.16129314948219,-3,"); },
       "instances.csv line 2: the passes '-3' are not a count"},
      {"a row with an extra field", 1, [&](auto& s, auto&, auto&) { replace(s, "1,2,3,3,out", "1,2,3,3,out,"); },
       "schedules.csv line 3: 6 fields where the header has 5"},
      {"a header naming start twice", 1,
       [&](auto& s, auto&, auto&) { replace(s, "instance,activity,start,parent,arc", "instance,activity,start,parent,arc,start"); },
       "schedules.csv: the header names the column 'start' twice"},
      {"an empty schedules.csv", 1, [&](auto& s, auto&, auto&) { s.clear(); }, "schedules.csv is empty: it has no header"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch::dir d;
    std::string s = schedulescsv({one, two}), i = instancescsv({one, two}), o = outputtxt({one, two});
    c.change(s, i, o);
    scratch::put(d / "schedules.csv", s);
    scratch::put(d / "instances.csv", i);
    scratch::put(d / "output.txt", o);
    checked r = checkin(d, p, 0.1, c.instance);
    std::string said = r.files.empty() ? r.proof.text : r.files;
    if (r.files.empty()) {
      EXPECT_EQ(r.proof.what, verify::proof::refuted) << said;
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  // untouched, both are proved
  scratch::dir d;
  putall(d, {one, two});
  for (int k : {1, 2}) EXPECT_EQ(checkin(d, p, 0.1, k).proof.what, verify::proof::proved) << k;
}

// The outward rounding every bound is built of: each result on its side of the exact
// one, by at least a step where the exact result is no long double, exact where it is.
TEST(Rounding, EveryResultOnItsSideOfTheExactOne) {
  const long double tiny = 0x1p-70L, huge = 0x1p16000L;
  struct { const char* what; long double got, exact; int side; } cases[] = {
      // side +1: above the exact value; -1: below it; 0: equal to it
      {"up(1)", verify::up(1.0L), 1.0L, +1},
      {"down(1)", verify::down(1.0L), 1.0L, -1},
      {"up(-1)", verify::up(-1.0L), -1.0L, +1},
      {"down(-1)", verify::down(-1.0L), -1.0L, -1},
      {"up(0)", verify::up(0.0L), 0.0L, +1},
      {"down(0)", verify::down(0.0L), 0.0L, -1},
      {"up of the smallest", verify::up(LDBL_TRUE_MIN), LDBL_TRUE_MIN, +1},
      {"up(2^16000)", verify::up(huge), huge, +1},
      {"down(2^16000)", verify::down(huge), huge, -1},
      {"up just below 2", verify::up(2.0L - 0x1p-63L), 2.0L - 0x1p-63L, +1},
      {"sumup(1, 1)", verify::sumup(1.0L, 1.0L), 2.0L, 0},
      {"sumdown(0.5, 0.25)", verify::sumdown(0.5L, 0.25L), 0.75L, 0},
      {"sumup(3, -3)", verify::sumup(3.0L, -3.0L), 0.0L, 0},
  };
  for (auto& c : cases) {
    if (c.side > 0) {
      EXPECT_GT(c.got, c.exact) << c.what;
    } else if (c.side < 0) {
      EXPECT_LT(c.got, c.exact) << c.what;
    } else {
      EXPECT_EQ(c.got, c.exact) << c.what;
    }
  }
  // 1 + 2^-70 and 1 - 2^-70 are no long doubles: the sums must step past 1 on their side,
  // and the next long double on the other side of 1 lies beyond the exact sum
  EXPECT_GT(verify::sumup(1.0L, tiny), 1.0L);
  EXPECT_GT(verify::sumup(tiny, 1.0L), 1.0L);
  EXPECT_LE(verify::sumdown(1.0L, tiny), 1.0L);
  EXPECT_LT(verify::sumdown(1.0L, -tiny), 1.0L);
  EXPECT_LT(verify::sumdown(-tiny, 1.0L), 1.0L);
  EXPECT_GE(verify::sumup(1.0L, -tiny), 1.0L);
  EXPECT_LT(verify::sumdown(-1.0L, -tiny), -1.0L);
}

// Certificates that an unsound check would prove, each with what the sound one says.
TEST(Certificate, UnsoundProofsAreNotMade) {
  // Activity 3 may start up to 5 after activity 2 (its maximal lag), both after the dummy
  // start; hung on that lag, 3 and the dummy end start 5 after the earliest: every arc is
  // met and every tree arc tight, but the dummy end starts after the deadline, 1. Its
  // cash flows are negative, so the later schedule would be worth more.
  verify::problem late = prepare("4 0\n0 2  2 1 1 0  3 1 1 0\n1 1  4 1 3 0\n1 2  4 1 3 0  2 1 1 -5\n0 0\n", 100, 0);
  ASSERT_EQ(late.deadline, 1);
  written afterdeadline;
  afterdeadline.st = {0, 0, 5, 6};
  afterdeadline.parent = {-1, 0, 1, 2};
  afterdeadline.arc = {"root", "in", "out", "in"};
  afterdeadline.deadline = 1;
  afterdeadline.value = verify::npvof(late, {0, 0, 5, 6}, 0.1);

  verify::problem hand = prepare(handmade, 50, 10);
  written raised = handtree(false);
  raised.value += 1;  // in instances.csv and output.txt alike

  // Activities 2 (cash flow +100) and 3 (-100) finish together; 3 hangs on 2 by an arc
  // towards the root, 2 on the dummy start by one away from it. The subtree of 2 is worth
  // exactly 0, but its interval straddles 0: its sign is uncertain, so it is detached.
  verify::problem pair = prepare("4 0\n0 1  2 1 1 0\n1 2  3 1 1 0  4 1 3 0\n1 2  2 1 1 0  4 1 3 0\n0 0\n", 50, 0);
  pair.cf = {0, 100, -100, 0};
  written together;
  together.st = {0, 0, 0, 1};
  together.parent = {-1, 0, 1, 1};
  together.arc = {"root", "in", "out", "in"};
  together.deadline = pair.deadline;
  together.value = verify::npvof(pair, {0, 0, 0, 1}, 0.1);
  ASSERT_EQ(together.value, 0.0);

  struct { const char* what; const verify::problem& p; written w; double tolerance; verify::proof::kind verdict; const char* says; }
      cases[] = {
          {"the dummy end after the deadline", late, afterdeadline, 0.005, verify::proof::refuted,
           "the deadline arc from 4 to 1 with lag -1 is not met: 1 starts at 0, 4 at 6"},
          {"a value raised by 1 where both files print it", hand, raised, 0.005, verify::proof::refuted,
           "the value 178.16129314948219 is not the schedule's"},
          // the optimum 177.1612931... lies 0.0013 above the printed 177.16
          {"a printed value below the bound by more than the tolerance", hand, handtree(false), 0.0005, verify::proof::below,
           "feasible, but the optimum is 177.161293, where output.txt prints 177.16"},
          {"a subtree of +c and -c", pair, together, 0.0, verify::proof::wide, "; detached the tree arcs of 2 (in from 1)"},
      };
  for (auto& c : cases) {
    verify::proof r = checkone(c.p, 0.1, c.w, c.tolerance);
    EXPECT_EQ(r.what, c.verdict) << c.what << ": " << r.text;
    EXPECT_NE(r.text.find(c.says), std::string::npos) << c.what << ": " << r.text;
  }
}

// A file cut short anywhere: the instances whose rows all came before the cut are still
// proved (an interrupted run keeps what it finished), every other one is refuted.
TEST(Certificate, FilesCutShortRefuteWhatTheyLose) {
  gen::params g;
  g.acts = {3, 6};
  g.maxshare = 0.4;
  g.seed = 78;
  std::vector<verify::problem> ps;
  std::vector<written> all;
  for (int k = 1; k <= 3; ++k) {
    ps.push_back(prepare(gen::gprtext(gen::generate(g, k), g), 0, 10));
    all.push_back(extreme(ps.back(), 0.05, false, k));
  }
  const std::string s = schedulescsv(all), i = instancescsv(all), o = outputtxt(all);
  // the byte offset at which each instance's rows end
  auto ends = [](const std::string& text, int instances) {
    std::vector<std::size_t> end(instances + 1, 0);
    std::size_t at = text.find('\n') + 1;
    while (at < text.size()) {
      std::size_t eol = text.find('\n', at);
      end[std::stoi(text.substr(at))] = eol;  // the line end itself may go
      at = eol + 1;
    }
    return end;
  };
  std::vector<std::size_t> sends = ends(s, 3), iends = ends(i, 3);
  int cuts = 0;
  for (bool schedules : {true, false}) {
    const std::string& whole = schedules ? s : i;
    std::vector<std::size_t> lineends;
    for (std::size_t at = 0; at < whole.size(); ++at)
      if (whole[at] == '\n') lineends.push_back(at + 1);
    // schedules.csv at every byte; instances.csv at every line, since its last columns
    // are not read and a cut inside the last one leaves the line as good as it was
    std::vector<std::size_t> at;
    if (schedules)
      for (std::size_t b = 0; b < whole.size(); ++b) at.push_back(b);
    else
      at.insert(at.begin(), lineends.begin(), lineends.end() - 1), at.insert(at.begin(), 0);
    for (std::size_t cut : at) {
      scratch::dir d;
      scratch::put(d / "schedules.csv", schedules ? s.substr(0, cut) : s);
      scratch::put(d / "instances.csv", schedules ? i : i.substr(0, cut));
      scratch::put(d / "output.txt", o);
      for (int k = 1; k <= 3; ++k) {
        checked r = checkin(d, ps[k - 1], 0.05, k);
        bool kept = cut >= (schedules ? sends : iends)[k];
        SCOPED_TRACE((schedules ? "schedules.csv cut at byte " : "instances.csv cut at byte ") + std::to_string(cut) +
                     ", instance " + std::to_string(k));
        if (kept) {
          EXPECT_EQ(r.files, "");
          EXPECT_EQ(r.proof.what, verify::proof::proved) << r.proof.text;
        } else if (r.files.empty()) {
          EXPECT_EQ(r.proof.what, verify::proof::refuted) << r.proof.text;
          EXPECT_TRUE(std::regex_search(r.proof.text, std::regex("no row|no rows|fields where the header has|is none of|not an integer")))
              << r.proof.text;
        } else {
          EXPECT_TRUE(std::regex_search(r.files, std::regex("is empty|has no column"))) << r.files;
        }
        ++cuts;
      }
    }
  }
  EXPECT_GT(cuts, 300);
}

// Network styles like those the agreement tests take in turn.
std::vector<gen::params> styles() {
  std::vector<gen::params> all;
  gen::params g;
  all.push_back(g);
  g.maxshare = 0.5;
  all.push_back(g);
  g = {};
  g.os = 0.3;
  g.maxshare = 0.3;
  all.push_back(g);
  g = {};
  g.succ = 1;
  g.maxshare = 0.6;
  g.maxasmin = 0.8;
  g.slack = {0, 3};
  all.push_back(g);
  g = {};
  g.lag = {0, 10};
  g.dur = {1, 10};
  g.maxshare = 0.4;
  all.push_back(g);
  g = {};
  g.kinds[0] = 0, g.kinds[1] = 1, g.kinds[2] = 0, g.kinds[3] = 3;
  g.maxshare = 0.5;
  g.slack = {0, 2};
  all.push_back(g);
  return all;
}

// With every cash flow positive the earliest schedule is optimal and its tree proves it;
// with every one negative the latest. Families of every style, 3 to 1000 activities,
// rates 0 to 1, dlextra 0 to 200; the bound agrees with the programme's optimum where
// the programme is run (up to 300 activities).
TEST(Certificate, ExtremeSchedulesAreProvedOnGeneratedFamilies) {
  struct { gen::range acts; int count; } sizes[] = {{{1, 8}, 12}, {{10, 100}, 8}, {{200, 298}, 3}, {{498, 498}, 1}, {{998, 998}, 1}};
  const double rates[] = {0.0, 0.01, 0.1, 0.5, 1.0};
  const int dlextras[] = {0, 10, 200};
  int proved = 0, compared = 0, instances = 0;
  std::vector<gen::params> all = styles();
  for (std::size_t s = 0; s < all.size(); ++s)
    for (auto& size : sizes)
      for (int k = 1; k <= size.count; ++k) {
        gen::params g = all[s];
        g.acts = size.acts;
        g.seed = 500 + s;
        std::string text = gen::gprtext(gen::generate(g, k), g);
        int pick = int(s) * 7 + k;
        double rate = rates[pick % 5];
        int dlextra = dlextras[(pick / 5) % 3];
        for (int pctneg : {0, 100}) {
          SCOPED_TRACE("style " + std::to_string(s) + ", acts " + std::to_string(size.acts.lo) + ".." + std::to_string(size.acts.hi) +
                       ", instance " + std::to_string(k) + ", pctneg " + std::to_string(pctneg) + ", dlextra " + std::to_string(dlextra) +
                       ", rate " + std::to_string(rate));
          verify::problem p = prepare(text, pctneg, dlextra);
          written w = extreme(p, rate, pctneg == 100, k);
          verify::proof r = checkone(p, rate, w);
          ++instances;
          EXPECT_EQ(r.what, verify::proof::proved) << r.text;
          proved += r.what == verify::proof::proved;
          if (p.n <= 300) {
            verify::optimum lp = verify::solve(p, rate);
            ASSERT_EQ(lp.status, verify::outcome::optimal) << lp.note;
            EXPECT_GE(double(r.bound), lp.npv - 1e-9 * std::max(1.0, std::fabs(lp.npv)));
            EXPECT_LT(double(r.bound), lp.npv + 0.005);
            ++compared;
          }
        }
      }
  EXPECT_EQ(proved, instances);
  EXPECT_EQ(compared, 276);
}

// Mixed cash flows: the earliest schedule (forward) and the latest (backward) are seldom
// optimal. Their trees still give a bound on the optimum, never below it; the ascent from
// them reaches the optimum, so the verdict is a proof where the optimum prints as the
// schedule's value does, and where it lies above that beyond the tolerance, a verdict that
// gives it, never a proof. The bound and the optimum reached agree with the programme's.
TEST(Certificate, NonOptimalSchedulesGetAGapAtLeastTheTrueOne) {
  std::vector<gen::params> all = styles();
  const double rates[] = {0.01, 0.05, 0.2, 1.0};
  int below = 0, instances = 0;
  for (std::size_t s = 0; s < all.size(); ++s)
    for (int k = 1; k <= 20; ++k) {
      gen::params g = all[s];
      g.acts = {3, 120};
      g.seed = 900 + s;
      std::string text = gen::gprtext(gen::generate(g, k), g);
      double rate = rates[k % 4];
      int dlextra = k % 3 == 0 ? 200 : 10;
      for (int pctneg : {30, 50, 70}) {
        SCOPED_TRACE("style " + std::to_string(s) + ", instance " + std::to_string(k) + ", pctneg " + std::to_string(pctneg) +
                     ", rate " + std::to_string(rate) + ", dlextra " + std::to_string(dlextra));
        verify::problem p = prepare(text, pctneg, dlextra);
        written w = extreme(p, rate, pctneg > 50, k);
        verify::proof r = checkone(p, rate, w);
        verify::optimum lp = verify::solve(p, rate);
        ASSERT_EQ(lp.status, verify::outcome::optimal) << lp.note;
        ASSERT_NE(r.what, verify::proof::refuted) << r.text;
        ++instances;
        double slack = 1e-9 * std::max(1.0, std::fabs(lp.npv));
        EXPECT_GE(double(r.bound), lp.npv - slack) << r.text;
        EXPECT_GE(double(r.treebound), lp.npv - slack) << r.text;
        EXPECT_GE(double(r.gap), lp.npv - w.value - slack) << r.text;
        char printed[40];
        std::snprintf(printed, sizeof printed, "%.2f", w.value);
        double above = lp.npv - (std::atof(printed) + 0.005);
        if (above > slack) {
          EXPECT_EQ(r.what, verify::proof::below) << r.text;
          EXPECT_NEAR(double(r.optimum), lp.npv, slack) << r.text;
          below += r.what == verify::proof::below;
        } else if (above < -slack) {
          EXPECT_EQ(r.what, verify::proof::proved) << r.text;
          EXPECT_LT(double(r.bound), std::atof(printed) + 0.005) << r.text;
        }
      }
    }
  EXPECT_EQ(instances, 360);
  EXPECT_GT(below, 150);  // the test means something only when most schedules are not optimal
}

// The optimum's ascent by the dual's flow held against the closures of ascent.cpp, the plain
// form, and the programme, from the earliest and the latest schedules of generated networks.
// With the closures' last word the value reached is the optimum and its trees bound it within
// rounding. The flow alone may stop short where present values are lost in its rounding or
// beyond a double's range (from the latest schedules at rate 1 over a window of 200): its
// trees' bound still holds, and where it meets the value reached, that value is the optimum,
// which is what the checker takes from it.
TEST(Certificate, TheFlowsAscentReachesTheClosuresOptimum) {
  std::vector<gen::params> all = styles();
  const double rates[] = {0.01, 0.05, 0.2, 1.0};
  int compared = 0;
  for (std::size_t s = 0; s < all.size(); ++s)
    for (int k = 1; k <= 30; ++k) {
      gen::params g = all[s];
      g.acts = {3, 150};
      g.seed = 1900 + s;
      std::string text = gen::gprtext(gen::generate(g, k), g);
      double rate = rates[k % 4];
      int dlextra = k % 3 == 0 ? 200 : 10;
      int pctneg = 20 + 15 * (k % 5);
      SCOPED_TRACE("style " + std::to_string(s) + ", instance " + std::to_string(k) + ", pctneg " + std::to_string(pctneg));
      verify::problem p = prepare(text, pctneg, dlextra);
      std::vector<verify::arc> arcs;
      ASSERT_EQ(verify::arcsof(p, arcs), "");
      std::erase_if(arcs, [](const verify::arc& a) { return a.lag == verify::nolag; });
      verify::optimum lp = verify::solve(p, rate);
      ASSERT_EQ(lp.status, verify::outcome::optimal) << lp.note;
      double slack = 1e-9 * std::max(1.0, std::fabs(lp.npv));
      for (bool latest : {false, true}) {
        written w = extreme(p, rate, latest, k);
        std::vector<int> plain(w.st.begin(), w.st.end());
        plain[0] = 0;
        ASSERT_EQ(verify::ascend(p, arcs, rate, plain, 10000), "");
        for (bool exhaustive : {false, true}) {
          std::vector<long long> st = w.st;
          st[0] = 0;
          std::vector<std::vector<int>> trees;
          ASSERT_EQ(verify::closingtree(p, arcs, rate, st, exhaustive, trees), "");
          std::vector<int> reached(st.begin(), st.end());
          double value = verify::npvof(p, reached, rate);
          long double lo = 0.0L, bound = 0.0L;
          ASSERT_EQ(verify::boundtrees(p, rate, arcs, st, trees, lo, bound), "");
          EXPECT_GE(double(bound), lp.npv - slack);
          EXPECT_LT(value, lp.npv + slack);
          if (exhaustive || double(bound) < value + slack) {
            EXPECT_NEAR(value, verify::npvof(p, plain, rate), slack) << "from the latest: " << latest;
            EXPECT_NEAR(value, lp.npv, slack) << "from the latest: " << latest;
            EXPECT_LT(double(bound), lp.npv + slack) << "from the latest: " << latest;
          }
          ++compared;
        }
      }
    }
  EXPECT_EQ(compared, 6 * 30 * 4);
}

// Present values beyond a double's range: rate 1 over start times of hundreds and
// thousands, where a double's exp underflows (below e^-745) and a long double's too (below
// about e^-11400). The value in instances.csv is the double the solver's formula gives.
TEST(Certificate, PresentValuesThatUnderflowAreBoundedNotDropped) {
  // one activity of duration 0 whose start is fixed by a lag from the dummy start
  for (int lag : {700, 800, 20000}) {
    for (int pctneg : {0, 100}) {
      std::string text = "3 0\n0 1  2 1 1 " + std::to_string(lag) + "\n0 1  3 1 3 0\n0 0\n";
      verify::problem p = prepare(text, pctneg, 0);
      written w = extreme(p, 1.0, pctneg == 100);
      EXPECT_EQ(w.st[1], lag);
      verify::proof r = checkone(p, 1.0, w);
      EXPECT_EQ(r.what, verify::proof::proved) << lag << ": " << r.text;
      EXPECT_GE(r.bound, (pctneg ? -239 : 239) * std::exp((long double)-lag)) << lag;
      EXPECT_LT(r.bound, 1e-300L) << lag;
    }
  }
}

struct cli : ::testing::Test {
  scratch::dir d;
  verify::problem p;
  void SetUp() override {
    p = prepare(handmade, 50, 10);
    for (const char* name : {"D1.gpr", "D2.gpr", "D3.gpr"}) scratch::put(d / name, handmade);
  }
  scratch::result run(const std::string& args) {
    return scratch::run(d.path(), VERIFY_EXE, "--certificates --pctneg 50 --dlextra 10 --rate 0.1 " + args);
  }
};

TEST_F(cli, VerdictLinesClosingLineAndExitStatus) {
  written one = handtree(false), two = extreme(p, 0.1, false, 2), three = handtree(true);
  three.instance = 3;
  putall(d, {one, two, three});
  scratch::result r = run("--first 1 --last 3");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n     1       177\\.16     177\\.161293     [0-9.]+e-[0-9]+ +[0-9.]+  proved optimal as printed\n")))
      << r.out;
  // instance 2, the earliest schedule: its tree bounds the optimum by 322.12 only, the ascent
  // from it finds the optimum, 239*(e^-0.2 - e^-0.5) = 50.7 above it
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n     2       126\\.45     177\\.161293     5\\.07e\\+01 +[0-9.]+  feasible, but the "
                                                  "optimum is 177\\.161293, where output.txt prints 126\\.45; "
                                                  "detached the tree arcs of 2 \\(in from 1\\)\n")))
      << r.out;
  EXPECT_NE(r.out.find("\n2 proved, 1 with a gap, 0 refuted, 0 agree without a value, 0 not checked\n"), std::string::npos) << r.out;
  r = run("--first 1 --last 3 --quiet");
  EXPECT_EQ(r.out.find("proved optimal"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("feasible, but the optimum is"), std::string::npos) << r.out;
  // a wider tolerance takes the gap
  r = run("--first 1 --last 3 --tolerance 200");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("3 proved, 0 with a gap"), std::string::npos) << r.out;
  r = run("--first 1 --last 1");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // a range beyond the records leaves instances unchecked
  r = run("--first 1 --last 4");
  EXPECT_EQ(r.status, 1);
  r = run("--first 3 --last 4");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("not checked: no record in the result file"), std::string::npos) << r.out;
  // the files elsewhere
  fs::create_directory(d / "certs");
  fs::rename(d / "schedules.csv", d / "certs" / "s.csv");
  fs::rename(d / "instances.csv", d / "certs" / "i.csv");
  r = run("--first 1 --last 1 --schedules certs/s.csv --instances certs/i.csv");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = run("--first 1 --last 1");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("schedules.csv: no such file; no value can be proved (run the solver with --schedules)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("not checked: no certificate files"), std::string::npos) << r.out;
}

TEST_F(cli, RecordsWithoutAValue) {
  scratch::put(d / "D4.gpr", "3 0\n0 1 2 1 1 0\n4 2 3 1 3 0 1 1 1 -2\n0 0\n");  // a relation into the dummy start
  scratch::put(d / "D5.gpr", "3 0\n0 1  2 1 2 0\n15 1  3 1 3 0\n0 0\n");           // needs dlextra 15
  scratch::put(d / "D6.gpr", "4 0\n0 1  3 1 1 0\n2 1  4 1 3 0\n1 1  4 1 3 0\n0 0\n");  // activity 2 not reached
  scratch::put(d / "D8.gpr", "3 0\n0 1  2 1 2 0\n15 1  3 1 3 0\n0 0\n");  // D5 again
  // a chain from the dummy start through 6, 5, 4, 3, 2 to the dummy end, each arc listed
  // before the one it follows: the longest paths settle one arc a round
  scratch::put(d / "D9.gpr", "7 0\n0 1  6 1 3 0\n1 1  7 1 3 0\n1 1  2 1 3 0\n1 1  3 1 3 0\n1 1  4 1 3 0\n1 1  5 1 3 0\n0 0\n");
  written one = handtree(false);
  putall(d, {one});
  std::string output = outputtxt({one});
  output.insert(output.find("\n\n Average"), std::string("\n    2    no feasible schedule: made up") + "\n    3    invalid instance: made up" +
                                                 "\n    4    invalid instance: a relation into the dummy start" +
                                                 "\n    5    no feasible schedule: deadline" + "\n    6    invalid instance: not linked" +
                                                 "\n    7    time limit 2.5 s" + "\n    8    invalid instance: made up" +
                                                 "\n    9    no feasible schedule: made up");
  scratch::put(d / "output.txt", output);
  struct { int k; int status; const char* says; } cases[] = {
      {2, 1, "refuted: the solver reports 'no feasible schedule: made up', but schedules exist that meet every arc"},
      {3, 3, "not checked: the solver reports 'invalid instance: made up', and schedules exist"},
      {4, 0, "agree: both refuse the instance: D4.gpr: activity 2 (line 3): a relation of type 1, kind 1 into the dummy start"},
      {5, 0, "agree: no feasible schedule: the deadline 10 is below the earliest start 15 of the dummy end"},
      {6, 0, "agree: both refuse the instance: activity 2 is not reached from the dummy start through arcs with a real lag"},
      {7, 3, "not checked: the solver reports 'time limit 2.5 s': the search was stopped, so there is no value"},
      {8, 3, "not checked: the solver reports 'invalid instance: made up', and there is no feasible schedule: the deadline 10 is "
             "below the earliest start 15 of the dummy end"},
      {9, 1, "refuted: the solver reports 'no feasible schedule: made up', but schedules exist that meet every arc"},
  };
  for (auto& c : cases) {
    scratch::result r = run("--first " + std::to_string(c.k) + " --last " + std::to_string(c.k));
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // a certificate for an instance reported without a value
  written two = handtree(false);
  two.instance = 2;
  scratch::put(d / "schedules.csv", schedulescsv({one, two}));
  scratch::put(d / "instances.csv", instancescsv({one, two}));
  scratch::result r = run("--first 2 --last 2");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("refuted: the certificate files hold the instance, for which the solver reports 'no feasible schedule"), std::string::npos)
      << r.out;
  // its rows in schedules.csv alone
  scratch::put(d / "instances.csv", instancescsv({one}));
  r = run("--first 2 --last 2");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("refuted: the certificate files hold the instance, for which the solver reports 'no feasible schedule"), std::string::npos)
      << r.out;
  // a deadline equal to the earliest start of the dummy end leaves schedules
  r = scratch::run(d.path(), VERIFY_EXE, "--certificates --pctneg 50 --dlextra 15 --rate 0.1 --first 5 --last 5");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("refuted: the solver reports 'no feasible schedule: deadline', but schedules exist that meet every arc"),
            std::string::npos)
      << r.out;
}

TEST_F(cli, RateZeroProvesFeasibleSchedules) {
  // at rate 0 every schedule is worth -239 + 356 = 117
  written w = extreme(p, 0.0, false);
  putall(d, {w});
  scratch::result r = scratch::run(d.path(), VERIFY_EXE, "--certificates --first 1 --last 1 --pctneg 50 --dlextra 10 --rate 0");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("     1       117\\.00     117\\.000000     0\\.00e\\+00 .*  proved optimal as printed\n"))) << r.out;
  // but not one that misses an arc
  w.st[3] = 1;
  putall(d, {w});
  r = scratch::run(d.path(), VERIFY_EXE, "--certificates --first 1 --last 1 --pctneg 50 --dlextra 10 --rate 0");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("refuted: the arc from 2 to 4 with lag 2 is not met"), std::string::npos) << r.out;
}

TEST_F(cli, UsageAndHelp) {
  struct { const char* args; const char* says; } cases[] = {
      {"--first 1 --last 1 --pctneg 50 --dlextra 10 --rate 0.1 --schedules s.csv", "--schedules and --instances go with --certificates"},
      {"--certificates --first 1 --last 1 --pctneg 50 --dlextra 10 --rate 0.1 --starts x", "does not go with --certificates"},
      {"--certificates --first 1 --last 1", "give the five answers"},
  };
  for (auto& c : cases) {
    scratch::result r = scratch::run(d.path(), VERIFY_EXE, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  scratch::result r = scratch::run(d.path(), VERIFY_EXE, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char* s : {"--certificates", "--schedules FILE", "--instances FILE", "proved optimal as printed",
                        "feasible, but the optimum is X", "feasible, gap G", "refuted: ...", "CERTIFICATE.md"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace
