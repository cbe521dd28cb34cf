// A maximum flow in double: the closure moves of ascent.cpp and the tree at an optimum of
// closing.cpp are found with it.
#pragma once

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

namespace verify {

const double unlimited = std::numeric_limits<double>::infinity();

// Maximum flow by shortest augmenting paths in phases (Dinic). Each augmentation takes
// the smallest residual of its path from every edge, so that edge ends at exactly 0.
struct flownetwork {
  struct edge {
    int to;
    double cap;  // residual
  };
  std::vector<edge> edges;  // edge e and its reverse e^1
  std::vector<std::vector<int>> out;
  std::vector<int> level, next;

  explicit flownetwork(int nodes) : out(nodes) {}

  // Returns the edge's index; the flow through it is then edges[index ^ 1].cap.
  int add(int from, int to, double cap) {
    int index = int(edges.size());
    out[from].push_back(index);
    edges.push_back({to, cap});
    out[to].push_back(int(edges.size()));
    edges.push_back({from, 0.0});
    return index;
  }

  bool levels(int s, int t) {
    level.assign(out.size(), -1);
    std::queue<int> todo;
    level[s] = 0;
    todo.push(s);
    while (!todo.empty()) {
      int v = todo.front();
      todo.pop();
      // no node beyond the sink's level lies on a shortest path to it: the same blocking flow
      if (level[t] >= 0 && level[v] >= level[t]) break;
      for (int e : out[v])
        if (edges[e].cap > 0 && level[edges[e].to] < 0) level[edges[e].to] = level[v] + 1, todo.push(edges[e].to);
    }
    return level[t] >= 0;
  }

  double push(int v, int t, double limit) {
    if (v == t) return limit;
    for (int& k = next[v]; k < int(out[v].size()); ++k) {
      edge& e = edges[out[v][k]];
      if (e.cap <= 0 || level[e.to] != level[v] + 1) continue;
      double got = push(e.to, t, std::min(limit, e.cap));
      if (got > 0) {
        e.cap -= got;
        edges[out[v][k] ^ 1].cap += got;
        return got;
      }
    }
    return 0.0;
  }

  void maxflow(int s, int t) {
    while (levels(s, t)) {
      next.assign(out.size(), 0);
      while (push(s, t, unlimited) > 0) {
      }
    }
  }

  // The nodes reachable from s in the residual network: the source side of a minimum cut.
  std::vector<char> reach(int s) const {
    std::vector<char> seen(out.size(), 0);
    std::queue<int> todo;
    seen[s] = 1;
    todo.push(s);
    while (!todo.empty()) {
      int v = todo.front();
      todo.pop();
      for (int e : out[v])
        if (edges[e].cap > 0 && !seen[edges[e].to]) seen[edges[e].to] = 1, todo.push(edges[e].to);
    }
    return seen;
  }
};

// How far each part of a move may go while the others move too: the least, over the arcs
// whose slack its move takes, of that slack plus the move of the part at the arc's other
// end (0 where that part stays). Shortest paths from the parts bound by a part that stays;
// slacks are never negative, so the parts settle in the order of their steps.
struct movesteps {
  static constexpr long long far = std::numeric_limits<long long>::max();
  std::vector<long long> step;                                // far: no arc bounds the part
  std::vector<std::vector<std::pair<int, long long>>> binds;  // (part whose step it bounds, slack)

  explicit movesteps(std::size_t parts) : step(parts, far), binds(parts) {}

  // An arc of this slack from part to one that stays.
  void bystaying(int part, long long slack) {
    if (slack < step[part]) step[part] = slack, next.push({slack, part});
  }
  // An arc of this slack that part's move takes, whose other end lies in the moving part by.
  void bymoving(int part, int by, long long slack) { binds[by].push_back({part, slack}); }

  void settle() {
    std::vector<char> done(step.size(), 0);
    while (!next.empty()) {
      auto [d, c] = next.top();
      next.pop();
      if (done[c]) continue;
      done[c] = 1;
      for (auto [bound, slack] : binds[c])
        if (d + slack < step[bound]) step[bound] = d + slack, next.push({step[bound], bound});
    }
  }

 private:
  using entry = std::pair<long long, int>;
  std::priority_queue<entry, std::vector<entry>, std::greater<entry>> next;
};

}  // namespace verify
