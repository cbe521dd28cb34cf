// maxnpv-gen: random .gpr test sets with generalised precedence relations.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gen {

struct range {
  int lo = 0, hi = 0;
};

// Deliberate defects for testing how instances without a proper network are handled.
enum fault : unsigned {
  fault_cycle = 1,      // a maximal lag tighter than its minimal lag: a cycle of positive length
  fault_unreached = 2,  // one activity that no arc path from the dummy start reaches
  fault_deadend = 4,    // one activity from which no arc path leads to the dummy end
  fault_loosemax = 8,   // one maximal relation whose reverse pair is not listed, so it has no effect
  fault_badsucc = 16,   // one successor number outside 1..N
  fault_truncated = 32, // the file ends inside an activity record
};

struct params {
  range acts{10, 10};     // non-dummy activities; N adds the two dummies
  double succ = 2.0;      // average number of successors of a non-dummy activity
  double os = -1.0;       // order strength to reach instead of succ; -1 means unused
  double maxshare = 0.2;  // share of precedence pairs that also get a maximal time lag
  double maxasmin = 0.25; // share of maximal lags written as a negative minimal relation
  int kinds[4] = {1, 1, 1, 1}; // weights of start-to-start, start-to-finish, finish-to-start, finish-to-finish
  range dur{0, 10};
  range lag{-10, 15};     // values of minimal relations
  range slack{0, 10};     // room a maximal lag leaves beyond the earliest schedule
  int res = 1;
  range avail{10, 20};
  range req{0, 5};
  std::uint64_t seed = 1;
  unsigned faults = 0;
  // The shape of the public RCPSP/max networks, in place of a precedence order: strong
  // components (each a cycle structure of minimal lags forward and maximal lags back)
  // joined as an acyclic graph. On when comps.hi > 0; succ, os and maxshare are then unused.
  range comps{0, 0};      // strong components per network
  double compshare = 0.86;  // share of the non-dummy activities in them
  double arcs = 11.0;     // distinct arcs per activity, dummies included
  double inside = 0.59;   // share of the arcs with both ends in one component
  double back = 0.55;     // share of those that are maximal lags, running back
};

// One successor entry as written: successor (0-based), relation type, kind, value.
struct entry {
  int succ, type, kind, value;
};

struct activity {
  int dur = 0;
  std::vector<int> req;
  std::vector<entry> entries;
};

// A start-to-start distance the instance is meant to impose: start(to) >= start(from) + lag.
struct arc {
  int from, to, lag;
};

struct instance {
  std::vector<int> avail;
  std::vector<activity> acts;  // dummy start first, dummy end last
  std::vector<arc> arcs;       // every effective distance, the largest per ordered pair
  std::vector<std::pair<int, int>> pairs;  // precedence pairs (earlier, later) among non-dummies
  int unreached = -1, deadend = -1;  // the activities a fault option singled out
};

// Empty when the parameters can be met, otherwise what is wrong with them.
std::string check(const params& p);

// Instance number k of the set; the same (p, k) always gives the same instance.
instance generate(const params& p, int k);

// Empty when every record fits the solver's lists (at most 1000 entries per record and 1000
// entries naming one activity, or as many as the file's activities above 1000), otherwise
// what does not.
std::string overflow(const instance& inst);

// The .gpr text of an instance; faults that damage the file itself are applied here.
std::string gprtext(const instance& inst, const params& p);

// manifest.toml of a set written with p: the command line that made it (shell-quoted),
// the version, and one key per parameter, flat as TOML (ranges and lists as strings).
std::string manifesttext(const params& p, int first, int last, const std::string& command, const std::string& version);

// Order strength of the precedence pairs among the non-dummy activities (the pairs the
// order was built from; the maximal lags added on them do not count).
double orderstrength(const instance& inst);

}  // namespace gen
