// The deadline and the dummy lags as the solver fixes them, and the arcs of the problem.
#include <algorithm>
#include <cmath>

#include "verify/verify.h"

namespace verify {

bool settemporal(problem& p, int dlextra) {
  int n = p.n;
  // Least starts, none below -999, that meet every listed pair holding a relation: the
  // solver's earliest starts. A pair whose cell holds none is no arc, and the dummies' cells
  // get their lags only by the raise below.
  // The listed pairs with their lags, looked up once: the rounds take them in list order.
  std::vector<arc> listed;
  for (int i = 0; i < n; ++i)
    for (int j : p.suc[i])
      if (int lag = p.lag(i, j); lag != nolag) listed.push_back({i, j, lag});
  std::vector<long long> st(n, -999);
  st[0] = 0;
  bool settled = false;
  for (int round = 0; round <= n + 1 && !settled; ++round) {
    settled = true;
    for (const arc& a : listed)
      if (st[a.from] + a.lag > st[a.to]) st[a.to] = st[a.from] + a.lag, settled = false;
  }
  if (!settled) return false;
  p.deadline = st[n - 1] + dlextra;
  for (int i = n - 1; i >= 1; --i) p.lag(0, i) = std::max(p.lag(0, i), 0);
  for (int i = n - 2; i >= 0; --i) p.lag(i, n - 1) = std::max(p.lag(i, n - 1), p.dur[i]);
  return true;
}

std::string arcsof(const problem& p, std::vector<arc>& arcs) {
  int n = p.n;
  arcs.clear();
  // start times within 1e9 of 0 and of the deadline stay far from the ends of an int
  const long long widest = 1000000000;
  if (p.deadline > widest || p.deadline < -widest)
    return "the deadline " + std::to_string(p.deadline) + " is beyond +-" + std::to_string(widest);
  // seen[j] == i: the pair (i, j) is in arcs already; a pair listed twice is one constraint
  std::vector<int> seen(n, -1);
  // A listed pair is an arc only where its cell holds a relation after the raise; a real
  // lag lies within 3 times the largest value, far from the marker.
  for (int i = 0; i < n - 1; ++i)
    for (int j : p.suc[i])
      if (p.lag(i, j) != nolag && seen[j] != i) seen[j] = i, arcs.push_back({i, j, p.lag(i, j)});
  arcs.push_back({n - 1, 0, int(-p.deadline)});
  return "";
}

double npvof(const problem& p, const std::vector<int>& st, double rate) {
  double npv = 0.0;
  for (int i = p.n - 1; i >= 1; --i) npv = p.cf[i] * std::exp(-rate * double(st[i] + p.dur[i])) + npv;
  return npv;
}

}  // namespace verify
