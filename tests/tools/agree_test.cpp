// The solver against the verifier through real runs of the built executables: sets made by
// maxnpv-gen across the dialogue's parameters, and the public RCPSP/max sets imported by
// maxnpv-import, in both search directions.
#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

#include "pipeline.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

// Network styles, taken in turn so that every combination of answers meets several.
const char* styles[] = {
    "",
    "--max-share 0.5",
    "--os 0.3 --max-share 0.3",
    "--succ 1 --max-share 0.6 --max-as-min 0.8 --slack 0..3",
    "--lag 0..10 --dur 1..10 --max-share 0.4 --res 5",
    "--kinds 0,1,0,3 --max-share 0.5 --slack 0..2",
};

struct answers {
  int pctneg, dlextra;
  double rate;
};
void PrintTo(const answers& a, std::ostream* os) { *os << a.pctneg << " " << a.dlextra << " " << a.rate; }

std::string name(const ::testing::TestParamInfo<answers>& info) {
  char text[64];
  std::snprintf(text, sizeof text, "pctneg%d_dlextra%d_rate%g", info.param.pctneg, info.param.dlextra, info.param.rate);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = 'p';
  return s;
}

std::vector<answers> grid() {
  std::vector<answers> g;
  for (int pctneg : {0, 30, 50, 51, 80, 100})
    for (int dlextra : {0, 25})
      for (double rate : {0.0, 0.01, 0.05}) g.push_back({pctneg, dlextra, rate});
  return g;
}

class Generated : public ::testing::TestWithParam<answers> {};

// 36 combinations of 60 instances of 5 to 300 activities each: 2160 instances.
TEST_P(Generated, SolverAgreesWithVerifier) {
  const answers& a = GetParam();
  int style = (a.pctneg + a.dlextra + int(a.rate * 100)) % 6;
  scratch::dir d;
  std::string args = std::string("--first 1 --last 60 --acts 3..298 --seed ") + std::to_string(100 + a.pctneg * 7 + a.dlextra) +
                     " " + styles[style] + " set";
  scratch::result g = scratch::run(d.path(), GEN_EXE, args);
  ASSERT_EQ(g.status, 0) << args << "\n" << g.err;
  verdicts v = solveandverify(d / "set", 1, 60, a.pctneg, a.dlextra, a.rate);
  EXPECT_EQ(v.solver, 0);
  EXPECT_EQ(v.verifier, 0) << v.report;
  EXPECT_EQ(v.agree, 60) << "generated with " << args << "\n" << v.report;
  EXPECT_EQ(v.differ, 0);
  EXPECT_EQ(v.skipped, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, Generated, ::testing::ValuesIn(grid()), name);

struct publicset {
  const char* name;
  int count, pctneg, dlextra;
  double rate;
};
void PrintTo(const publicset& s, std::ostream* os) { *os << s.name << " " << s.pctneg << " " << s.dlextra << " " << s.rate; }

class Public : public ::testing::TestWithParam<publicset> {};

TEST_P(Public, ImportedSetAgreesWithVerifier) {
  const publicset& s = GetParam();
  fs::path source = fs::path(BENCHMARKS) / "rcpsp-max" / s.name;
  if (!fs::is_directory(source)) GTEST_SKIP() << "no public set at " << source;
  scratch::dir d;
  scratch::result imp = scratch::run(d.path(), IMPORT_EXE, "--quiet --out set '" + source.string() + "'");
  ASSERT_EQ(imp.status, 0) << imp.err;
  verdicts v = solveandverify(d / "set", 1, s.count, s.pctneg, s.dlextra, s.rate);
  EXPECT_EQ(v.solver, 0);
  EXPECT_EQ(v.verifier, 0) << v.report;
  EXPECT_EQ(v.agree, s.count) << v.report;
}

std::vector<publicset> publicsets() {
  std::vector<publicset> all;
  for (auto [name, count] : {std::pair{"sm_j10", 270}, {"sm_j20", 270}, {"sm_j30", 270}, {"ubo10", 90}, {"ubo20", 90}, {"ubo50", 90}}) {
    all.push_back({name, count, 30, 10, 0.01});  // forward search
    all.push_back({name, count, 80, 10, 0.01});  // backward search
    all.push_back({name, count, 50, 0, 0.05});
    all.push_back({name, count, 100, 0, 0.05});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Sets, Public, ::testing::ValuesIn(publicsets()), [](const auto& info) {
  return std::string(info.param.name) + "_pctneg" + std::to_string(info.param.pctneg);
});

// A maximal relation whose reverse pair is not listed is no arc: a reader that applied it
// anyway would move the optimum. Both directions, on sets where every instance has one.
TEST(Faults, LooseMaximalRelationsHaveNoEffect) {
  for (int pctneg : {30, 80}) {
    scratch::dir d;
    scratch::result g = scratch::run(d.path(), GEN_EXE, "--first 1 --last 60 --acts 3..150 --fault loosemax --seed 41 set");
    ASSERT_EQ(g.status, 0) << g.err;
    verdicts v = solveandverify(d / "set", 1, 60, pctneg, 0, 0.05);
    EXPECT_EQ(v.agree, 60) << "pctneg " << pctneg << "\n" << v.report;
  }
}

// With a negative interest rate a later completion is worth more, which the search does not
// pursue: on this instance (one activity of duration 10 and cash flow +239 that may start at
// 0..2) it would keep the start 0, 239*exp(0.5) = 394.04, where 2 gives 435.49. The solver
// refuses the rate at its prompt, so no value is printed for the verifier to find wanting.
TEST(NegativeRate, RefusedAtThePromptSoNoValueDiffers) {
  scratch::dir d;
  for (const char* f : {"D1.gpr", "answers.txt"}) fs::copy_file(fs::path(FIXTURES) / "negative-rate" / f, d / f);
  verdicts v = solveandverify(d.path(), 1, 1, 0, 2, -0.05, 60);
  EXPECT_EQ(v.solver, 1);
  EXPECT_NE(v.solverout.find("' is a negative interest rate"), std::string::npos) << v.solverout;
  EXPECT_FALSE(fs::exists(d / "output.txt"));
  EXPECT_EQ(v.agree, 0) << v.report;
  EXPECT_EQ(v.differ, 0) << v.report;
}

// A set of 1000 and 1500 activities (both dummies included), in a folder d/set.
// Instances 1-2 of 1000 activities, 3-4 of 1500, and 5-6 of the public 1000-activity
// set's shape (1000 real activities, 1002 with the dummies; the set itself is not at hand).
void largerset(const scratch::dir& d) {
  for (auto [first, last, shape] :
       {std::tuple{1, 2, "--acts 998 --succ 3 --max-share 0.3"}, std::tuple{3, 4, "--acts 1498 --succ 3 --max-share 0.3"},
        std::tuple{5, 6, "--acts 1000 --comps 18..26 --dur 1..10 --lag -2..2 --kinds 0,0,1,0"}}) {
    scratch::result g = scratch::run(d.path(), GEN_EXE, "--first " + std::to_string(first) + " --last " + std::to_string(last) +
                                                            " " + shape + " --seed 61 set");
    ASSERT_EQ(g.status, 0) << g.err;
  }
}

// Without --max-activities both sides keep to 1000 activities: the solver reports the
// larger instances as too many activities, the verifier refuses them as well, and all agree.
TEST(Limit, BeyondTheDefaultBothRefuse) {
  scratch::dir d;
  largerset(d);
  verdicts v = solveandverify(d / "set", 1, 6, 30, 10, 0.01);
  EXPECT_EQ(v.solver, 0);
  EXPECT_NE(scratch::slurp(d / "set" / "output.txt").find("    3    too many activities"), std::string::npos);
  EXPECT_EQ(v.verifier, 0) << v.report;
  EXPECT_NE(scratch::slurp(d / "set" / "output.txt").find("    5    too many activities"), std::string::npos);
  EXPECT_EQ(v.agree, 6) << v.report;
}

// With the limit raised on both sides the larger instances are solved, and the verifier's
// programme and its certificate check agree with every value. (Runs the solver with
// --max-activities.)
TEST(Limit, RaisedOnBothSidesEveryValueAgrees) {
  scratch::dir d;
  largerset(d);
  fs::path set = d / "set";
  for (auto [pctneg, rate] : {std::pair{30, 0.01}, std::pair{80, 0.05}}) {
    SCOPED_TRACE("pctneg " + std::to_string(pctneg));
    std::string answers = "1\n6\n" + std::to_string(pctneg) + "\n10\n" + std::to_string(rate) + "\n";
    scratch::put(set / "answers.txt", answers);
    scratch::put(set / "dialogue.txt", answers + "\n");
    scratch::result s = scratch::run(set, SOLVER_EXE, "--max-activities 1500 --schedules", "dialogue.txt");
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_EQ(scratch::slurp(set / "output.txt").find("too many activities"), std::string::npos);
    scratch::result lp = scratch::run(set, VERIFY_EXE, "--quiet --max-activities 1500 --answers answers.txt");
    EXPECT_EQ(lp.status, 0) << lp.out << lp.err;
    EXPECT_NE(lp.out.find("6 agree, 0 differ, 0 not compared"), std::string::npos) << lp.out;
    scratch::result cert = scratch::run(set, VERIFY_EXE, "--quiet --certificates --max-activities 1500 --answers answers.txt");
    EXPECT_EQ(cert.status, 0) << cert.out << cert.err;
    EXPECT_NE(cert.out.find("6 proved, 0 with a gap, 0 refuted"), std::string::npos) << cert.out;
    // The solver's limit held against a file above it: refused on both sides.
    scratch::result low = scratch::run(set, VERIFY_EXE, "--quiet --max-activities 1499 --answers answers.txt");
    EXPECT_NE(low.out.find("DIFFER"), std::string::npos) << low.out;
  }
}

}  // namespace
