// The deadline and the dummy lags as the solver fixes them, and the arcs of the problem.
#include <algorithm>
#include <climits>
#include <cmath>

#include "verify/verify.h"

namespace verify {

// Strong components in topological order (Tarjan's, without recursion): no arc leads from
// one to an earlier one. Inside each, whole passes from the starts that reach it settle
// within its size, or a cycle of positive length keeps them rising; a loop of the parent
// graph (each start's last raise) is always such a cycle, and one shows as soon as a start
// passes every path without one, so the graph is walked after every size raises.
bool leaststarts(int n, const std::vector<arc>& arcs, std::vector<long long>& st, long long unreached) {
  std::vector<int> at(n + 1, 0), head(arcs.size()), lag(arcs.size());
  for (const arc& a : arcs) ++at[a.from + 1];
  for (int i = 0; i < n; ++i) at[i + 1] += at[i];
  std::vector<int> filled(at.begin(), at.end() - 1);
  for (const arc& a : arcs) head[filled[a.from]] = a.to, lag[filled[a.from]++] = a.lag;

  std::vector<int> number(n, -1), low(n), component(n, -1), next(n), stack, calls, finished, sizes;
  int numbered = 0;
  for (int root = 0; root < n; ++root) {
    if (number[root] >= 0) continue;
    calls.push_back(root);
    number[root] = low[root] = numbered++, next[root] = at[root], stack.push_back(root);
    while (!calls.empty()) {
      int v = calls.back();
      if (next[v] < at[v + 1]) {
        int w = head[next[v]++];
        if (number[w] < 0)
          number[w] = low[w] = numbered++, next[w] = at[w], stack.push_back(w), calls.push_back(w);
        else if (component[w] < 0)
          low[v] = std::min(low[v], number[w]);
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back()] = std::min(low[calls.back()], low[v]);
      if (low[v] != number[v]) continue;
      int size = 0, w;
      do {
        w = stack.back();
        stack.pop_back();
        component[w] = int(sizes.size());
        finished.push_back(w);
        ++size;
      } while (w != v);
      sizes.push_back(size);
    }
  }

  std::vector<int> parent(n, -1), mark(n, -1);
  auto hasloop = [&](const int* members, int size) {
    for (int m = 0; m < size; ++m) {
      int x = members[m];
      while (x >= 0 && mark[x] < 0) mark[x] = members[m], x = parent[x];
      if (x >= 0 && mark[x] == members[m]) return true;
    }
    return false;
  };
  int end = int(finished.size());
  for (int c = int(sizes.size()) - 1; c >= 0; --c) {
    int size = sizes[c];
    const int* members = finished.data() + end - size;
    end -= size;
    long long raises = 0;
    bool raised = true;
    for (int pass = 1; raised; ++pass) {
      if (pass > size) return false;
      raised = false;
      for (int m = 0; m < size; ++m) {
        int i = members[m];
        if (st[i] == unreached) continue;
        for (int k = at[i]; k < at[i + 1]; ++k) {
          int j = head[k];
          if (component[j] != c || st[i] + lag[k] <= st[j]) continue;
          st[j] = st[i] + lag[k], parent[j] = i, raised = true;
          if (++raises % size == 0) {
            for (int r = 0; r < size; ++r) mark[members[r]] = -1;
            if (hasloop(members, size)) return false;
          }
        }
      }
    }
    for (int m = 0; m < size; ++m) {
      int i = members[m];
      if (st[i] == unreached) continue;
      for (int k = at[i]; k < at[i + 1]; ++k)
        if (st[i] + lag[k] > st[head[k]]) st[head[k]] = st[i] + lag[k];
    }
  }
  return true;
}

bool settemporal(problem& p, int dlextra) {
  int n = p.n;
  // Least starts, none below -999, that meet every listed pair holding a relation: the
  // solver's earliest starts. A pair whose cell holds none is no arc, and the dummies' cells
  // get their lags only by the raise below.
  // The listed pairs with their lags, looked up once.
  std::vector<arc> listed;
  for (int i = 0; i < n; ++i)
    for (int j : p.suc[i])
      if (int lag = p.lag(i, j); lag != nolag) listed.push_back({i, j, lag});
  std::vector<long long> st(n, -999);
  st[0] = 0;
  if (!leaststarts(n, listed, st, LLONG_MIN)) return false;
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
