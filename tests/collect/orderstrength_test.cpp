// Order strength: hand-checked networks read from instance files, the closure held against
// a plain one on random graphs, and the generator's own figure read back from its files.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "collect/collect.h"
#include "common/orderstrength.h"
#include "gen/gen.h"
#include "scratch.h"

namespace {

// Comparable pairs by a search from every activity: the plain form of the closure.
double plainstrength(int n, const std::vector<std::pair<int, int>>& arcs) {
  if (n < 2) return 0.0;
  std::vector<std::vector<char>> reach(n, std::vector<char>(n, 0));
  for (int s = 0; s < n; ++s) {
    std::vector<int> stack{s};
    while (!stack.empty()) {
      int x = stack.back();
      stack.pop_back();
      for (auto [a, b] : arcs)
        if (a == x && !reach[s][b]) reach[s][b] = 1, stack.push_back(b);
    }
  }
  long long pairs = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) pairs += reach[i][j] || reach[j][i];
  return double(pairs) / (double(n) * (n - 1) / 2);
}

TEST(OrderStrength, ClosureAgreesWithAPlainSearch) {
  std::mt19937 draw(7);
  for (int t = 0; t < 3000; ++t) {
    int n = std::uniform_int_distribution<int>(0, 40)(draw);
    int m = n ? std::uniform_int_distribution<int>(0, 3 * n)(draw) : 0;
    bool acyclic = t % 2 == 0;  // half of them orders, the other half with cycles and loops
    std::vector<std::pair<int, int>> arcs;
    for (int k = 0; k < m; ++k) {
      int a = std::uniform_int_distribution<int>(0, n - 1)(draw), b = std::uniform_int_distribution<int>(0, n - 1)(draw);
      if (acyclic && a >= b) continue;
      arcs.push_back({a, b});
    }
    ASSERT_DOUBLE_EQ(order::strength(n, arcs), plainstrength(n, arcs)) << "trial " << t << ", n " << n;
  }
  // Networks above 64 activities, whose reach is carried in several words of 64.
  for (int t = 0; t < 60; ++t) {
    int n = std::uniform_int_distribution<int>(60, 300)(draw);
    int m = std::uniform_int_distribution<int>(0, 2 * n)(draw);
    std::vector<std::pair<int, int>> arcs;
    for (int k = 0; k < m; ++k) {
      int a = std::uniform_int_distribution<int>(0, n - 1)(draw), b = std::uniform_int_distribution<int>(0, n - 1)(draw);
      if (t % 2 == 0 && a >= b) continue;
      arcs.push_back({a, b});
    }
    ASSERT_DOUBLE_EQ(order::strength(n, arcs), plainstrength(n, arcs)) << "large trial " << t << ", n " << n;
  }
  // A chain of 1000 is deep: the component search must not recurse.
  std::vector<std::pair<int, int>> chain;
  for (int i = 0; i + 1 < 1000; ++i) chain.push_back({i, i + 1});
  EXPECT_DOUBLE_EQ(order::strength(1000, chain), 1.0);
  chain.push_back({999, 0});
  EXPECT_DOUBLE_EQ(order::strength(1000, chain), 1.0);
}

// Instance files of a few activities whose order strength is counted by hand. Records:
// duration, one resource requirement, the successor entries (successor, type, kind, value).
struct network {
  const char* name;
  const char* gpr;
  int activities, arcs;
  double os;
  const char* why;
};

const network networks[] = {
    {"chain", "6 1\n10\n0 0 1  2 1 1 0\n3 1 1  3 1 3 0\n2 1 1  4 1 3 0\n4 1 1  5 1 3 0\n1 1 1  6 1 3 0\n0 0 0\n", 4, 5,
     1.0, "every pair ordered"},
    {"antichain", "6 1\n10\n0 0 4  2 1 1 0  3 1 1 0  4 1 1 0  5 1 1 0\n3 1 1  6 1 3 0\n2 1 1  6 1 3 0\n4 1 1  6 1 3 0\n"
                  "1 1 1  6 1 3 0\n0 0 0\n",
     4, 8, 0.0, "the dummies relate every activity, but they do not count"},
    {"diamond", "6 1\n10\n0 0 1  2 1 1 0\n3 1 2  3 1 3 0  4 1 3 0\n2 1 1  5 1 3 0\n4 1 1  5 1 3 0\n1 1 1  6 1 3 0\n0 0 0\n",
     4, 6, 5.0 / 6, "all pairs but the two middle activities"},
    // 2 -> 3 -> 4 and 5 -> 4, with a maximal lag of 20 from 2 to 4 written as a negative
    // minimal relation in 4's record: it closes a cycle, and orders nothing (5 stays
    // unrelated to 2 and 3).
    {"cycle of a maximal lag, as a negative minimal relation",
     "6 1\n10\n0 0 2  2 1 1 0  5 1 1 0\n3 1 1  3 1 3 0\n2 1 1  4 1 3 0\n4 1 2  6 1 3 0  2 1 1 -20\n1 1 1  4 1 3 0\n"
     "0 0 0\n",
     4, 7, 4.0 / 6, "2-3, 2-4, 3-4, 5-4"},
    // The same lag as a maximal relation in 2's record, 4 naming 2 back by a weaker minimal one.
    {"cycle of a maximal lag, as relation type 2",
     "6 1\n10\n0 0 2  2 1 1 0  5 1 1 0\n3 1 2  3 1 3 0  4 2 1 20\n2 1 1  4 1 3 0\n4 1 2  6 1 3 0  2 1 1 -25\n"
     "1 1 1  4 1 3 0\n0 0 0\n",
     4, 8, 4.0 / 6, "2-3, 2-4, 3-4, 5-4"},
    // Read by kind: finish-to-start -3 after a duration of 4 is a distance of +1, an
    // ordinary arc that makes 2, 3, 4 a cycle, so 5 reaches 2 and 3 through it.
    {"back arc of positive distance", "6 1\n10\n0 0 2  2 1 1 0  5 1 1 0\n3 1 1  3 1 3 0\n2 1 1  4 1 3 0\n"
                                      "4 1 2  6 1 3 0  2 1 3 -3\n1 1 1  4 1 3 0\n0 0 0\n",
     4, 7, 1.0, "a cycle of order arcs relates 5 to all"},
    {"back arc of negative distance by kind", "6 1\n10\n0 0 2  2 1 1 0  5 1 1 0\n3 1 1  3 1 3 0\n2 1 1  4 1 3 0\n"
                                              "4 1 2  6 1 3 0  2 1 3 -5\n1 1 1  4 1 3 0\n0 0 0\n",
     4, 7, 4.0 / 6, "finish-to-start -5 after 4: distance -1, a maximal lag"},
    // A maximal relation of 5 towards 2 that 2's record does not name back sets no lag,
    // so it orders nothing, as the solver reads it.
    {"maximal relation without its reverse pair", "6 1\n10\n0 0 2  2 1 1 0  5 1 1 0\n3 1 1  3 1 3 0\n2 1 1  4 1 3 0\n"
                                                  "4 1 1  6 1 3 0\n1 1 2  4 1 3 0  2 2 1 30\n0 0 0\n",
     4, 7, 4.0 / 6, "the loose relation relates 5 to nobody"},
    // A window written as two minimal relations: start(3) >= start(2) - 8 and
    // start(2) >= start(3) + 2, so 3 comes first; with 2 -> 4, 3 reaches everything.
    {"window below zero", "5 1\n10\n0 0 2  2 1 1 0  3 1 1 0\n3 1 2  3 1 1 -8  4 1 3 0\n2 1 2  2 1 1 2  5 1 3 0\n"
                          "1 1 1  5 1 3 0\n0 0 0\n",
     3, 7, 1.0, "3-2, 3-4, 2-4"},
    {"window above zero", "5 1\n10\n0 0 2  2 1 1 0  3 1 1 0\n3 1 2  3 1 1 2  4 1 3 0\n2 1 2  2 1 1 -8  5 1 3 0\n"
                          "1 1 1  5 1 3 0\n0 0 0\n",
     3, 7, 2.0 / 3, "2-3, 2-4; 3 and 4 unrelated"},
    {"window centred on zero", "5 1\n10\n0 0 2  2 1 1 0  3 1 1 0\n3 1 2  3 1 1 -2  4 1 3 0\n2 1 2  2 1 1 -2  5 1 3 0\n"
                               "1 1 1  5 1 3 0\n0 0 0\n",
     3, 7, 1.0, "both ways: 3 reaches 4 through 2"},
    // A negative minimal lag between activities nothing else relates is order, as the
    // generator writes its pairs.
    {"lone negative minimal lag", "5 1\n10\n0 0 3  2 1 1 0  3 1 1 0  4 1 1 0\n3 1 2  3 1 1 -6  5 1 3 0\n"
                                  "2 1 1  5 1 3 0\n1 1 1  5 1 3 0\n0 0 0\n",
     3, 7, 1.0 / 3, "2-3 only"},
    {"other relation codes set no lag", "5 1\n10\n0 0 3  2 1 1 0  3 1 1 0  4 1 1 0\n3 1 2  3 3 1 4  4 1 5 0\n"
                                        "2 1 1  5 1 3 0\n1 1 1  5 1 3 0\n0 0 0\n",
     3, 5, 0.0, "type 3 and kind 5 are read past"},
};

TEST(OrderStrength, HandCheckedNetworks) {
  scratch::dir d;
  for (const network& n : networks) {
    SCOPED_TRACE(std::string(n.name) + ": " + n.why);
    scratch::put(d / "D1.gpr", n.gpr);
    collect::network got = collect::readnetwork(d / "D1.gpr");
    ASSERT_TRUE(got.read);
    EXPECT_EQ(got.activities, n.activities);
    EXPECT_EQ(got.arcs, n.arcs);
    EXPECT_NEAR(got.os, n.os, 1e-12);
  }
  // What is not an instance reads as nothing.
  for (const char* text : {"", "6 1\n10\n0 0 1  2 1 1 0\n", "3 0\n0 1  9 1 1 0\n0 0\n0 0\n", "x"}) {
    scratch::put(d / "D2.gpr", text);
    EXPECT_FALSE(collect::readnetwork(d / "D2.gpr").read) << text;
  }
  EXPECT_FALSE(collect::readnetwork(d / "D3.gpr").read);
  EXPECT_FALSE(collect::readnetwork(d.path()).read);  // a folder
}

// A lone negative lag closes a cycle only when its head reaches its tail, asked here of
// activities beyond the first 64; the network is counted by hand. Real activities 1..130
// (file numbers 2..131): a chain 70 -> .. -> 100, 100 -> 120, 110 -> 85, the lone lag
// 100 -> 70 [-50] (70 reaches 100: a maximal lag, no order; kept, 110 would reach 70..84
// too) and the lone lag 5 -> 3 [-4] between activities nothing else relates (order).
// Comparable: C(31, 2) = 465 in the chain, 31 with 120, 17 of 110, and 3-5: 514 of C(130, 2).
TEST(OrderStrength, LoneNegativeLagsBeyondTheFirstWord) {
  const int n = 130;
  std::map<int, std::vector<std::pair<int, int>>> out;  // real activity -> (real successor, value)
  for (int k = 70; k < 100; ++k) out[k].push_back({k + 1, 1});
  out[100].push_back({120, 1});
  out[110].push_back({85, 1});
  out[100].push_back({70, -50});
  out[5].push_back({3, -4});
  std::string text = std::to_string(n + 2) + " 0\n0 0\n";
  for (int k = 1; k <= n; ++k) {
    text += "0 " + std::to_string(out[k].size());
    for (auto [to, value] : out[k]) text += "  " + std::to_string(to + 1) + " 1 1 " + std::to_string(value);
    text += "\n";
  }
  text += "0 0\n";
  collect::network got = collect::readnetworktext(text);
  ASSERT_TRUE(got.read);
  EXPECT_EQ(got.activities, n);
  EXPECT_EQ(got.arcs, 34);
  EXPECT_DOUBLE_EQ(got.os, 514.0 / (130.0 * 129 / 2));
}

// Networks up to the most activities the solver takes are read, beyond it not.
TEST(OrderStrength, NetworksUpToTheLargestTheSolverTakes) {
  for (auto [total, read] : {std::pair{32768, true}, std::pair{32769, false}}) {
    // A chain through every real activity: order strength 1.
    std::string text = std::to_string(total) + " 0\n0 1  2 1 1 0\n";
    for (int k = 2; k < total; ++k) text += "1 1  " + std::to_string(k + 1) + " 1 3 0\n";
    text += "0 0\n";
    collect::network got = collect::readnetworktext(text);
    EXPECT_EQ(got.read, read) << total;
    if (read) {
      EXPECT_EQ(got.activities, total - 2);
      EXPECT_DOUBLE_EQ(got.os, 1.0);
    }
  }
}

std::vector<order::relation> relationsof(const gen::instance& inst, std::vector<int>& dur) {
  std::vector<order::relation> rel;
  dur.clear();
  for (int i = 0; i < int(inst.acts.size()); ++i) {
    dur.push_back(inst.acts[i].dur);
    for (const gen::entry& e : inst.acts[i].entries) rel.push_back({i, e.succ, e.type, e.kind, e.value});
  }
  return rel;
}

// With every maximal lag written as relation type 2, the file says which activity comes
// first, and the figure read from it is the generator's own, instance by instance.
TEST(OrderStrength, GeneratorsOwnFigureFromItsFiles) {
  struct style {
    double os, succ, maxshare;
    gen::range acts;
  } styles[] = {{0.05, 0, 0.3, {10, 200}}, {0.3, 0, 0.5, {5, 100}}, {0.7, 0, 1.0, {20, 120}},
                {-1, 1.5, 0.4, {3, 150}},  {-1, 4, 0.8, {30, 60}}};
  for (const style& s : styles) {
    gen::params p;
    p.os = s.os;
    if (s.os < 0) p.succ = s.succ;
    p.maxshare = s.maxshare;
    p.maxasmin = 0;
    p.acts = s.acts;
    p.lag = {-10, 15};
    for (int k = 1; k <= 60; ++k) {
      gen::instance inst = gen::generate(p, k);
      std::vector<int> dur;
      std::vector<order::relation> rel = relationsof(inst, dur);
      ASSERT_DOUBLE_EQ(order::strength(dur, rel), gen::orderstrength(inst)) << "os " << s.os << ", instance " << k;
    }
  }
}

// With the defaults a quarter of the maximal lags is written as a negative minimal
// relation, told from its pair's minimal lag by the window's middle: a set asked for an
// order strength reads back about it, a little higher.
TEST(OrderStrength, GeneratedSetReadsBackAboutItsTarget) {
  scratch::dir d;
  for (double os : {0.1, 0.3, 0.6}) {
    std::string dir = "os" + std::to_string(int(os * 10));
    scratch::result r = scratch::run(d.path(), GEN_EXE, "--first 1 --last 60 --acts 10..150 --seed 5 --os " +
                                                            std::to_string(os) + " " + dir);
    ASSERT_EQ(r.status, 0) << r.err;
    gen::params p;
    p.acts = {10, 150};
    p.seed = 5;
    p.os = os;
    double file = 0, own = 0;
    for (int k = 1; k <= 60; ++k) {
      collect::network net = collect::readnetwork(d / (dir + "/D" + std::to_string(k) + ".gpr"));
      ASSERT_TRUE(net.read);
      file += net.os / 60;
      own += gen::orderstrength(gen::generate(p, k)) / 60;
    }
    EXPECT_GE(own, os);
    EXPECT_NEAR(file, os, 0.03) << "order strength " << os;
    EXPECT_NEAR(file, own, 0.02) << "order strength " << os;
  }
}

}  // namespace
