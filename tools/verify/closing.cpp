// Where a certificate's tree leaves a gap: an optimal schedule, and a tree of tight arcs at it
// whose subtree values have the signs the bound needs.
//
// The search accepts subtree values within its threshold of the right sign, so its schedule
// may lie a little below the optimum, and then no tree on that schedule proves the value. The
// ascent of ascent.cpp moves closed sets from it until none gains. There (Farkas) a flow along
// the tight arcs, at least 0 on each, takes in at every activity but the dummy start its
// present value, the dummy start taking in the rest: the multipliers of the dual programme
// (CERTIFICATE.md, section 2). A maximum flow finds one; flow pushed round a cycle of its arcs
// keeps every balance, so cycles are cancelled until the arcs with flow form a forest, whose
// flows are then the subtree values of every spanning tree that holds it.
//
// Nothing here need be exact: proof.cpp checks the schedule and the tree in integers and
// bounds the tree in its own outward-rounded arithmetic, so a poor tree costs the proof,
// never its soundness.
#include <climits>
#include <cmath>
#include <numeric>

#include "verify/certificate.h"
#include "verify/flow.h"

namespace verify {
namespace {

// Sets of activities that only ever merge.
struct components {
  std::vector<int> up;
  explicit components(int n) : up(n) { std::iota(up.begin(), up.end(), 0); }
  int top(int x) {
    while (up[x] != x) x = up[x] = up[up[x]];
    return x;
  }
  bool join(int a, int b) {
    a = top(a), b = top(b);
    if (a == b) return false;
    up[a] = b;
    return true;
  }
};

// A forest of arcs with flow, cycles cancelled as arcs join it.
struct forest {
  struct member {
    int arc;
    double flow;
  };
  const std::vector<arc>& arcs;
  std::vector<member> members;          // emptied members stay, with flow 0
  std::vector<std::vector<int>> at;     // the members at each activity
  components parts;
  std::vector<int> seen, via, todo;
  int stamp = 0;

  forest(const std::vector<arc>& all, int n) : arcs(all), at(n), parts(n), seen(n, 0), via(n, -1) {}

  void link(int arc, double flow) {
    members.push_back({arc, flow});
    at[arcs[arc].from].push_back(int(members.size()) - 1);
    at[arcs[arc].to].push_back(int(members.size()) - 1);
  }
  void unlink(int m) {
    for (int end : {arcs[members[m].arc].from, arcs[members[m].arc].to}) {
      std::vector<int>& list = at[end];
      for (int& x : list)
        if (x == m) {
          x = list.back();
          list.pop_back();
          break;
        }
    }
    members[m].flow = 0.0;
  }
  int otherend(int m, int v) const { return arcs[members[m].arc].from == v ? arcs[members[m].arc].to : arcs[members[m].arc].from; }

  // The arc a -> b with its flow. Where the forest joins a and b already, flow goes back
  // round the cycle (against the new arc, then from a to b along the forest) until the
  // first of the arcs that lose it empties: the new arc, or one of the forest's, which
  // leaves; the parts stay as they were.
  void add(int arc, double flow) {
    int a = arcs[arc].from, b = arcs[arc].to;
    if (parts.join(a, b)) {
      link(arc, flow);
      return;
    }
    ++stamp;
    seen[a] = stamp;
    todo.assign(1, a);
    for (std::size_t head = 0; head < todo.size() && seen[b] != stamp; ++head)
      for (int m : at[todo[head]]) {
        int w = otherend(m, todo[head]);
        if (seen[w] != stamp) seen[w] = stamp, via[w] = m, todo.push_back(w);
      }
    // from b back to a: a member that points from w towards a runs against the way a -> b
    double least = flow;
    int empties = -1;
    for (int w = b; w != a; w = otherend(via[w], w)) {
      const member& m = members[via[w]];
      if (arcs[m.arc].from == w && m.flow < least) least = m.flow, empties = via[w];
    }
    for (int w = b; w != a; w = otherend(via[w], w)) {
      member& m = members[via[w]];
      m.flow += arcs[m.arc].from == w ? -least : least;
    }
    if (empties < 0) return;
    unlink(empties);
    link(arc, flow - least);
  }
};

// The forest's arcs with flow above significant, then the rest hung from the dummy start's
// side, into tree as closingtree gives it; false where the tight arcs do not reach every
// activity. Below a tree arc away from the root a subtree of the wrong sign costs the bound
// no more than its value; below one towards the root, that times how far its activities
// could move earlier. So a part whose value is lost in the rounding hangs by a tight arc
// away from the root where there is one, towards it only where there is none.
bool hangtree(const std::vector<arc>& arcs, const forest& f, const std::vector<std::vector<int>>& out,
              const std::vector<std::vector<int>>& in, double significant, std::vector<int>& tree) {
  const int n = int(out.size());
  std::vector<std::vector<int>> links(n);
  components parts(n);
  for (const forest::member& m : f.members)
    if (m.flow > significant && parts.join(arcs[m.arc].from, arcs[m.arc].to)) {
      links[arcs[m.arc].from].push_back(m.arc);
      links[arcs[m.arc].to].push_back(m.arc);
    }
  std::vector<std::vector<int>> members(n);
  for (int v = 0; v < n; ++v) members[parts.top(v)].push_back(v);
  std::vector<char> reached(n, 0);
  std::vector<int> queue, towards;
  auto reach = [&](int v) {
    for (int m : members[parts.top(v)]) reached[m] = 1, queue.push_back(m);
  };
  auto hang = [&](int arc) {
    links[arcs[arc].from].push_back(arc);
    links[arcs[arc].to].push_back(arc);
  };
  reach(0);
  for (std::size_t head = 0;;) {
    for (; head < queue.size(); ++head) {
      int x = queue[head];
      for (int i : out[x])
        if (!reached[arcs[i].to]) hang(i), reach(arcs[i].to);
      for (int i : in[x])
        if (!reached[arcs[i].from]) towards.push_back(i);
    }
    while (!towards.empty() && reached[arcs[towards.back()].from]) towards.pop_back();
    if (towards.empty()) break;
    int i = towards.back();
    hang(i), reach(arcs[i].from);
  }
  if (int(queue.size()) < n) return false;

  // each activity's arc to its parent, from the dummy start down
  tree.assign(n, -1);
  std::vector<char> placed(n, 0);
  std::vector<int> order{0};
  placed[0] = 1;
  for (std::size_t k = 0; k < order.size(); ++k)
    for (int i : links[order[k]]) {
      int w = arcs[i].from == order[k] ? arcs[i].to : arcs[i].from;
      if (!placed[w]) placed[w] = 1, tree[w] = i, order.push_back(w);
    }
  return true;
}

}  // namespace

std::string closingtree(const problem& p, const std::vector<arc>& arcs, double rate, std::vector<long long>& st,
                        std::vector<std::vector<int>>& trees) {
  const int n = p.n, source = n, sink = n + 1;
  std::vector<int> at(n);
  for (int v = 0; v < n; ++v) {
    if (st[v] < INT_MIN || st[v] > INT_MAX) return "a start beyond the range of an int";
    at[v] = int(st[v]);
  }
  std::string why = ascend(p, arcs, rate, at, 1000);
  if (!why.empty()) return "the ascent from the schedule: " + why;
  st.assign(at.begin(), at.end());

  // The present values, scaled by a common factor, as the ascent takes them.
  double top = -unlimited;
  for (int v = 1; v < n; ++v)
    if (p.cf[v] != 0) top = std::max(top, -rate * double(st[v] + p.dur[v]));
  std::vector<double> worth(n, 0.0);
  double largest = 0.0, rest = 0.0;
  for (int v = 1; v < n; ++v)
    if (p.cf[v] != 0) {
      worth[v] = p.cf[v] * std::exp(-rate * double(st[v] + p.dur[v]) - top);
      largest = std::max(largest, std::fabs(worth[v]));
      rest += worth[v];
    }
  worth[0] = -rest;

  // An activity that takes in more than it gives is fed from the source, one that gives
  // more drains into the sink; the tight arcs carry the rest, unbounded.
  flownetwork net(n + 2);
  for (int v = 0; v < n; ++v) {
    if (worth[v] < 0) net.add(source, v, -worth[v]);
    if (worth[v] > 0) net.add(v, sink, worth[v]);
  }
  std::vector<std::vector<int>> out(n), in(n);  // tight arcs by index
  std::vector<int> edge(arcs.size(), -1);
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    const arc& a = arcs[i];
    if (a.from == a.to || st[a.to] - st[a.from] != a.lag) continue;
    edge[i] = net.add(a.from, a.to, unlimited);
    out[a.from].push_back(int(i));
    in[a.to].push_back(int(i));
  }
  net.maxflow(source, sink);

  forest f(arcs, n);
  for (std::size_t i = 0; i < arcs.size(); ++i)
    if (edge[i] >= 0 && net.edges[edge[i] ^ 1].cap > 0) f.add(int(i), net.edges[edge[i] ^ 1].cap);

  trees.clear();
  for (double share : {0.0, 1e-12}) {
    trees.emplace_back();
    if (!hangtree(arcs, f, out, in, largest * share, trees.back())) return "the tight arcs at the ascent's end do not reach every activity";
  }
  return "";
}

}  // namespace verify
