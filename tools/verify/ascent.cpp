// Moves of closed sets of activities, and the proof of optimality they give.
//
// Shifting a set U of activities earlier by the same amount keeps every arc when U holds
// the tail of each tight arc into one of its activities and not the dummy start; later,
// when it holds the head of each tight arc out of one of them. Shifted by t, U's part of
// the value changes from W to W*exp(rate*t) (earlier) or W*exp(-rate*t) (later), where W
// is its part now: a move pays when the sign of W is right, and pays more the further it
// goes. With y_i = exp(-rate*S_i) every arc is a linear constraint, and at a schedule the
// feasible directions in y form the cone {u_j <= u_i for each tight arc i -> j} of
// relative changes u, which is spanned by the moves of closed sets. So a schedule that no
// move improves is an optimum of the linear programme in y, which has an integer optimal
// vertex: it is optimal.
//
// The best set in each direction is a maximum-weight closure, found as a minimum cut. The
// weights are the activities' present values, scaled only by a common factor: a move is
// found however small its activities' value is now, which is what a programme's
// tolerances cannot promise when the values span many orders of magnitude.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "verify/flow.h"
#include "verify/verify.h"

namespace verify {
namespace {

// One round of moves in one direction; false when no set in it improves the value.
bool moveonce(const problem& p, const std::vector<arc>& arcs, double rate, bool earlier, std::vector<long long>& st) {
  int n = p.n, source = n, sink = n + 1;
  // gain[i] > 0: activity i alone would raise the value by moving this way
  std::vector<double> gain(n, 0.0);
  double top = -unlimited;
  for (int i = 1; i < n; ++i)
    if (p.cf[i] != 0) top = std::max(top, -rate * double(st[i] + p.dur[i]));
  if (top == -unlimited) return false;
  double sign = (rate > 0) == earlier ? 1.0 : -1.0;
  for (int i = 1; i < n; ++i)
    if (p.cf[i] != 0) gain[i] = sign * p.cf[i] * std::exp(-rate * double(st[i] + p.dur[i]) - top);

  flownetwork net(n + 2);
  net.add(0, sink, unlimited);  // the dummy start stays at 0
  for (int i = 1; i < n; ++i) {
    if (gain[i] > 0) net.add(source, i, gain[i]);
    if (gain[i] < 0) net.add(i, sink, -gain[i]);
  }
  // closure: an activity that moves takes along the other end of each tight arc at it
  std::vector<std::vector<int>> along(n);
  for (const arc& a : arcs) {
    if (a.from == a.to || st[a.to] - st[a.from] != a.lag) continue;
    int mover = earlier ? a.to : a.from, other = earlier ? a.from : a.to;
    net.add(mover, other, unlimited);
    along[mover].push_back(other);
    along[other].push_back(mover);
  }
  net.maxflow(source, sink);
  std::vector<char> inset = net.reach(source);

  // Each connected part of the set is closed on its own. A part that pays moves as far as
  // the arcs at it allow while the others move too: by step[c] = the least, over the arcs
  // that bind it, of slack + the step of the part at the other end (0 for an activity that
  // stays). So every arc still holds, and parts that follow each other move in one round.
  std::vector<int> part(n, -1);
  std::vector<double> worth;
  for (int i = 1; i < n; ++i) {
    if (!inset[i] || part[i] >= 0) continue;
    int id = int(worth.size());
    worth.push_back(0.0);
    std::vector<int> todo{i};
    part[i] = id;
    while (!todo.empty()) {
      int v = todo.back();
      todo.pop_back();
      worth[id] += gain[v];
      for (int u : along[v])
        if (inset[u] && part[u] < 0) part[u] = id, todo.push_back(u);
    }
  }
  for (int i = 1; i < n; ++i)
    if (part[i] >= 0 && !(worth[part[i]] > 0)) part[i] = -1;  // a part that does not pay stays
  // Shortest paths towards the activities that stay, over arcs weighted by their slack;
  // slacks between parts are positive, since a tight arc joins its ends in one part.
  movesteps m(worth.size());
  for (const arc& a : arcs) {
    // earlier: an arc into a part binds it; later: an arc out of a part
    int inside = earlier ? a.to : a.from, other = earlier ? a.from : a.to;
    if (part[inside] < 0 || part[other] == part[inside]) continue;
    long long slack = st[a.to] - st[a.from] - a.lag;
    if (part[other] < 0)
      m.bystaying(part[inside], slack);
    else
      m.bymoving(part[inside], part[other], slack);
  }
  m.settle();
  const std::vector<long long>& step = m.step;
  const long long far = movesteps::far;
  bool moved = false;
  for (int i = 1; i < n; ++i) {
    if (part[i] < 0 || step[part[i]] <= 0 || step[part[i]] == far) continue;
    st[i] += earlier ? -step[part[i]] : step[part[i]];
    moved = true;
  }
  return moved;
}

}  // namespace

std::string ascend(const problem& p, const std::vector<arc>& arcs, double rate, std::vector<int>& st, int rounds) {
  if (rate == 0.0) return "";
  std::vector<long long> at(st.begin(), st.end());
  for (int round = 0; round < rounds; ++round) {
    bool earlier = moveonce(p, arcs, rate, true, at);
    bool later = moveonce(p, arcs, rate, false, at);
    if (!earlier && !later) {
      st.assign(at.begin(), at.end());
      return "";
    }
  }
  return "the moves did not settle within " + std::to_string(rounds) + " rounds";
}

}  // namespace verify
