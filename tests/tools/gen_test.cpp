// maxnpv-gen: the instances it writes mean what its parameters say, read back by the
// verifier's reader, and impossible parameters are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/sha256.h"
#include "gen/gen.h"
#include "support/publicshape.h"
#include "scratch.h"
#include "verify/verify.h"

namespace {

// Writes the instance as D.gpr in d and reads that file back, so a test sees the text as the
// verifier does and not the generator's own structures. why gets the reader's message and is empty
// on success; callers check it before they use the returned problem. Each call uses the same file
// name, so within one directory only the latest instance is kept.
verify::problem readback(const scratch::dir& d, const gen::instance& inst, const gen::params& p, std::string& why) {
  scratch::put(d / "D.gpr", gen::gprtext(inst, p));
  verify::problem prob;
  why = verify::readgpr((d / "D.gpr").string(), prob);
  return prob;
}

// Activities reached from the dummy start along arcs, or (backward) reaching the dummy end.
std::vector<char> reach(const verify::problem& prob, const std::vector<verify::arc>& arcs, bool backward) {
  std::vector<char> seen(prob.n, 0);
  std::vector<int> stack{backward ? prob.n - 1 : 0};
  while (!stack.empty()) {
    int x = stack.back();
    stack.pop_back();
    // Marking happens when an activity is popped, not when it is pushed, so one with several arcs
    // into it can be on the stack more than once. This test drops the repeats and also ends the
    // walk when the arcs form a cycle.
    if (seen[x]) continue;
    seen[x] = 1;
    for (const verify::arc& a : arcs) {
      if (a.from == prob.n - 1 && a.to == 0) continue;  // not the deadline arc
      if (!backward && a.from == x) stack.push_back(a.to);
      if (backward && a.to == x) stack.push_back(a.from);
    }
  }
  return seen;
}

// A parameter set with a readable name; the tests put the name into their failure trace so that a
// failing set can be told from the others.
struct style {
  const char* name;
  gen::params p;
};

// Each set after the first starts again from p = base, so a setting made for one does not carry
// over into the next. A new set needs the same reset before its own changes.
std::vector<style> styles() {
  std::vector<style> s;
  gen::params base;
  s.push_back({"defaults", base});
  gen::params p = base;
  // The range counts real activities only. The two dummies come on top, so 1..6 gives problems
  // with n from 3 to 8.
  p.acts = {1, 6};
  p.maxshare = 1.0;
  s.push_back({"tiny, every pair with a maximal lag", p});
  p = base;
  p.acts = {50, 120};
  p.os = 0.4;
  p.res = 4;
  s.push_back({"order strength 0.4, four resources", p});
  p = base;
  p.acts = {30, 60};
  p.succ = 6;
  p.maxshare = 0.6;
  p.maxasmin = 0.0;
  s.push_back({"dense, maximal lags as relation type 2", p});
  p = base;
  p.acts = {30, 60};
  p.maxshare = 0.6;
  p.maxasmin = 1.0;
  p.res = 0;
  s.push_back({"maximal lags as negative minimal relations, no resources", p});
  p = base;
  p.acts = {20, 40};
  p.lag = {-10, -1};
  p.dur = {0, 0};
  s.push_back({"negative lags only, zero durations", p});
  p = base;
  p.acts = {200, 300};
  p.succ = 1.2;
  s.push_back({"large and sparse", p});
  p = base;
  p.acts = {60, 140};
  publicshape(p, {3, 6});
  s.push_back({"the public sets' shape", p});
  p = base;
  p.acts = {1, 9};
  p.comps = {1, 3};
  p.arcs = 4;
  s.push_back({"tiny, in components", p});
  return s;
}

// The distances the reader finds along listed arcs are exactly those the generator meant,
// every activity lies between the dummies, and the earliest schedule is feasible.
TEST(Generator, InstancesMeanWhatTheyIntend) {
  // Takes twelve instances of each style through generation, writing, reading, settemporal and
  // solve. The ASSERT checks guard what later lines rely on, such as a readable problem or a full
  // start vector, and end the whole test; the EXPECT checks let it go on to the next instance.
  scratch::dir d;
  for (const style& st : styles()) {
    for (int k = 1; k <= 12; ++k) {
      SCOPED_TRACE(std::string(st.name) + ", instance " + std::to_string(k));
      gen::instance inst = gen::generate(st.p, k);
      ASSERT_EQ(gen::overflow(inst), "");
      std::string why;
      verify::problem prob = readback(d, inst, st.p, why);
      ASSERT_EQ(why, "");
      int n = prob.n;
      ASSERT_GE(n - 2, st.p.acts.lo);
      ASSERT_LE(n - 2, st.p.acts.hi);
      // The dummies are left out of this loop because they have duration 0 whatever range was
      // asked for; they are checked on their own below.
      for (int i = 1; i < n - 1; ++i) {
        EXPECT_GE(prob.dur[i], st.p.dur.lo);
        EXPECT_LE(prob.dur[i], st.p.dur.hi);
      }
      EXPECT_EQ(prob.dur[0], 0);
      EXPECT_EQ(prob.dur[n - 1], 0);

      // Comparing whole maps keyed by (from, to) catches a missing pair, an extra pair and a wrong
      // lag at once. Listed successors go into read without a test for nolag, so a listed pair
      // whose cell holds no relation shows up as a difference too.
      std::map<std::pair<int, int>, int> meant, read;
      for (const gen::arc& a : inst.arcs) meant[{a.from, a.to}] = a.lag;
      for (int i = 0; i < n; ++i)
        for (int j : prob.suc[i]) read[{i, j}] = prob.lag(i, j);
      EXPECT_EQ(read, meant);

      // Comes after the map comparison because settemporal may raise lags in prob; the comparison
      // has to see them as they were read.
      ASSERT_TRUE(verify::settemporal(prob, 0));
      // the dummy lags were already in place: raising them changed nothing
      for (const gen::arc& a : inst.arcs) EXPECT_EQ(prob.lag(a.from, a.to), a.lag);
      std::vector<verify::arc> arcs;
      ASSERT_EQ(verify::arcsof(prob, arcs), "");
      // Two walks are needed: an activity can be reached from the dummy start and still have no
      // path to the dummy end, or the other way round.
      std::vector<char> from = reach(prob, arcs, false), to = reach(prob, arcs, true);
      for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(from[i]) << "activity " << i + 1 << " is not reached from the dummy start";
        EXPECT_TRUE(to[i]) << "activity " << i + 1 << " does not reach the dummy end";
      }
      verify::optimum opt = verify::solve(prob, 0.0);
      EXPECT_EQ(opt.status, verify::outcome::optimal) << opt.note;
      // with dlextra 0 the earliest schedule is the only start of the dummy end
      ASSERT_EQ(opt.st.size(), std::size_t(n));
      EXPECT_EQ(opt.st[n - 1], prob.deadline);
      for (int s : opt.st) EXPECT_GE(s, 0);
    }
  }
}

// Generates anew for each comparison, so state carried from one call to the next would break the
// first check. The other two change one thing each, the seed or the instance number, and each
// change alone must alter the text.
TEST(Generator, SameSeedSameFilesOtherSeedOthers) {
  for (const style& st : styles()) {
    SCOPED_TRACE(st.name);
    gen::params other = st.p;
    other.seed = st.p.seed + 1;
    EXPECT_EQ(gen::gprtext(gen::generate(st.p, 3), st.p), gen::gprtext(gen::generate(st.p, 3), st.p));
    EXPECT_NE(gen::gprtext(gen::generate(st.p, 3), st.p), gen::gprtext(gen::generate(other, 3), other));
    EXPECT_NE(gen::gprtext(gen::generate(st.p, 3), st.p), gen::gprtext(gen::generate(st.p, 4), st.p));
  }
}

// Instance k is the same whichever range it was written in.
TEST(Generator, InstanceDoesNotDependOnTheRange) {
  scratch::dir d;
  // The first run reaches instance 4 after writing 1 to 3, the second starts with it. If random
  // draws ran on from one instance to the next, the two D4.gpr files would differ.
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, "--first 1 --last 5 --acts 5..40 --seed 9 all").status, 0);
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, "--first 4 --last 4 --acts 5..40 --seed 9 one").status, 0);
  EXPECT_EQ(scratch::slurp(d / "all/D4.gpr"), scratch::slurp(d / "one/D4.gpr"));
  // Two empty texts would compare equal above, so the file must also be shown to have content.
  EXPECT_FALSE(scratch::slurp(d / "one/D4.gpr").empty());
  EXPECT_FALSE(std::filesystem::exists(d / "one/D3.gpr"));
}

TEST(Generator, DensityParameters) {
  gen::params p;
  p.acts = {80, 80};
  p.succ = 3.5;
  // The pair count is the asked average times the real activities, dummies not counted: 3.5 * 80 =
  // 280. It is met exactly, not just on average.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(gen::generate(p, k).pairs.size(), std::size_t(280));
  for (double os : {0.0, 0.25, 0.6, 1.0}) {
    // p.succ is still 3.5 here, yet the order strength asked for has to be met, 0.0 included. The
    // lower bound allows for rounding only, so the target must be reached; the upper one leaves
    // 0.05 for overshoot, since one added pair can order further pairs through transitivity.
    p.os = os;
    for (int k = 1; k <= 3; ++k) {
      double got = gen::orderstrength(gen::generate(p, k));
      EXPECT_GE(got, os - 1e-12) << "order strength " << os;
      EXPECT_LE(got, os + 0.05) << "order strength " << os;
    }
  }
}

// Strong components of the arcs as the generator meant them: the component of each
// activity, by reachability both ways.
std::vector<int> strongcomponents(const gen::instance& inst) {
  int n = int(inst.acts.size());
  // reaches[i][j] says whether j can be reached from i, filled by one walk per activity. Each walk
  // scans the full arc list for every activity it visits, which is affordable only at the few
  // hundred activities used here.
  std::vector<std::vector<char>> reaches(n, std::vector<char>(n, 0));
  for (int i = 0; i < n; ++i) {
    std::vector<int> stack{i};
    while (!stack.empty()) {
      int x = stack.back();
      stack.pop_back();
      if (reaches[i][x]) continue;
      reaches[i][x] = 1;
      for (const gen::arc& a : inst.arcs)
        if (a.from == x) stack.push_back(a.to);
    }
  }
  std::vector<int> comp(n, -1);
  // Labels each component with its lowest member. If 2 and 5 reach each other, 2 is labelled first
  // with 2, and 5 then finds j = 2 and takes that label. The loop runs up to j = i, and every
  // activity reaches itself, so one on no cycle gets its own index and no -1 remains.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i && comp[i] < 0; ++j)
      if (reaches[i][j] && reaches[j][i]) comp[i] = comp[j] >= 0 ? comp[j] : j;
  return comp;
}

// The component shape: as many strong components as asked for (none through a dummy), the
// asked share of the activities in them, and about the asked arcs per activity, share of
// arcs inside components and share of those that run back with a negative lag.
TEST(Generator, ComponentShapeIsAsAsked) {
  gen::params p;
  p.acts = {150, 250};
  publicshape(p, {4, 7});
  // These four settings replace whatever publicshape put there, so they have to stay after the
  // call.
  p.arcs = 9;
  p.inside = 0.5;
  p.back = 0.6;
  p.compshare = 0.7;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("instance " + std::to_string(k));
    gen::instance inst = gen::generate(p, k);
    int n = int(inst.acts.size());
    std::vector<int> comp = strongcomponents(inst);
    std::map<int, int> size;
    for (int c : comp) size[c]++;
    // Only labels shared by two or more activities count as components; an activity alone under
    // its label is on no cycle with another.
    int components = 0, members = 0;
    for (auto [c, s] : size)
      if (s >= 2) components++, members += s;
    EXPECT_GE(components, p.comps.lo);
    EXPECT_LE(components, p.comps.hi);
    EXPECT_EQ(size[comp[0]], 1);
    EXPECT_EQ(size[comp[n - 1]], 1);
    // An exact count over the real activities: with n = 202 it is 0.7 * 200 = 140 members.
    EXPECT_EQ(members, int(std::lround(p.compshare * (n - 2))));
    // The counters are nested: backwards counts among inside, and inside among arcs, so each share
    // below has the next wider group as its base. Arcs from an activity to itself are skipped, as
    // they would otherwise pass for arcs inside a component.
    int arcs = 0, inside = 0, backwards = 0;
    for (const gen::arc& a : inst.arcs) {
      if (a.from == a.to) continue;
      arcs++;
      if (comp[a.from] != comp[a.to]) continue;
      inside++;
      backwards += a.lag < 0;
    }
    // Here the divisor is n with the dummies, and the tolerance is relative: 9 arcs per activity
    // may come out between 8.1 and 9.9. The two shares below have absolute tolerances, 0.45..0.55
    // and 0.5..0.7.
    EXPECT_NEAR(double(arcs) / n, p.arcs, 0.1 * p.arcs);
    EXPECT_NEAR(double(inside) / arcs, p.inside, 0.05);
    EXPECT_NEAR(double(backwards) / inside, p.back, 0.1);
  }
}

// Counts of the entries as written: relation type by kind.
std::map<std::pair<int, int>, int> entrykinds(const gen::instance& inst) {
  std::map<std::pair<int, int>, int> count;
  for (const gen::activity& a : inst.acts)
    for (const gen::entry& e : a.entries) ++count[{e.type, e.kind}];
  return count;
}

// Checks the mix from both sides: with mixed settings all eight pairs of type and kind must turn
// up over five instances, and with a setting at its extreme only the matching type or kind may.
TEST(Generator, RelationMix) {
  gen::params p;
  p.acts = {40, 40};
  p.maxshare = 0.5;
  p.maxasmin = 0.5;
  std::map<std::pair<int, int>, int> all;
  for (int k = 1; k <= 5; ++k)
    for (auto [key, c] : entrykinds(gen::generate(p, k))) all[key] += c;
  for (int type = 1; type <= 2; ++type)
    for (int kind = 1; kind <= 4; ++kind) {
      // Indexing the map yields 0 for a combination that never occurred, so a missing one fails
      // the check below instead of being passed over.
      int seen = all[{type, kind}];
      EXPECT_GT(seen, 0) << "type " << type << " kind " << kind;
    }

  // Each case leaves a single kind with a positive weight. The 5 and the 2 show that weights need
  // not add up to 1 or be 1 themselves.
  struct { int kinds[4]; int only; } cases[] = {{{1, 0, 0, 0}, 1}, {{0, 5, 0, 0}, 2}, {{0, 0, 1, 0}, 3}, {{0, 0, 0, 2}, 4}};
  for (auto& c : cases) {
    std::copy(c.kinds, c.kinds + 4, p.kinds);
    for (auto [key, count] : entrykinds(gen::generate(p, 1))) EXPECT_EQ(key.second, c.only);
  }
  // Starts from fresh defaults; otherwise the weights of the last case, kind 4 only, would stay in
  // force for the checks that follow.
  p = gen::params{};
  p.maxshare = 0.0;
  for (int k = 1; k <= 5; ++k)
    for (auto [key, count] : entrykinds(gen::generate(p, k))) EXPECT_EQ(key.first, 1);
  // type 2 everywhere: every precedence pair carries one
  p.maxshare = 1.0;
  p.maxasmin = 0.0;
  for (int k = 1; k <= 5; ++k) {
    gen::instance inst = gen::generate(p, k);
    EXPECT_EQ(std::size_t(entrykinds(inst)[{2, 1}] + entrykinds(inst)[{2, 2}] + entrykinds(inst)[{2, 3}] + entrykinds(inst)[{2, 4}]),
              inst.pairs.size());
  }
}

TEST(Generator, ResourcesAreWrittenWithinAvailabilities) {
  gen::params p;
  p.res = 3;
  p.avail = {4, 6};
  // Requirements may be drawn up to 9 while no availability exceeds 6, so the check per activity
  // fails if a drawn requirement is written without regard to the availability.
  p.req = {0, 9};
  gen::instance inst = gen::generate(p, 2);
  ASSERT_EQ(inst.avail.size(), 3u);
  for (int a : inst.avail) {
    EXPECT_GE(a, 4);
    EXPECT_LE(a, 6);
  }
  for (const gen::activity& act : inst.acts) {
    ASSERT_EQ(act.req.size(), 3u);
    for (int q = 0; q < 3; ++q) EXPECT_LE(act.req[q], inst.avail[q]);
  }
  std::string text = gen::gprtext(inst, p);
  // The first line of the file begins with the activity count, dummies included, and the number of
  // resources.
  EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(inst.acts.size()) + " 3");
}

// The smallest and the largest instance the solver accepts.
TEST(Generator, SizeLimits) {
  scratch::dir d;
  // A single activity has no other real activity to precede, so an average of 0 successors is the
  // only one possible.
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, "--first 1 --last 1 --acts 1 --succ 0 small").status, 0);
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, "--first 1 --last 1 --acts 998 --succ 1.5 large").status, 0);
  verify::problem small, large;
  ASSERT_EQ(verify::readgpr((d / "small/D1.gpr").string(), small), "");
  ASSERT_EQ(verify::readgpr((d / "large/D1.gpr").string(), large), "");
  EXPECT_EQ(small.n, 3);
  EXPECT_EQ(large.n, 1000);
  // Above 1000 the solver reads a file only with --max-activities, and the reader follows it.
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, "--first 1 --last 1 --acts 32766 --succ 1.5 largest").status, 0);
  verify::problem largest;
  // The same file is read twice: the reader's default limit must refuse it, and the raised limit
  // must accept it, with 32766 + 2 = 32768 activities.
  EXPECT_EQ(verify::readgpr((d / "largest/D1.gpr").string(), largest), "more than 1000 activities");
  ASSERT_EQ(verify::readgpr((d / "largest/D1.gpr").string(), largest, verify::mostactivities), "");
  EXPECT_EQ(largest.n, 32768);
  // Above 1000 activities the project may be longer than 50000 time units.
  ASSERT_EQ(scratch::run(d.path(), GEN_EXE, "--first 1 --last 1 --acts 999 --dur 0..100 long").status, 0);
}

// Files as the generator wrote them before it took more than 998 activities (sha256sum
// of the files of the commit before): the same seed and options still give the same bytes.
TEST(Generator, SameFilesAsBeforeTheLargerLimit) {
  struct { const char* args; const char* file; const char* digest; } cases[] = {
      {"--first 1 --last 3 --acts 998 --succ 3 --max-share 0.3 --seed 11", "D1.gpr",
       "b436c8639f587f777e6d32e7a690e0db35746eb61252a0608a6c50e51a92fe7f"},
      {"--first 1 --last 3 --acts 998 --succ 3 --max-share 0.3 --seed 11", "D3.gpr",
       "37f07479890ee85d115e660324fc09df127b4cae1f47c581ba017f2a42af54dd"},
      {"--first 4 --last 5 --acts 5..300 --os 0.4 --seed 7", "D5.gpr",
       "66a601cd5969330a5dfbd783930992d42d7439e4b30d7b7626dcd7e0ccf27920"},
      {"--first 1 --last 2 --acts 900..998 --comps 18..26 --dur 1..10 --lag -2..2 --kinds 0,0,1,0 --seed 5", "D2.gpr",
       "49a7742ba2decf1d59f4fee1513dff87650ff83ccf1d4682468a8d7840430d2f"},
      {"--first 1 --last 1 --acts 400 --fault cycle --fault loosemax --succ 10 --seed 3", "D1.gpr",
       "0b2569eb91ad33931e4e6c8de6327cfc303aade0b24bbe66ea53c9b345769008"},
      // a high order strength, where random pairs rarely fall open and one is picked among all open pairs
      {"--first 1 --last 1 --acts 60 --os 0.9 --seed 9", "D1.gpr",
       "893aa9671823424565d64bea258c6ec8f7e277f82f1dd66e7e9f249e0e735d08"},
  };
  for (auto& c : cases) {
    scratch::dir d;
    // The trailing word is the output directory. Digests cover the whole text of a file, so a
    // change in the order of random draws or in the layout makes a case fail.
    ASSERT_EQ(scratch::run(d.path(), GEN_EXE, std::string(c.args) + " set").status, 0) << c.args;
    EXPECT_EQ(sha256::oftext(scratch::slurp(d / "set" / c.file)), c.digest) << c.args << ": " << c.file;
  }
}

// Each case pairs a command line with a fragment its error message must contain. Some limits
// follow from the other options: 5 activities allow 5 * 4 / 2 = 10 pairs, hence at most 2
// successors on average.
TEST(Generator, RefusesImpossibleParameters) {
  struct { const char* args; const char* says; } cases[] = {
      {"--acts 0", "1..32766"},
      {"--acts 32767", "1..32766"},
      {"--acts 3..32767", "with the two dummies an instance has 3..32768"},
      {"--acts 10..5", "lower end is above"},
      {"--acts 5 --succ 3", "at most 2 successors"},
      {"--succ -1", "0 or more"},
      {"--os 1.5", "order strength"},
      {"--max-share 1.2", "0..1"},
      {"--max-as-min -0.5", "0..1"},
      {"--kinds 0,0,0,0", "positive weight"},
      {"--kinds 1,2,3", "not a valid value"},
      {"--kinds 1,-1,1,1", "0 or more"},
      {"--dur -1..5", "0..10000"},
      {"--lag 5..-5", "lower end is above"},
      {"--acts 998 --dur 0..100", "below 50000"},
      {"--acts 32766 --dur 0..10000 --lag 0..10000", "below 500000000"},
      {"--res 101", "0..100"},
      {"--first 5 --last 2", "above --last"},
      {"--first -1", "0..9999999"},
      {"--fault bogus", "unknown fault"},
      {"--seed -3", "not a valid value"},
      {"--acts ten", "not a valid value"},
      {"--whatever 1", "unknown option"},
      {"--acts", "needs a value"},
      {"a b", "more than one directory"},
      {"--comps 0..3", "1..16383"},
      {"--comps 3 --inside 1.5", "0..1"},
      {"--comps 3 --arcs 0.5", "1..100"},
      {"--comps 3 --fault deadend", "not made in the component shape"},
      {"--last 1 --acts 998 --succ 450", "at most 1000 per record"},
  };
  scratch::dir d;
  for (auto& c : cases) {
    scratch::result r = scratch::run(d.path(), GEN_EXE, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << " said: " << r.err;
  }
  // All cases ran in this one directory, so finding it empty shows that a refusal comes before any
  // output is created, even where a directory was named.
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

TEST(Generator, HelpShowsEveryParameterWithItsDefault) {
  scratch::dir d;
  scratch::result r = scratch::run(d.path(), GEN_EXE, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char* s : {"--first", "--last", "--acts", "--succ", "--os", "--max-share", "--max-as-min", "--kinds", "--dur",
                        "--lag", "--slack", "--res", "--avail", "--req", "--seed", "--fault", "(0..10)", "(-10..15)",
                        "(1,1,1,1)", "(0.2)", "--comps", "--comp-share", "--arcs", "--inside", "--back", "(0.86)", "(0.59)", "cycle", "unreached", "deadend", "loosemax", "badsucc", "truncated"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

// Each fault shows in the instance as the verifier reads it, and only that fault.
TEST(Generator, FaultsShowAsAsked) {
  scratch::dir d;
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("instance " + std::to_string(k));
    gen::params p;
    p.acts = {5, 30};
    std::string why;

    // Faults are assigned, not added, so each section below tests one fault alone although p is
    // reused. The cyclic file still reads without error; the fault appears only when settemporal
    // fails to settle the starts.
    p.faults = gen::fault_cycle;
    verify::problem prob = readback(d, gen::generate(p, k), p, why);
    ASSERT_EQ(why, "");
    EXPECT_FALSE(verify::settemporal(prob, 10));  // the earliest starts would rise without end
    gen::params shaped = p;
    shaped.comps = {1, 4};
    prob = readback(d, gen::generate(shaped, k), shaped, why);
    ASSERT_EQ(why, "");
    EXPECT_FALSE(verify::settemporal(prob, 10)) << "in the component shape";

    for (unsigned f : {gen::fault_unreached, gen::fault_deadend}) {
      p.faults = f;
      gen::instance inst = gen::generate(p, k);
      prob = readback(d, inst, p, why);
      ASSERT_EQ(why, "");
      ASSERT_TRUE(verify::settemporal(prob, 10));
      std::vector<verify::arc> arcs;
      ASSERT_EQ(verify::arcsof(prob, arcs), "");
      // The walk direction follows the fault: an unreached activity is missed going forward from
      // the dummy start, a dead end going backward from the dummy end. The generator records which
      // activity it spoiled, and the loop below demands that it is the only one missed.
      std::vector<char> seen = reach(prob, arcs, f == gen::fault_deadend);
      int odd = f == gen::fault_unreached ? inst.unreached : inst.deadend;
      ASSERT_GT(odd, 0);
      for (int i = 0; i < prob.n; ++i) EXPECT_EQ(bool(seen[i]), i != odd) << "activity " << i + 1;
      verify::optimum opt = verify::solve(prob, 0.01);
      EXPECT_EQ(opt.status, verify::outcome::unlinked);
    }

    p.faults = gen::fault_loosemax;
    gen::instance inst = gen::generate(p, k);
    prob = readback(d, inst, p, why);
    ASSERT_EQ(why, "");
    // A type 2 entry of i naming e.succ normally makes the reader list i among the successors of
    // e.succ, as the lag runs back. The loose one is not listed there, and exactly one such entry
    // is expected. The instance must still solve to an optimum.
    int loose = 0;
    for (int i = 0; i < prob.n; ++i)
      for (const gen::entry& e : inst.acts[i].entries)
        if (e.type == 2 && std::count(prob.suc[e.succ].begin(), prob.suc[e.succ].end(), i) == 0) ++loose;
    EXPECT_EQ(loose, 1);
    ASSERT_TRUE(verify::settemporal(prob, 0));
    EXPECT_EQ(verify::solve(prob, 0.01).status, verify::outcome::optimal);

    p.faults = gen::fault_badsucc;
    // The returned problem is dropped here and in the truncated case, because the read is meant to
    // fail and only its message matters.
    readback(d, gen::generate(p, k), p, why);
    EXPECT_NE(why.find("outside 1.."), std::string::npos) << why;

    p.faults = gen::fault_truncated;
    readback(d, gen::generate(p, k), p, why);
    EXPECT_NE(why.find("the file ends before"), std::string::npos) << why;
  }
}

}  // namespace
