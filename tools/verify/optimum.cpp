// The optimum as a linear programme. With y_i = exp(-rate*(S_i - R_i)) for reference starts
// R_i, the value sum cf_i*exp(-rate*(S_i + d_i)) is linear in y, and an arc
// S_j >= S_i + l becomes y_j <= exp(-rate*(l + R_i - R_j))*y_i (>= for a negative rate).
// The programme takes the earliest starts as reference over a cut window; its vertex,
// turned into integer starts, is where the moves of closed sets (ascent.cpp) begin.
#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <queue>

#include "verify/verify.h"

namespace verify {
namespace {

const long long unset = LLONG_MIN / 4;

// Longest paths from the dummy start (forward) or towards it (backward); false on a cycle
// of positive length reachable that way.
bool longest(int n, const std::vector<arc>& arcs, bool forward, std::vector<long long>& dist) {
  dist.assign(n, unset);
  dist[0] = 0;
  if (forward) return leaststarts(n, arcs, dist, unset);
  std::vector<arc> reversed;
  for (const arc& a : arcs) reversed.push_back({a.to, a.from, a.lag});
  return leaststarts(n, reversed, dist, unset);
}

// A cycle of positive length anywhere, reachable or not.
bool positivecycle(int n, const std::vector<arc>& arcs) {
  std::vector<long long> dist(n, 0);
  return !leaststarts(n, arcs, dist, unset);
}

// The solver's refusal of an activity that the arcs (the deadline arc aside) do not reach
// from the dummy start, or that has no path along them to the dummy end: the lowest-numbered
// one not reached, before the lowest-numbered one not linked to the end. Empty when every
// activity is linked both ways, which bounds every start from both sides.
std::string unlinkedactivity(int n, const std::vector<arc>& plain) {
  std::vector<std::vector<int>> out(n), in(n);
  for (const arc& a : plain) out[a.from].push_back(a.to), in[a.to].push_back(a.from);
  auto reach = [n](int from, const std::vector<std::vector<int>>& next) {
    std::vector<char> seen(n, 0);
    std::vector<int> todo{from};
    seen[from] = 1;
    while (!todo.empty()) {
      int v = todo.back();
      todo.pop_back();
      for (int w : next[v])
        if (!seen[w]) seen[w] = 1, todo.push_back(w);
    }
    return seen;
  };
  std::vector<char> fromstart = reach(0, out), toend = reach(n - 1, in);
  for (int i = 0; i < n; ++i)
    if (!fromstart[i]) return "activity " + std::to_string(i + 1) + " is not reached from the dummy start through arcs with a real lag";
  for (int i = 0; i < n; ++i)
    if (!toend[i]) return "activity " + std::to_string(i + 1) + " has no path through arcs with a real lag to the dummy end";
  return "";
}

bool meets(const std::vector<arc>& arcs, const std::vector<int>& st) {
  if (st.empty() || st[0] != 0) return false;
  for (const arc& a : arcs)
    if ((long long)st[a.to] < (long long)st[a.from] + a.lag) return false;
  return true;
}

struct window {
  std::vector<long long> early, late;
};

// One programme around the reference starts; an integer schedule that meets every arc,
// or an empty one with a note.
std::vector<int> lpround(const problem& p, const std::vector<arc>& arcs, const window& w, const std::vector<long long>& ref,
                         double rate, std::string& note) {
  int n = p.n;
  const double widest = 700.0;  // exp overflows a double near 709
  std::vector<double> lo(n), hi(n), obj(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double a = -rate * double(w.early[i] - ref[i]), b = -rate * double(w.late[i] - ref[i]);
    if (std::max(a, b) > widest) {
      note = "the time window of activity " + std::to_string(i + 1) + " is too wide for the programme at this rate";
      return {};
    }
    lo[i] = std::exp(std::min(a, b));
    hi[i] = std::exp(std::max(a, b));
    if (i >= 1) {
      double e = -rate * double(ref[i] + p.dur[i]);
      if (e > widest) {
        note = "discount factors out of range at this rate";
        return {};
      }
      obj[i] = p.cf[i] * std::exp(e);
    }
  }
  double scale = 0.0;
  for (double c : obj) scale = std::max(scale, std::fabs(c));
  if (scale > 0.0)
    for (double& c : obj) c /= scale;

  std::vector<int> rows, cols, used;
  std::vector<double> elems;
  for (int k = 0; k < int(arcs.size()); ++k) {
    const arc& a = arcs[k];
    // an arc that even the latest start of its tail cannot make tight never binds
    if (a.from == a.to || w.late[a.from] + a.lag <= w.early[a.to]) continue;
    double e = -rate * double(a.lag + ref[a.from] - ref[a.to]);
    if (e > widest) {
      note = "an arc out of activity " + std::to_string(a.from + 1) + " is too wide for the programme at this rate";
      return {};
    }
    int r = int(used.size());
    used.push_back(k);
    rows.push_back(r), cols.push_back(a.to), elems.push_back(1.0);
    rows.push_back(r), cols.push_back(a.from), elems.push_back(-std::exp(e));
  }
  int m = int(used.size());
  std::vector<double> rowlo(m, rate > 0 ? -COIN_DBL_MAX : 0.0), rowhi(m, rate > 0 ? 0.0 : COIN_DBL_MAX);

  CoinPackedMatrix matrix(true, rows.data(), cols.data(), elems.data(), CoinBigIndex(elems.size()));
  matrix.setDimensions(m, n);
  ClpSimplex lp;
  lp.setLogLevel(0);
  lp.loadProblem(matrix, lo.data(), hi.data(), obj.data(), rowlo.data(), rowhi.data());
  lp.setOptimizationDirection(-1);
  lp.setPrimalTolerance(1e-9);
  lp.setDualTolerance(1e-9);
  lp.dual();
  if (!lp.isProvenOptimal()) lp.primal();
  if (!lp.isProvenOptimal()) {
    note = "the programme was not solved (status " + std::to_string(lp.status()) + ")";
    return {};
  }

  // An optimal vertex is fixed by the bounds and arcs that are active in the final basis:
  // walk them from the bound-fixed activities to get exact integer starts.
  std::vector<std::vector<std::pair<int, int>>> tight(n);  // (other activity, distance to it)
  for (int r = 0; r < m; ++r) {
    if (lp.getRowStatus(r) == ClpSimplex::basic || lp.getRowStatus(r) == ClpSimplex::superBasic ||
        lp.getRowStatus(r) == ClpSimplex::isFree)
      continue;
    const arc& a = arcs[used[r]];
    tight[a.from].push_back({a.to, a.lag});
    tight[a.to].push_back({a.from, -a.lag});
  }
  const double* y = lp.primalColumnSolution();
  std::vector<long long> st(n, unset);
  std::queue<int> todo;
  for (int i = 0; i < n; ++i) {
    ClpSimplex::Status s = lp.getColumnStatus(i);
    bool atlo = s == ClpSimplex::atLowerBound, athi = s == ClpSimplex::atUpperBound;
    if (s == ClpSimplex::isFixed || w.early[i] == w.late[i]) st[i] = w.early[i];
    else if (atlo || athi) st[i] = (athi == (rate > 0)) ? w.early[i] : w.late[i];
    else continue;
    todo.push(i);
  }
  bool consistent = true;
  while (!todo.empty()) {
    int i = todo.front();
    todo.pop();
    for (auto [j, d] : tight[i]) {
      if (st[j] == unset) st[j] = st[i] + d, todo.push(j);
      else if (st[j] != st[i] + d) consistent = false;
    }
  }
  std::vector<int> result(n);
  for (int i = 0; i < n; ++i) {
    long long s = st[i];
    if (!consistent || s == unset) s = std::llround(double(ref[i]) - std::log(std::max(y[i], 1e-300)) / rate);
    result[i] = int(std::clamp(s, w.early[i], w.late[i]));
  }
  if (meets(arcs, result)) return result;
  // A basis walk that went wrong: fall back on the rounded values of y alone.
  for (int i = 0; i < n; ++i)
    result[i] = int(std::clamp(std::llround(double(ref[i]) - std::log(std::max(y[i], 1e-300)) / rate), w.early[i], w.late[i]));
  if (meets(arcs, result)) return result;
  note = "the programme's solution gave no integer schedule that meets every arc";
  return {};
}

}  // namespace

optimum solve(const problem& p, double rate) {
  optimum best;
  std::vector<arc> arcs;
  best.note = arcsof(p, arcs);
  if (!best.note.empty()) return best;
  int n = p.n;
  std::vector<arc> plain(arcs.begin(), arcs.end() - 1);  // without the deadline arc
  if (positivecycle(n, plain)) {
    best.status = outcome::infeasible;
    best.note = "no feasible schedule: a cycle of positive length";
    return best;
  }
  // As the solver refuses it: after the cycle and the deadline's range, before the search.
  best.note = unlinkedactivity(n, plain);
  if (!best.note.empty()) {
    best.status = outcome::unlinked;
    return best;
  }
  if (positivecycle(n, arcs)) {
    std::vector<long long> early;
    longest(n, plain, true, early);
    best.status = outcome::infeasible;
    best.note = "no feasible schedule: the deadline " + std::to_string(p.deadline) + " is below the earliest start " +
                std::to_string(early[n - 1]) + " of the dummy end";
    return best;
  }
  // Every activity is linked both ways, so every window is bounded.
  window w;
  longest(n, arcs, true, w.early);
  longest(n, arcs, false, w.late);
  for (long long& l : w.late) l = -l;
  // Starts are ints here: a window that passes the deadline's bound (arcsof) gets no answer.
  for (int i = 0; i < n; ++i)
    if (w.early[i] < -1000000000 || w.late[i] > 1000000000) {
      best.note = "the window of activity " + std::to_string(i + 1) + " passes +-1000000000";
      return best;
    }
  best.status = outcome::optimal;
  if (rate == 0.0) {
    for (int i = p.n - 1; i >= 1; --i) best.npv = p.cf[i] * 1.0 + best.npv;
    best.st.assign(w.early.begin(), w.early.end());
    return best;
  }

  // The programme only gives the moves their start, so it works in a cut window: past
  // E_i + 45/rate a later start changes an activity's value by less than exp(-45) of its
  // largest, and the programme's range stays within exp(45).
  window cut = w;
  if (rate > 0)
    for (int i = 0; i < n; ++i) {
      long long reach = (long long)std::ceil(45.0 / rate) + std::max(0LL, -(w.early[i] + p.dur[i]));
      cut.late[i] = std::min(w.late[i], w.early[i] + reach);
    }
  std::string note;
  std::vector<int> st = lpround(p, arcs, cut, cut.early, rate, note);
  if (st.empty()) st.assign(w.early.begin(), w.early.end());  // the moves start from the earliest schedule

  // The programme's answer is only a start: its tolerances are absolute, and the present
  // values of the activities may span more orders of magnitude than they can resolve.
  // Moves of closed sets then reach a schedule that is optimal over the whole window.
  best.note = ascend(p, arcs, rate, st, 100 * n + 1000);
  best.npv = npvof(p, st, rate);
  if (best.note.empty() && !std::isfinite(best.npv)) best.note = "the net present value is beyond the range of a double";
  if (!best.note.empty()) {
    best.status = outcome::failed;
    return best;
  }
  best.st = st;
  return best;
}

}  // namespace verify
