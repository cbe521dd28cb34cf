// Where a certificate's tree leaves a gap: an optimal schedule, and trees of tight arcs at it
// whose subtree values have the signs the bound needs.
//
// The search accepts subtree values within its threshold of the right sign, so its schedule
// may lie a little below the optimum, and then no tree on that schedule proves the value.
// At an optimum no closed set gains, and then (Farkas) a flow along the tight arcs, at least
// 0 on each, takes in at every activity but the dummy start its present value, the dummy
// start taking in the rest: the multipliers of the dual programme (CERTIFICATE.md, section 2).
// So one maximum flow either finds them or, where it falls short, its minimum cut gives the
// closed sets that gain; these move as in ascent.cpp, and the flow is taken again. Flow pushed
// round a cycle of its arcs keeps every balance, so cycles are cancelled until the arcs with
// flow form a forest, whose flows are then the subtree values of every spanning tree that
// holds it.
//
// Nothing here need be exact: proof.cpp checks the schedule and the trees in integers and
// bounds each tree in its own outward-rounded arithmetic, so a poor tree costs the proof,
// never its soundness.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>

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

// Moves of closed sets from st, each round one maximum flow of the dual's network, until
// that flow's minimum cut shows no set that gains; then the trees of that flow. A set whose
// present values are lost in the flow's rounding, or beyond a double's range below the
// largest, shows in no cut.
std::string settle(const problem& p, const std::vector<arc>& arcs, double rate, std::vector<long long>& st,
                   std::vector<std::vector<int>>& trees) {
  const int n = p.n, source = n, sink = n + 1;
  const int rounds = 1000;
  for (int round = 0;; ++round) {
    // The present values, scaled by a common factor; the dummy start takes in the rest.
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

    // The tight arcs, unbounded, bring each activity its value W net: one with W > 0 passes
    // it on to the sink, one with W < 0 is fed it from the source.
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

    // Where the flow falls short, the source's side of the least minimum cut holds every
    // tight arc's head with its tail (the arcs are unbounded): each part of it that the
    // tight arcs join is worth less than 0 (else the cut without it would be as small) and
    // gains by moving later; each part of the other side is worth 0 or more, and gains by
    // moving earlier where it is worth more. The dummy start's part stays.
    std::vector<char> side = net.reach(source);
    std::vector<int> part(n, -1);
    std::vector<double> sum;
    for (int v = 0; v < n; ++v) {
      if (part[v] >= 0) continue;
      int id = int(sum.size());
      sum.push_back(0.0);
      std::vector<int> todo{v};
      part[v] = id;
      while (!todo.empty()) {
        int x = todo.back();
        todo.pop_back();
        sum[id] += worth[x];
        for (const std::vector<int>* list : {&out[x], &in[x]})
          for (int i : *list) {
            int y = arcs[i].from == x ? arcs[i].to : arcs[i].from;
            if (part[y] < 0 && side[y] == side[v]) part[y] = id, todo.push_back(y);
          }
      }
    }
    // one direction a round, later first: a move's reach then depends on parts moving one way
    std::vector<char> later(sum.size(), 0), earlier(sum.size(), 0);
    bool anylater = false, anyearlier = false;
    for (int v = 1; v < n; ++v) {
      int c = part[v];
      if (c == part[0]) continue;
      if (side[v] && sum[c] < 0) later[c] = 1, anylater = true;
      if (!side[v] && sum[c] > 0) earlier[c] = 1, anyearlier = true;
    }
    if (!anylater && !anyearlier) {
      forest f(arcs, n);
      for (std::size_t i = 0; i < arcs.size(); ++i)
        if (edge[i] >= 0 && net.edges[edge[i] ^ 1].cap > 0) f.add(int(i), net.edges[edge[i] ^ 1].cap);
      trees.clear();
      for (double share : {0.0, 1e-12}) {
        trees.emplace_back();
        if (!hangtree(arcs, f, out, in, largest * share, trees.back()))
          return "the tight arcs at the ascent's end do not reach every activity";
      }
      return "";
    }
    if (round == rounds) return "the moves did not settle within " + std::to_string(rounds) + " rounds";
    bool movelater = anylater && (round % 2 == 0 || !anyearlier);
    const std::vector<char>& moving = movelater ? later : earlier;

    // A part moves as far as the arcs at it allow while the others move too: by the least,
    // over the arcs whose slack its move takes, of slack plus the move of the part at the
    // other end (0 where that part stays); shortest paths from the parts that stay.
    movesteps m(sum.size());
    for (const arc& a : arcs) {
      int inside = movelater ? a.from : a.to, other = movelater ? a.to : a.from;
      int c = part[inside];
      if (!moving[c] || part[other] == c) continue;
      long long slack = st[a.to] - st[a.from] - a.lag;
      if (!moving[part[other]])
        m.bystaying(c, slack);
      else
        m.bymoving(c, part[other], slack);
    }
    m.settle();
    const std::vector<long long>& step = m.step;
    const long long far = movesteps::far;
    bool moved = false;
    for (int v = 1; v < n; ++v) {
      long long by = step[part[v]];
      if (!moving[part[v]] || by <= 0 || by == far) continue;
      st[v] += movelater ? by : -by;
      moved = true;
    }
    if (!moved) return "no arc bounds a move that gains, or none moves";
  }
}

}  // namespace

std::string closingtree(const problem& p, const std::vector<arc>& arcs, double rate, std::vector<long long>& st, bool exhaustive,
                        std::vector<std::vector<int>>& trees) {
  // The dual's flow finds a gaining set in one flow where the closures take two, but its
  // minimum cut may miss a set of values lost in the rounding; the closures of ascent.cpp,
  // each direction on its own, then have the last word on whether any set gains. Bounded,
  // so that a check ends: a round of the closures is two maximum flows over the network.
  const int passes = 5, rounds = 100;
  for (int pass = 0; pass < passes; ++pass) {
    std::string why = settle(p, arcs, rate, st, trees);
    if (!why.empty() || !exhaustive) return why;
    std::vector<int> at(st.size());
    for (std::size_t v = 0; v < st.size(); ++v) {
      if (st[v] < INT_MIN || st[v] > INT_MAX) return "a start beyond the range of an int";
      at[v] = int(st[v]);
    }
    why = ascend(p, arcs, rate, at, rounds);
    if (!why.empty()) return "the ascent: " + why;
    if (std::equal(at.begin(), at.end(), st.begin())) return "";
    st.assign(at.begin(), at.end());
  }
  return "the moves did not settle within " + std::to_string(passes) + " passes";
}

}  // namespace verify
