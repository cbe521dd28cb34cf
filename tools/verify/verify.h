// maxnpv-verify: the optimal net present value of an instance, computed without the solver.
//
// The problem is the solver's: arcs are the pairs of the successor lists, every relation
// converted to a start-to-start distance; the deadline is the earliest start of the dummy
// end plus the extra time units, taken before the dummy lags are raised; the dummy start
// is fixed at 0 and a deadline arc runs from the dummy end to the dummy start.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace verify {

const int nolag = -999999;  // no relation in a lag cell

struct answers {
  int first = 0, last = 0, pctneg = 0, dlextra = 0;
  double rate = 0.0;
};

struct problem {
  int n = 0;                            // activities, both dummies included
  std::vector<int> dur, cf;
  std::vector<std::vector<int>> suc;    // successors of each record, 0-based, file order
  std::vector<int> lags;                // n*n cells, row = from
  int deadline = 0;

  int& lag(int i, int j) { return lags[std::size_t(i) * n + j]; }
  int lag(int i, int j) const { return lags[std::size_t(i) * n + j]; }
};

// One constraint start(to) >= start(from) + lag of the problem the search works on.
struct arc {
  int from, to, lag;
};

// Reads a .gpr file: durations, successor lists and the converted lags, before the dummy
// lags are raised. Returns an empty string, or what keeps the file from being compared
// ("no such file", "more than 1000 activities", or what is malformed and where).
std::string readgpr(const std::string& path, problem& p);

// The solver's cash flows: its generator reseeded with 0, two draws per activity.
void drawcashflows(problem& p, int pctneg);

// Sets the deadline and raises the dummy lags as the solver does. Returns false when a
// cycle of positive length keeps the earliest starts from settling.
bool settemporal(problem& p, int dlextra);

// Every arc of the problem, after settemporal, with the deadline arc last. Returns an
// empty string, or why the instance is outside what the solver handles consistently.
std::string arcsof(const problem& p, std::vector<arc>& arcs);

// The solver's formula: sum over i = n-1 down to 1 of cf[i]*exp(-rate*(st[i]+dur[i])).
double npvof(const problem& p, const std::vector<int>& st, double rate);

enum class outcome { optimal, infeasible, unbounded, outside, failed };

struct optimum {
  outcome status = outcome::failed;
  double npv = 0.0;
  std::vector<int> st;  // an optimal integer schedule when status is optimal
  std::string note;     // why, when it is not
};

// The optimum of a problem prepared by settemporal.
optimum solve(const problem& p, double rate);

// From a schedule st that meets every arc, moves closed sets of activities earlier or later
// while that raises the value; at the end st is optimal. Returns an empty string, or why
// it stopped after the given number of rounds.
std::string ascend(const problem& p, const std::vector<arc>& arcs, double rate, std::vector<int>& st, int rounds);

// One record of the solver's output.txt.
struct record {
  bool solved = false;
  int passes = 0;
  double npv = 0.0, seconds = 0.0;
  std::string text;  // the failure text when not solved
};

// The records of an output.txt by instance number; false when the file cannot be read.
bool readoutput(const std::string& path, std::map<int, record>& out);

// Five whitespace-separated answers in the order of the solver's dialogue.
bool readanswers(const std::string& text, answers& a);

}  // namespace verify
