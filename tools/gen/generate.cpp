// Builds one random instance: a precedence order of minimal relations, the dummy arcs
// that make every activity hang between the dummies, and maximal lags that the earliest
// schedule satisfies, so the instance is feasible unless a fault is asked for.
#include "gen/gen.h"

#include "common/orderstrength.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace gen {
namespace {

// splitmix64: small, fast and the same on every platform, unlike the library's distributions.
struct rng {
  std::uint64_t s;
  rng(std::uint64_t seed, std::uint64_t stream) : s(seed * 0x9E3779B97F4A7C15ull ^ (stream + 0x632BE59BD9B4E019ull)) {
    next();
    next();
  }
  std::uint64_t next() {
    s += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int uniform(int lo, int hi) {
    std::uint64_t span = std::uint64_t(std::int64_t(hi) - lo) + 1;
    return int(std::int64_t(lo) + std::int64_t(next() % span));
  }
  double unit() { return double(next() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return unit() < p; }
};

const long long none = LLONG_MIN / 4;

// The start-to-start distance of a minimal relation of i's record towards j is its value
// plus this offset; a maximal relation of i's record puts minus (value + offset) into j's row.
int offset(int kind, int di, int dj) {
  switch (kind) {
    case 1: return 0;
    case 2: return -dj;
    case 3: return di;
    default: return di - dj;
  }
}

struct builder {
  const params& p;
  rng& r;
  instance& inst;
  std::map<std::pair<int, int>, int> eff;  // (from, to) -> largest distance
  std::set<std::pair<int, int>> named;     // (record, successor) pairs written so far

  int dur(int x) const { return inst.acts[x].dur; }

  int pickkind() {
    int total = p.kinds[0] + p.kinds[1] + p.kinds[2] + p.kinds[3];
    int v = r.uniform(0, total - 1);
    for (int k = 0; k < 4; ++k) {
      if (v < p.kinds[k]) return k + 1;
      v -= p.kinds[k];
    }
    return 1;
  }
  void effective(int from, int to, int lag) {
    auto [it, fresh] = eff.emplace(std::make_pair(from, to), lag);
    if (!fresh) it->second = std::max(it->second, lag);
  }
  bool lists(int i, int j) const { return named.count({i, j}) > 0; }
  void write(int i, const entry& e) {
    inst.acts[i].entries.push_back(e);
    named.insert({i, e.succ});
  }
  // start(j) >= start(i) + lag, written as a minimal relation in i's record.
  void addmin(int i, int j, int lag) {
    int kind = pickkind();
    write(i, {j, 1, kind, lag - offset(kind, dur(i), dur(j))});
    effective(i, j, lag);
  }
  // start(i) >= start(j) - span, written as a maximal relation in i's record towards j.
  // It takes effect only once j's record lists i; effect says whether to count it.
  void addmax(int i, int j, int span, bool effect) {
    int kind = pickkind();
    write(i, {j, 2, kind, span - offset(kind, dur(i), dur(j))});
    if (effect) effective(j, i, -span);
  }
  // A maximal lag from a towards b, in one of the two ways a file can hold it.
  void maxlag(int a, int b, int span) {
    if (r.chance(p.maxasmin)) {
      addmin(b, a, -span);
      return;
    }
    addmax(a, b, span, true);
    // b's record must name a for the lag to count; a weaker minimal relation does that
    // without changing the distance.
    if (!lists(b, a)) addmin(b, a, -span - r.uniform(1, 10));
  }
};

std::vector<std::pair<int, int>> orderpairs(const params& p, int n, rng& r) {
  std::vector<std::pair<int, int>> pairs;
  long long total = (long long)n * (n - 1) / 2;
  if (total == 0) return pairs;
  if (p.os >= 0) {
    // Add incomparable pairs until the transitive closure covers the wanted share.
    int words = (n + 63) / 64;
    std::vector<std::vector<std::uint64_t>> reach(n, std::vector<std::uint64_t>(words, 0));
    auto has = [&](int a, int b) { return (reach[a][b >> 6] >> (b & 63)) & 1; };
    long long want = (long long)std::ceil(p.os * double(total) - 1e-9), have = 0;
    std::vector<int> closed(n, 0);  // closed[x]: pairs (x, y), x < y, in the closure
    while (have < want) {
      int a = -1, b = -1;
      for (int t = 0; t < 64 && a < 0; ++t) {
        int x = r.uniform(0, n - 1), y = r.uniform(0, n - 1);
        if (x == y) continue;
        if (x > y) std::swap(x, y);
        if (!has(x, y)) a = x, b = y;
      }
      if (a < 0) {
        // The pick-th open pair in (x, y) order, found by the rows' counts of closed pairs
        // rather than a list of all open pairs (n^2/2 of them on large networks).
        long long pick = r.uniform(0, int(total - have) - 1);
        int x = 0;
        for (long long open; pick >= (open = n - 1 - x - closed[x]); pick -= open) ++x;
        for (int y = x + 1;; ++y)
          if (!has(x, y) && pick-- == 0) {
            a = x, b = y;
            break;
          }
      }
      pairs.push_back({a, b});
      std::vector<std::uint64_t> gain = reach[b];
      gain[b >> 6] |= std::uint64_t(1) << (b & 63);
      // The closure is transitive: a row that reaches b holds b's row already, and the
      // gain has no bit below b.
      for (int x = 0; x <= a; ++x) {
        if ((x != a && !has(x, a)) || has(x, b)) continue;
        for (int w = b >> 6; w < words; ++w) {
          std::uint64_t fresh = gain[w] & ~reach[x][w];
          have += __builtin_popcountll(fresh);
          closed[x] += __builtin_popcountll(fresh);
          reach[x][w] |= fresh;
        }
      }
    }
  } else {
    long long want = std::min(total, std::llround(p.succ * n));
    if (want * 2 > total) {
      for (int x = 0; x < n; ++x)
        for (int y = x + 1; y < n; ++y) pairs.push_back({x, y});
      for (int i = int(pairs.size()) - 1; i > 0; --i) std::swap(pairs[i], pairs[r.uniform(0, i)]);
      pairs.resize(want);
    } else {
      std::set<std::pair<int, int>> seen;
      while ((long long)pairs.size() < want) {
        int x = r.uniform(0, n - 1), y = r.uniform(0, n - 1);
        if (x == y) continue;
        if (x > y) std::swap(x, y);
        if (seen.insert({x, y}).second) pairs.push_back({x, y});
      }
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Resources, availabilities and durations of the non-dummy activities.
void drawactivities(const params& p, rng& r, instance& inst, int n) {
  int total = n + 2;
  for (int q = 0; q < p.res; ++q) inst.avail.push_back(r.uniform(p.avail.lo, p.avail.hi));
  inst.acts.resize(total);
  for (int x = 0; x < total; ++x) inst.acts[x].req.assign(p.res, 0);
  for (int x = 1; x <= n; ++x) {
    inst.acts[x].dur = r.uniform(p.dur.lo, p.dur.hi);
    for (int q = 0; q < p.res; ++q) inst.acts[x].req[q] = std::min(r.uniform(p.req.lo, p.req.hi), inst.avail[q]);
  }
}

// Entries of each record in random order, and the arcs and pairs the instance records.
void finish(rng& r, builder& b, instance& inst) {
  for (activity& act : inst.acts)
    for (int i = int(act.entries.size()) - 1; i > 0; --i) std::swap(act.entries[i], act.entries[r.uniform(0, i)]);
  for (auto& [key, lag] : b.eff)
    if (key.first != key.second || lag > 0) inst.arcs.push_back({key.first, key.second, lag});
}

// The shape of the public RCPSP/max networks. The activities form blocks in a random
// order, each a strong component or a single activity. Minimal lags run forward: from a
// block to a later one, or within a component from an earlier member to a later one, so
// that the earliest starts follow from one sweep in block order. Maximal lags run back
// within a component and hold in the earliest schedule (their span is at least the
// distance of the earliest starts), so the instance is feasible. A component is strong:
// its first member reaches every other along a tree of forward arcs, and every other
// member reaches one of its tree ancestors by a maximal lag. The blocks are joined as an
// acyclic graph: every block has an arc from the dummy start or an earlier block and one
// to the dummy end or a later block, the rest at random.
instance generateshape(const params& p, int k) {
  rng r(p.seed, std::uint64_t(std::int64_t(k)));
  int n = r.uniform(p.acts.lo, p.acts.hi);
  int total = n + 2, end = total - 1;
  instance inst;
  builder b{p, r, inst, {}, {}};
  drawactivities(p, r, inst, n);

  // Component sizes: two members each, the rest split at random cut points.
  int members = int(std::lround(p.compshare * n));
  int nrcomp = std::min(r.uniform(p.comps.lo, p.comps.hi), members / 2);
  if (nrcomp == 0) members = 0;
  std::vector<int> cuts{0, members - 2 * nrcomp};
  for (int c = 1; c < nrcomp; ++c) cuts.push_back(r.uniform(0, members - 2 * nrcomp));
  std::sort(cuts.begin(), cuts.end());
  std::vector<int> label(n);
  for (int i = 0; i < n; ++i) label[i] = i + 1;
  for (int i = n - 1; i > 0; --i) std::swap(label[i], label[r.uniform(0, i)]);
  std::vector<std::vector<int>> blocks;
  int next = 0;
  for (int c = 0; c < nrcomp; ++c) {
    int size = 2 + cuts[c + 1] - cuts[c];
    blocks.emplace_back(label.begin() + next, label.begin() + next + size);
    next += size;
  }
  for (; next < n; ++next) blocks.push_back({label[next]});
  for (int i = int(blocks.size()) - 1; i > 0; --i) std::swap(blocks[i], blocks[r.uniform(0, i)]);
  // order: the activities block after block; blockof and blockend by activity.
  std::vector<int> order, blockof(total, -1), blockend(total, 0);
  for (int q = 0; q < int(blocks.size()); ++q) {
    for (int x : blocks[q]) blockof[x] = q, order.push_back(x);
    for (int x : blocks[q]) blockend[x] = int(order.size());
  }
  std::vector<int> place(total, 0);
  for (int i = 0; i < n; ++i) place[order[i]] = i;

  std::set<std::pair<int, int>> arcs;  // distinct arcs made so far
  auto forward = [&](int a, int c) {
    if (!arcs.insert({a, c}).second) return false;
    if (a == 0 || c == end) {
      b.addmin(a, c, a == 0 ? 0 : inst.acts[a].dur);
      return true;
    }
    int kind = b.pickkind(), value = r.uniform(p.lag.lo, p.lag.hi);
    b.write(a, {c, 1, kind, value});
    b.effective(a, c, value + offset(kind, inst.acts[a].dur, inst.acts[c].dur));
    inst.pairs.push_back({a, c});
    return true;
  };

  long long want = std::llround(p.arcs * total);
  long long inner = std::llround(p.inside * double(want));
  long long innerback = std::llround(p.back * double(inner));
  // Tree of forward arcs in each component, then as many more as its share of the forward
  // arcs inside asks for, within the pairs it has.
  std::vector<int> parent(total, -1);
  for (const std::vector<int>& block : blocks) {
    int m = int(block.size());
    if (m < 2) continue;
    for (int i = 1; i < m; ++i) {
      parent[block[i]] = block[r.uniform(0, i - 1)];
      forward(parent[block[i]], block[i]);
    }
    long long pairs = (long long)m * (m - 1) / 2;
    long long share = std::min(pairs, std::llround(double(inner - innerback) * m / std::max(1, members)));
    for (long long made = m - 1, tries = 0; made < share && tries < 20 * share; ++tries) {
      int a = r.uniform(0, m - 1), c = r.uniform(0, m - 1);
      if (a == c) continue;
      if (a > c) std::swap(a, c);
      made += forward(block[a], block[c]);
    }
  }
  // Every block is entered from the dummy start or an earlier block, and left towards
  // the dummy end or a later block.
  for (int q = 0; q < int(blocks.size()); ++q) {
    int first = place[blocks[q][0]], last = place[blocks[q].back()];
    int x = blocks[q][r.uniform(0, int(blocks[q].size()) - 1)];
    int t = r.uniform(0, first);
    forward(t == 0 ? 0 : order[t - 1], x);
    x = blocks[q][r.uniform(0, int(blocks[q].size()) - 1)];
    t = r.uniform(last + 1, n);
    forward(x, t == n ? end : order[t]);
  }
  // More arcs between blocks, up to the number asked for less the maximal lags to come.
  long long between = want - innerback - (long long)arcs.size();
  for (long long tries = 0; between > 0 && tries < 20 * want; ++tries) {
    int a = order[r.uniform(0, n - 1)];
    if (blockend[a] >= n) continue;
    between -= forward(a, order[r.uniform(blockend[a], n - 1)]);
  }

  // Earliest starts in block order; an arc from the dummy start keeps each at 0 or later.
  std::vector<long long> est(total, none);
  est[0] = 0;
  std::vector<std::vector<std::pair<int, int>>> into(total), outof(total);
  for (auto& [key, lag] : b.eff) into[key.second].push_back({key.first, lag});
  for (int x : order) {
    long long e = none;
    for (auto [from, lag] : into[x])
      if (est[from] != none) e = std::max(e, est[from] + lag);
    if (e == none || e < 0) {
      if (arcs.insert({0, x}).second) b.addmin(0, x, 0);
      e = std::max(e, 0LL);
    }
    est[x] = e;
  }
  // Every activity finishes before the dummy end starts.
  for (auto& [key, lag] : b.eff) outof[key.first].push_back({key.second, lag});
  std::vector<long long> tail(total, none);
  tail[end] = 0;
  for (int i = n - 1; i >= 0; --i) {
    int x = order[i];
    long long t = none;
    for (auto [to, lag] : outof[x])
      if (tail[to] != none) t = std::max(t, tail[to] + lag);
    if (t == none || t < inst.acts[x].dur) {
      if (arcs.insert({x, end}).second) b.addmin(x, end, inst.acts[x].dur);
      t = std::max(t, (long long)inst.acts[x].dur);
    }
    tail[x] = t;
  }
  for (auto& [key, lag] : b.eff)
    if (key.second == end && est[key.first] != none) est[end] = std::max(est[end], est[key.first] + lag);

  // A maximal lag from c back to the earlier member a, with room beyond the distance of
  // their earliest starts; as a relation of type 2 where a's record already lists c.
  auto back = [&](int c, int a, long long room) {
    if (!arcs.insert({c, a}).second) return false;
    int span = int(std::max(0LL, est[c] - est[a]) + room);
    if (b.lists(a, c)) b.maxlag(a, c, span);
    else b.addmin(c, a, -span);
    return true;
  };
  if (p.faults & fault_cycle) {
    // A maximal lag tighter than the minimal lag of a forward pair.
    std::vector<std::pair<int, int>> inner;
    for (auto [a, c] : inst.pairs) inner.push_back({a, c});
    if (!inner.empty()) {
      auto [a, c] = inner[r.uniform(0, int(inner.size()) - 1)];
      b.maxlag(a, c, b.eff[{a, c}] - 1 - r.uniform(0, 2));
      arcs.insert({c, a});
    } else {
      int x = n >= 1 ? label[0] : 0;
      b.write(x, {x, 1, 1, r.uniform(1, 3)});
      b.effective(x, x, inst.acts[x].entries.back().value);
    }
  }
  for (const std::vector<int>& block : blocks) {
    int m = int(block.size());
    if (m < 2) continue;
    for (int i = 1; i < m; ++i) {
      std::vector<int> up;
      for (int a = parent[block[i]]; a >= 0; a = parent[a]) up.push_back(a);
      back(block[i], up[r.uniform(0, int(up.size()) - 1)], r.uniform(p.slack.lo, p.slack.hi));
    }
    long long pairs = (long long)m * (m - 1) / 2;
    long long share = std::min(pairs, std::llround(double(innerback) * m / std::max(1, members)));
    for (long long made = m - 1, tries = 0; made < share && tries < 20 * share; ++tries) {
      int a = r.uniform(0, m - 1), c = r.uniform(0, m - 1);
      if (a == c) continue;
      if (a > c) std::swap(a, c);
      made += back(block[c], block[a], r.uniform(p.slack.lo, p.slack.hi));
    }
  }
  finish(r, b, inst);
  return inst;
}

}  // namespace

instance generate(const params& p, int k) {
  if (p.comps.hi > 0) return generateshape(p, k);
  rng r(p.seed, std::uint64_t(std::int64_t(k)));
  int n = r.uniform(p.acts.lo, p.acts.hi);
  int total = n + 2, end = total - 1;
  instance inst;
  builder b{p, r, inst, {}, {}};

  drawactivities(p, r, inst, n);

  // label[pos]: the activity at position pos of the precedence order; files are not sorted.
  std::vector<int> label(n);
  for (int i = 0; i < n; ++i) label[i] = i + 1;
  for (int i = n - 1; i > 0; --i) std::swap(label[i], label[r.uniform(0, i)]);

  std::vector<std::pair<int, int>> pairs = orderpairs(p, n, r);
  if ((p.faults & fault_cycle) && pairs.empty() && n >= 2) pairs.push_back({0, 1});
  int ux = (p.faults & fault_unreached) ? r.uniform(0, n - 1) : -1;
  int dx = (p.faults & fault_deadend) ? r.uniform(0, n - 1) : -1;
  if (ux >= 0) inst.unreached = label[ux];
  if (dx >= 0) inst.deadend = label[dx];

  std::vector<char> hasin(n, 0), hasout(n, 0);
  std::vector<std::pair<int, int>> kept;
  for (auto [pa, pb] : pairs) {
    if (pb == ux || pa == dx) continue;
    int lag = 0, kind = b.pickkind();
    int a = label[pa], c = label[pb];
    int value = r.uniform(p.lag.lo, p.lag.hi);
    lag = value + offset(kind, inst.acts[a].dur, inst.acts[c].dur);
    b.write(a, {c, 1, kind, value});
    b.effective(a, c, lag);
    hasin[pb] = hasout[pa] = 1;
    kept.push_back({pa, pb});
  }
  for (int pos = 0; pos < n; ++pos) {
    if (!hasin[pos] && pos != ux) b.addmin(0, label[pos], 0);
    if (!hasout[pos] && pos != dx) b.addmin(label[pos], end, inst.acts[label[pos]].dur);
  }

  // Earliest starts in precedence order. A negative lag can pull an activity before the
  // dummy start; an arc from the dummy start keeps it at 0 or later.
  std::vector<long long> est(total, none);
  est[0] = 0;
  std::vector<std::vector<std::pair<int, int>>> into(total), outof(total);  // (other end, distance)
  for (auto& [key, lag] : b.eff) into[key.second].push_back({key.first, lag});
  for (int pos = 0; pos < n; ++pos) {
    int x = label[pos];
    long long e = none;
    for (auto [from, lag] : into[x])
      if (est[from] != none) e = std::max(e, est[from] + lag);
    if (pos != ux && (e == none || e < 0)) {
      b.addmin(0, x, 0);
      e = 0;
    }
    est[x] = e;
  }
  // Every activity must finish before the dummy end starts: add the arc where no path says so.
  for (auto& [key, lag] : b.eff) outof[key.first].push_back({key.second, lag});
  std::vector<long long> tail(total, none);
  tail[end] = 0;
  for (int pos = n - 1; pos >= 0; --pos) {
    int x = label[pos];
    long long t = none;
    for (auto [to, lag] : outof[x])
      if (tail[to] != none) t = std::max(t, tail[to] + lag);
    if (pos != dx && (t == none || t < inst.acts[x].dur)) {
      b.addmin(x, end, inst.acts[x].dur);
      t = std::max(t, (long long)inst.acts[x].dur);
    }
    tail[x] = t;
  }
  for (auto& [key, lag] : b.eff)
    if (key.second == end && est[key.first] != none) est[end] = std::max(est[end], est[key.first] + lag);

  // The loose maximal relation and the positive cycle each take one pair of their own.
  // A maximal lag adds an arc the other way, which would reach the unreached activity or
  // lead the dead end on: their pairs get none.
  std::vector<char> taken(kept.size(), 0);
  for (int i = 0; i < int(kept.size()); ++i)
    if (kept[i].first == ux || kept[i].second == ux || kept[i].first == dx || kept[i].second == dx) taken[i] = 1;
  auto takepair = [&]() -> int {
    std::vector<int> open;
    for (int i = 0; i < int(kept.size()); ++i)
      if (!taken[i]) open.push_back(i);
    if (open.empty()) return -1;
    int i = open[r.uniform(0, int(open.size()) - 1)];
    taken[i] = 1;
    return i;
  };
  if (p.faults & fault_loosemax) {
    int i = takepair();
    if (i >= 0) {
      int a = label[kept[i].first], c = label[kept[i].second];
      b.addmax(a, c, int(est[c] - est[a]), false);
    } else {
      int x = (n >= 1 && ux != 0) ? label[0] : end;
      b.addmax(0, x, int(std::max(0LL, est[x])), false);
    }
  }
  if (p.faults & fault_cycle) {
    int i = takepair();
    if (i >= 0) {
      int a = label[kept[i].first], c = label[kept[i].second];
      b.maxlag(a, c, b.eff[{a, c}] - 1 - r.uniform(0, 2));
    } else {
      int x = n >= 1 ? label[0] : 0;
      b.write(x, {x, 1, 1, r.uniform(1, 3)});
      b.effective(x, x, inst.acts[x].entries.back().value);
    }
  }
  for (int i = 0; i < int(kept.size()); ++i) {
    if (taken[i] || !r.chance(p.maxshare)) continue;
    int a = label[kept[i].first], c = label[kept[i].second];
    b.maxlag(a, c, int(est[c] - est[a]) + r.uniform(p.slack.lo, p.slack.hi));
  }

  finish(r, b, inst);
  for (auto [pa, pb] : kept) inst.pairs.push_back({label[pa], label[pb]});
  return inst;
}

std::string overflow(const instance& inst) {
  std::vector<int> named(inst.acts.size(), 0);
  // The solver takes as many entries per record, and naming one activity, as its limit of
  // activities: 1000, or the file's own count when it reads a larger file.
  std::size_t most = std::max<std::size_t>(1000, inst.acts.size());
  std::string shown = std::to_string(most);
  for (std::size_t i = 0; i < inst.acts.size(); ++i) {
    if (inst.acts[i].entries.size() > most)
      return "activity " + std::to_string(i + 1) + " would list " + std::to_string(inst.acts[i].entries.size()) +
             " successors; the solver reads at most " + shown + " per record; lower --succ or --os";
    for (const entry& e : inst.acts[i].entries)
      if (std::size_t(++named[e.succ]) == most + 1)
        return "activity " + std::to_string(e.succ + 1) + " would be named more than " + shown +
               " times; the solver keeps at most " + shown + " predecessors; lower --succ or --os";
  }
  return "";
}

double orderstrength(const instance& inst) {
  std::vector<std::pair<int, int>> arcs;
  for (auto [a, c] : inst.pairs) arcs.push_back({a - 1, c - 1});
  return order::strength(int(inst.acts.size()) - 2, arcs);
}

}  // namespace gen
