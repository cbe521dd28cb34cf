// The larger sweep (CTest label "slow"): sets of up to 1000 activities over a finer grid of
// answers and network styles, solver against verifier.
#include <gtest/gtest.h>

#include <cstdio>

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
  double rate;
  int style;
};
void PrintTo(const answers& a, std::ostream* os) { *os << a.pctneg << " " << a.dlextra << " " << a.rate << " style " << a.style; }

std::vector<answers> grid() {
  std::vector<answers> g;
  int i = 0;
  for (int pctneg : {0, 10, 30, 45, 50, 51, 55, 70, 80, 100})
    for (int dlextra : {0, 5, 60})
      for (double rate : {0.0, 0.005, 0.01, 0.05, 0.1}) g.push_back({pctneg, dlextra, rate, i++ % 6});
  return g;
}

class Sweep : public ::testing::TestWithParam<answers> {};

TEST_P(Sweep, SolverAgreesWithVerifier) {
  const answers& a = GetParam();
  scratch::dir d;
  std::string args = std::string("--first 1 --last 100 --acts 3..998 --seed ") +
                     std::to_string(5000 + a.pctneg * 31 + a.dlextra * 7 + int(a.rate * 1000)) + " " + styles[a.style] + " set";
  scratch::result g = scratch::run(d.path(), GEN_EXE, args);
  ASSERT_EQ(g.status, 0) << args << "\n" << g.err;
  verdicts v = solveandverify(d / "set", 1, 100, a.pctneg, a.dlextra, a.rate, 1800);
  EXPECT_EQ(v.solver, 0);
  EXPECT_EQ(v.agree, 100) << "generated with " << args << "\n" << v.report;
  EXPECT_EQ(v.differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, Sweep, ::testing::ValuesIn(grid()), [](const auto& info) {
  char text[80];
  std::snprintf(text, sizeof text, "pctneg%d_dlextra%d_rate%g", info.param.pctneg, info.param.dlextra, info.param.rate);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = 'p';
  return s;
});

}  // namespace
