// Order strength through the strongly connected components: activities on a common
// cycle reach each other, and the components form an acyclic order whose reach sets
// are unions of bit rows, built from the sinks up.
#include "common/orderstrength.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace order {
namespace {

struct closure {
  int words = 0;
  std::vector<int> comp;                         // component of each activity
  std::vector<int> size;                         // activities per component
  std::vector<std::vector<std::uint64_t>> down;  // per component: the activities it reaches, its own included

  bool reaches(int from, int to) const { return (down[comp[from]][to >> 6] >> (to & 63)) & 1; }
};

// Tarjan's algorithm without recursion (a chain of 1000 activities is deep). It closes a
// component only after every component reachable from it, so the rows of all components
// an arc leads to are final when the component's own row is made.
closure build(int n, const std::vector<std::pair<int, int>>& arcs) {
  closure c;
  c.words = (n + 63) / 64;
  std::vector<std::vector<int>> out(n);
  for (auto [i, j] : arcs)
    if (i != j) out[i].push_back(j);
  c.comp.assign(n, -1);
  std::vector<int> index(n, -1), low(n, 0), next(n, 0), stack, frames;
  std::vector<char> onstack(n, 0);
  int counter = 0;
  for (int root = 0; root < n; ++root) {
    if (index[root] >= 0) continue;
    index[root] = low[root] = counter++;
    stack.push_back(root), onstack[root] = 1;
    frames.push_back(root);
    while (!frames.empty()) {
      int v = frames.back();
      if (next[v] < int(out[v].size())) {
        int w = out[v][next[v]++];
        if (index[w] < 0) {
          index[w] = low[w] = counter++;
          stack.push_back(w), onstack[w] = 1;
          frames.push_back(w);
        } else if (onstack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low[frames.back()] = std::min(low[frames.back()], low[v]);
      if (low[v] != index[v]) continue;
      int id = int(c.size.size());
      std::vector<int> mine;
      std::vector<std::uint64_t> row(c.words, 0);
      for (int x = -1; x != v;) {
        x = stack.back();
        stack.pop_back(), onstack[x] = 0;
        c.comp[x] = id;
        mine.push_back(x);
        row[x >> 6] |= std::uint64_t(1) << (x & 63);
      }
      for (int x : mine)
        for (int y : out[x]) {
          int d = c.comp[y];
          if (d == id) continue;
          for (int w = 0; w < c.words; ++w) row[w] |= c.down[d][w];
        }
      c.size.push_back(int(mine.size()));
      c.down.push_back(std::move(row));
    }
  }
  return c;
}

}  // namespace

double strength(int n, const std::vector<std::pair<int, int>>& arcs) {
  if (n < 2) return 0.0;
  closure c = build(n, arcs);
  // Ordered pairs (x, y), x != y, with y reached from x, minus the pairs counted both ways:
  // those inside one component.
  long long reached = 0, twice = 0;
  for (int x = 0; x < n; ++x) {
    for (std::uint64_t w : c.down[c.comp[x]]) reached += __builtin_popcountll(w);
    --reached;
  }
  for (int s : c.size) twice += (long long)s * (s - 1) / 2;
  return double(reached - twice) / (double(n) * (n - 1) / 2.0);
}

double strength(const std::vector<int>& dur, const std::vector<relation>& relations) {
  int total = int(dur.size()), n = total - 2;
  if (n < 2) return 0.0;
  auto real = [&](int x) { return x >= 1 && x <= n; };
  std::set<std::pair<int, int>> named, maximal;  // maximal: (i, j) for a maximal relation of i towards j
  for (const relation& r : relations) named.insert({r.from, r.to});
  std::map<std::pair<int, int>, long long> dist;  // (from, to) -> largest start-to-start distance
  for (const relation& r : relations) {
    if (!real(r.from) || !real(r.to) || r.from == r.to || r.kind < 1 || r.kind > 4) continue;
    long long d = r.value;
    if (r.kind == 2) d -= dur[r.to];
    if (r.kind == 3) d += dur[r.from];
    if (r.kind == 4) d += dur[r.from] - dur[r.to];
    std::pair<int, int> key;
    if (r.type == 1) {
      key = {r.from, r.to};
    } else if (r.type == 2 && named.count({r.to, r.from})) {
      key = {r.to, r.from}, d = -d;
      maximal.insert({r.from, r.to});
    } else {
      continue;
    }
    auto [it, fresh] = dist.emplace(key, d);
    if (!fresh) it->second = std::max(it->second, d);
  }
  // Each pair joined by an arc is ordered once.
  std::set<std::pair<int, int>> joined;
  for (const auto& [key, d] : dist) joined.insert(std::minmax(key.first, key.second));
  std::vector<std::pair<int, int>> base, negative;
  for (auto [i, j] : joined) {
    auto ij = dist.find({i, j}), ji = dist.find({j, i});
    bool maxij = maximal.count({i, j}), maxji = maximal.count({j, i});
    if (maxij != maxji) {
      base.push_back(maxij ? std::make_pair(i, j) : std::make_pair(j, i));
    } else if (ij != dist.end() && ji != dist.end()) {
      if (ij->second >= ji->second) base.push_back({i, j});
      if (ji->second >= ij->second) base.push_back({j, i});
    } else {
      auto one = ij != dist.end() ? ij : ji;
      (one->second >= 0 ? base : negative).push_back(one->first);
    }
  }
  auto shift = [](std::vector<std::pair<int, int>>& arcs) {
    for (auto& [i, j] : arcs) --i, --j;
  };
  shift(base);
  shift(negative);
  std::vector<std::pair<int, int>> kept = base;
  if (!negative.empty()) {
    closure c = build(n, base);
    for (auto [i, j] : negative)
      if (!c.reaches(j, i)) kept.push_back({i, j});
  }
  return strength(n, kept);
}

}  // namespace order
