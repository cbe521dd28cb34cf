// The deadline and the dummy lags as the solver fixes them, and the arcs of the problem.
#include <algorithm>
#include <cmath>
#include <set>

#include "verify/verify.h"

namespace verify {

bool settemporal(problem& p, int dlextra) {
  int n = p.n;
  // Least starts, none below -999, that meet every listed arc: the solver's earliest starts.
  std::vector<long long> st(n, -999);
  st[0] = 0;
  bool settled = false;
  for (int round = 0; round <= n + 1 && !settled; ++round) {
    settled = true;
    for (int i = 0; i < n; ++i)
      for (int j : p.suc[i])
        if (st[i] + p.lag(i, j) > st[j]) st[j] = st[i] + p.lag(i, j), settled = false;
  }
  if (!settled) return false;
  p.deadline = int(st[n - 1] + dlextra);
  for (int i = n - 1; i >= 1; --i) p.lag(0, i) = std::max(p.lag(0, i), 0);
  for (int i = n - 2; i >= 0; --i) p.lag(i, n - 1) = std::max(p.lag(i, n - 1), p.dur[i]);
  return true;
}

std::string arcsof(const problem& p, std::vector<arc>& arcs) {
  int n = p.n;
  arcs.clear();
  if (n < 2) return "an instance of one activity has no separate dummy end";
  // The search replaces the dummy end's list by the deadline arc and the dummy start's
  // predecessors by the dummy end, so arcs there would count in one direction only.
  if (!p.suc[n - 1].empty()) return "the dummy end has successors";
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < n - 1; ++i)
    for (int j : p.suc[i]) {
      if (j == 0) return "activity " + std::to_string(i + 1) + " names the dummy start as a successor";
      if (seen.insert({i, j}).second) arcs.push_back({i, j, p.lag(i, j)});
    }
  arcs.push_back({n - 1, 0, -p.deadline});
  return "";
}

double npvof(const problem& p, const std::vector<int>& st, double rate) {
  double npv = 0.0;
  for (int i = p.n - 1; i >= 1; --i) npv = p.cf[i] * std::exp(-rate * double(st[i] + p.dur[i])) + npv;
  return npv;
}

}  // namespace verify
