// Plain depth-first enumeration: no programme, no earliest or latest starts from the
// verifier, only bounds tightened arc by arc from a horizon no schedule can exceed.
#include "enumerate.h"

#include <cmath>
#include <cstdlib>

namespace {

struct constraint {
  int from, to;
  long long lag;
};

struct search {
  search(const verify::problem& prob, double r, long long b) : p(prob), rate(r), budget(b) {}
  const verify::problem& p;
  double rate;
  long long budget, nodes = 0;
  std::vector<std::vector<constraint>> closing;  // constraints checked once activity i is placed
  std::vector<long long> lo, hi, st;
  enumerated best;

  void place(int i) {
    if (++nodes > budget) {
      best.gaveup = true;
      return;
    }
    if (i == p.n) {
      double v = 0.0;
      for (int a = p.n - 1; a >= 1; --a) v = p.cf[a] * std::exp(-rate * double(st[a] + p.dur[a])) + v;
      if (!best.feasible || v > best.npv) best.npv = v;
      best.feasible = true;
      ++best.schedules;
      return;
    }
    for (long long s = lo[i]; s <= hi[i] && !best.gaveup; ++s) {
      st[i] = s;
      bool ok = true;
      for (const constraint& c : closing[i])
        if (st[c.to] < st[c.from] + c.lag) ok = false;
      if (ok) place(i + 1);
    }
  }
};

}  // namespace

enumerated enumerate(const verify::problem& p, double rate, long long budget) {
  int n = p.n;
  std::vector<constraint> all;
  long long horizon = std::llabs(p.deadline) + 1;
  // a listed pair whose cell holds no relation is no constraint
  for (int i = 0; i < n - 1; ++i)
    for (int j : p.suc[i])
      if (p.lag(i, j) != verify::nolag) {
        all.push_back({i, j, p.lag(i, j)});
        horizon += std::llabs(p.lag(i, j));
      }
  all.push_back({n - 1, 0, -(long long)p.deadline});

  search s{p, rate, budget};
  s.closing.assign(n, {});
  s.lo.assign(n, -horizon);
  s.hi.assign(n, horizon);
  s.st.assign(n, 0);
  s.lo[0] = s.hi[0] = 0;
  for (const constraint& c : all) s.closing[std::max(c.from, c.to)].push_back(c);
  // Tighten the bounds until they settle; a positive cycle empties a domain.
  for (bool changed = true; changed;) {
    changed = false;
    for (const constraint& c : all) {
      if (s.lo[c.from] + c.lag > s.lo[c.to]) s.lo[c.to] = s.lo[c.from] + c.lag, changed = true;
      if (s.hi[c.to] - c.lag < s.hi[c.from]) s.hi[c.from] = s.hi[c.to] - c.lag, changed = true;
    }
    for (int i = 0; i < n; ++i)
      if (s.lo[i] > s.hi[i]) return s.best;
  }
  s.place(1);
  return s.best;
}
