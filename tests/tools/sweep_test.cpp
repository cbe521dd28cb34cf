// The larger sweep (CTest label "slow", run with MAXNPV_SLOW=1): sets of up to 1000
// activities over a finer grid of answers and network styles, solver against verifier,
// 15000 instances in all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "pipeline.h"
#include "scratch.h"

namespace {

const char* styles[] = {
    "--succ 1.5",
    "--succ 1.5 --max-share 0.5",
    "--os 0.05 --max-share 0.3",
    "--succ 1 --max-share 0.7 --max-as-min 0.5 --slack 0..2",
    "--succ 2.5 --lag 0..10 --dur 1..10 --max-share 0.3 --res 5",
    "--succ 1.5 --kinds 1,3,1,3 --lag -10..5 --max-share 0.5",
};

struct answers {
  int pctneg, dlextra;
};
void PrintTo(const answers& a, std::ostream* os) { *os << a.pctneg << " " << a.dlextra; }

std::vector<answers> grid() {
  std::vector<answers> g;
  for (int pctneg : {0, 10, 30, 45, 50, 51, 55, 70, 80, 100})
    for (int dlextra : {0, 5, 60}) g.push_back({pctneg, dlextra});
  return g;
}

class Sweep : public ::testing::TestWithParam<answers> {};

// Five rates, each on its own set of 100 instances in a network style of its own.
TEST_P(Sweep, SolverAgreesWithVerifier) {
  if (!std::getenv("MAXNPV_SLOW")) GTEST_SKIP() << "the larger sweep runs with MAXNPV_SLOW=1";
  const answers& a = GetParam();
  int turn = a.pctneg + a.dlextra;
  for (double rate : {0.0, 0.005, 0.01, 0.05, 0.1}) {
    scratch::dir d;
    std::string args = std::string("--first 1 --last 100 --acts 3..998 --seed ") +
                       std::to_string(5000 + a.pctneg * 31 + a.dlextra * 7 + int(rate * 1000)) + " " + styles[turn++ % 6] + " set";
    SCOPED_TRACE("rate " + std::to_string(rate) + ", generated with " + args);
    scratch::result g = scratch::run(d.path(), GEN_EXE, args);
    ASSERT_EQ(g.status, 0) << g.err;
    verdicts v = solveandverify(d / "set", 1, 100, a.pctneg, a.dlextra, rate, 1800);
    EXPECT_EQ(v.solver, 0);
    EXPECT_EQ(v.agree, 100) << v.report;
    EXPECT_EQ(v.differ, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, Sweep, ::testing::ValuesIn(grid()), [](const auto& info) {
  return "pctneg" + std::to_string(info.param.pctneg) + "_dlextra" + std::to_string(info.param.dlextra);
});

}  // namespace
