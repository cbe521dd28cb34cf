// Order strength through the strongly connected components: activities on a common
// cycle reach each other, and the components form an acyclic order. Reach is counted for
// 64 activities at a time, one bit each carried down the components in order, so memory
// stays linear in the arcs (bit rows for all activities would take n^2/8 bytes).
#include "common/orderstrength.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace order {
namespace {

struct closure {
  int n = 0;
  std::vector<int> comp;             // component of each activity
  std::vector<int> size;             // activities per component
  std::vector<int> first, next;      // the components each one leads to (CSR by component)

  // mask[c]: which of the activities from..from+63 reach component c (their own included).
  // Components are numbered sinks first, so each one is final before it is passed on.
  void carry(int from, std::vector<std::uint64_t>& mask) const {
    mask.assign(size.size(), 0);
    for (int x = from; x < std::min(n, from + 64); ++x) mask[comp[x]] |= std::uint64_t(1) << (x - from);
    for (int c = int(size.size()) - 1; c >= 0; --c)
      if (mask[c])
        for (int i = first[c]; i < first[c + 1]; ++i) mask[next[i]] |= mask[c];
  }
};

// Tarjan's algorithm without recursion (a chain of 1000 activities is deep). It closes a
// component only after every component reachable from it, so the components an arc leads
// to have lower numbers than its own.
closure build(int n, const std::vector<std::pair<int, int>>& arcs) {
  closure c;
  c.n = n;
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
      int id = int(c.size.size()), members = 0;
      for (int x = -1; x != v; ++members) {
        x = stack.back();
        stack.pop_back(), onstack[x] = 0;
        c.comp[x] = id;
      }
      c.size.push_back(members);
    }
  }
  int comps = int(c.size.size());
  c.first.assign(comps + 1, 0);
  for (int x = 0; x < n; ++x)
    for (int y : out[x])
      if (c.comp[y] != c.comp[x]) ++c.first[c.comp[x] + 1];
  for (int q = 0; q < comps; ++q) c.first[q + 1] += c.first[q];
  c.next.resize(c.first[comps]);
  std::vector<int> fill(c.first.begin(), c.first.end() - 1);
  for (int x = 0; x < n; ++x)
    for (int y : out[x])
      if (c.comp[y] != c.comp[x]) c.next[fill[c.comp[x]]++] = c.comp[y];
  return c;
}

}  // namespace

double strength(int n, const std::vector<std::pair<int, int>>& arcs) {
  if (n < 2) return 0.0;
  closure c = build(n, arcs);
  // Ordered pairs (x, y), x != y, with y reached from x, minus the pairs counted both ways:
  // those inside one component.
  long long reached = 0, twice = 0;
  std::vector<std::uint64_t> mask;
  for (int from = 0; from < n; from += 64) {
    c.carry(from, mask);
    for (std::size_t q = 0; q < mask.size(); ++q) reached += (long long)__builtin_popcountll(mask[q]) * c.size[q];
  }
  reached -= n;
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
    // Whether j reaches i, asked for the heads j of 64 activities at a time.
    closure c = build(n, base);
    std::sort(negative.begin(), negative.end(), [](auto a, auto b) { return a.second < b.second; });
    std::vector<std::uint64_t> mask;
    for (std::size_t at = 0; at < negative.size();) {
      int from = negative[at].second;
      c.carry(from, mask);
      for (; at < negative.size() && negative[at].second < from + 64; ++at) {
        auto [i, j] = negative[at];
        if (!((mask[c.comp[i]] >> (j - from)) & 1)) kept.push_back({i, j});
      }
    }
  }
  return strength(n, kept);
}

}  // namespace order
