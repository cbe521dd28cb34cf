// maxnpv-verify: the optimal net present value of an instance, computed without the solver.
//
// The problem is the solver's: every relation converted to a start-to-start distance, arcs
// are the pairs of the successor lists whose cell then holds a relation (a pair listed
// without one is no arc anywhere); the deadline is the earliest start of the dummy end plus
// the extra time units, taken before the dummy lags are raised; the dummy start is fixed at
// 0 and a deadline arc runs from the dummy end to the dummy start. An activity that the arcs
// do not link from the dummy start and to the dummy end is refused, as the solver refuses it.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace verify {

const int nolag = -999999;  // no relation in a lag cell

struct answers {
  int first = 0, last = 0, pctneg = 0, dlextra = 0;
  double rate = 0.0;
};

// The most activities a file may hold, both dummies included: the most the solver can be
// sized for. The solver reads 1000 unless given --max-activities, and so does readgpr.
const int mostactivities = 32768;
const int solverdefault = 1000;

struct problem {
  int n = 0;                            // activities, both dummies included
  std::vector<int> dur, cf;
  std::vector<std::vector<int>> suc;    // successors of each record, 0-based, file order
  // The cells that hold a relation, by pair (from * n + to); every other cell is nolag but
  // the diagonal's, 0. Hashed so that memory follows the entries, not n^2.
  std::unordered_map<long long, int> cells;
  long long deadline = 0;

  int& lag(int i, int j) { return cells.try_emplace((long long)i * n + j, i == j ? 0 : nolag).first->second; }
  int lag(int i, int j) const {
    auto it = cells.find((long long)i * n + j);
    return it != cells.end() ? it->second : i == j ? 0 : nolag;
  }
};

// One constraint start(to) >= start(from) + lag of the problem the search works on.
struct arc {
  int from, to, lag;
};

// The whole of a regular file (after following symbolic links), opened without waiting
// on a named pipe. Returns an empty string, or why there is no text ("no such file",
// "not a regular file but a directory", ...).
std::string readregular(const std::string& path, std::string& text);

// Reads a .gpr file: durations, successor lists and the converted lags, before the dummy
// lags are raised. Returns an empty string, or why the file is refused: as the solver's
// reader refuses it ("no such file", "more than 1000 activities", what is malformed and
// where, a relation into the dummy start or in the dummy end's record). most: the solver's
// limit of activities (--max-activities), 1..mostactivities; a file above it is refused as
// "more than <most> activities"; records of more than most entries, and more than most
// entries naming one activity, are refused too.
std::string readgpr(const std::string& path, problem& p, int most = solverdefault);

// The solver's cash flows: its generator reseeded with 0, two draws per activity.
void drawcashflows(problem& p, int pctneg);

// The least starts at or above st that meet every arc, an arc taking effect only from a
// start other than unreached: what whole passes over the arcs settle on. Returns false when
// a cycle of positive length among the starts that take effect keeps them from settling.
bool leaststarts(int n, const std::vector<arc>& arcs, std::vector<long long>& st, long long unreached);

// Sets the deadline and raises the dummy lags as the solver does. Returns false when a
// cycle of positive length keeps the earliest starts from settling.
bool settemporal(problem& p, int dlextra);

// Every arc of the problem, after settemporal, with the deadline arc last: the pairs of
// the successor lists whose cell holds a relation, but the dummy end's, which the deadline
// arc replaces. Returns an empty string, or why the instance is beyond what start times in
// an int can hold.
std::string arcsof(const problem& p, std::vector<arc>& arcs);

// The solver's formula: sum over i = n-1 down to 1 of cf[i]*exp(-rate*(st[i]+dur[i])).
double npvof(const problem& p, const std::vector<int>& st, double rate);

// optimal: a value; infeasible: no schedule meets every arc; refused: the reader refuses
// the file; unlinked: refused as the solver refuses it, since an activity is not reached from
// the dummy start or not linked to the dummy end through arcs (the note says which, in the
// solver's words); failed: no answer here at this rate and window (the note says why).
enum class outcome { optimal, infeasible, refused, unlinked, failed };

struct optimum {
  outcome status = outcome::failed;
  double npv = 0.0;
  std::vector<int> st;  // an optimal integer schedule when status is optimal
  std::string note;     // why, when it is not
};

// The optimum of a problem prepared by settemporal, which has ruled out a cycle of positive
// length. Then, in the solver's order: the deadline's range, an activity not linked both
// ways, a deadline below the longest path.
optimum solve(const problem& p, double rate);

// From a schedule st that meets every arc, moves closed sets of activities earlier or later
// while that raises the value; at the end st is optimal. Returns an empty string, or why
// it stopped after the given number of rounds.
std::string ascend(const problem& p, const std::vector<arc>& arcs, double rate, std::vector<int>& st, int rounds);

// One record of the solver's output.txt.
struct record {
  enum kind { value, refused, infeasible, timelimit, unreadable };
  kind what = unreadable;
  int passes = 0;
  double npv = 0.0, seconds = 0.0;
  std::string text;  // what follows the instance number, blanks trimmed
};

// The records of an output.txt by instance number: a value (number, passes, value with two
// decimals, seconds with four), a refusal ("problem not found", "too many activities",
// "invalid instance: ..."), "no feasible schedule: ...", "time limit S s" (the solver's
// --time-limit stopped the search; never compared), or unreadable (anything else after
// an instance number, or a second record for it). Returns an empty string, or why the file
// cannot be read.
std::string readoutput(const std::string& path, std::map<int, record>& out);

// The verdict on one instance: what the verifier found against the solver's record (none
// when there is no record), values agreeing within tolerance + 1e-6 of the value.
struct verdict {
  enum kind { agree, differ, unchecked };
  kind what = unchecked;
  std::string text;
};
verdict judge(const optimum& mine, const record* theirs, double tolerance);

// Five whitespace-separated answers in the order of the solver's dialogue.
bool readanswers(const std::string& text, answers& a);

// What printf prints, at whatever length: "%.2f" of a double near the largest takes 312
// characters, and a value or bound cut short would be read back as another number.
std::string print(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace verify
