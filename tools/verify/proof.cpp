// One instance's certificate checked: the schedule meets every arc, the tree is a spanning
// tree of tight arcs hanging from the fixed root, and the multipliers the tree gives bound
// every schedule's value from above (CERTIFICATE.md has the mathematics and the rounding).
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <queue>

#include "verify/certificate.h"
#include "verify/rounding.h"

namespace verify {

static_assert(LDBL_MANT_DIG >= 64 && LDBL_MAX_EXP >= 16384, "the bounds need an extended long double");

// The next long double above x, or one further: x + |x|*2^-63 lies at least one unit in
// the last place above x and less than two, so rounding it to nearest gives one of the
// next two; below the normal range |x|*2^-63 gives way to the smallest step, which is
// added exactly. (nextafterl gives the same bound one step tighter, at a call's cost.)
long double up(long double x) {
  if (!std::isfinite(x)) return x;
  return x + std::max(std::fabs(x) * 0x1p-63L, LDBL_TRUE_MIN);
}
long double down(long double x) {
  if (!std::isfinite(x)) return x;
  return x - std::max(std::fabs(x) * 0x1p-63L, LDBL_TRUE_MIN);
}

// a + b rounded to nearest is s; the exact sum is s + e (Knuth's two-sum, exact in round
// to nearest wherever s is finite). So s is a bound on the side the error is not, and one
// step outwards is one on the side it is: an exact sum stays exact.
long double sumup(long double a, long double b) {
  long double s = a + b;
  if (!std::isfinite(s)) return s;
  long double bb = s - a, e = (a - (s - bb)) + (b - bb);
  return e > 0.0L ? up(s) : s;
}
long double sumdown(long double a, long double b) {
  long double s = a + b;
  if (!std::isfinite(s)) return s;
  long double bb = s - a, e = (a - (s - bb)) + (b - bb);
  return e < 0.0L ? down(s) : s;
}

namespace {

const long double infinite = std::numeric_limits<long double>::infinity();

// a*b likewise, its error found by Dekker's product: each factor split into halves of 32
// bits, whose products are exact, so the error is exact too wherever the product and its
// error lie in the normal range; below it the product is stepped outwards in any case.
long double producterror(long double a, long double b, long double x) {
  const long double split = 0x1p32L + 1.0L;
  long double ca = a * split, ah = ca - (ca - a), al = a - ah;
  long double cb = b * split, bh = cb - (cb - b), bl = b - bh;
  return ((ah * bh - x) + ah * bl + al * bh) + al * bl;
}
bool tiny(long double x) { return std::fabs(x) < 0x1p-16250L; }
long double productup(long double a, long double b) {
  long double x = a * b;
  if (!std::isfinite(x) || std::fabs(a) > 0x1p16000L || std::fabs(b) > 0x1p16000L) return std::isfinite(x) ? up(x) : x;
  if (tiny(x)) return up(x);
  return producterror(a, b, x) > 0.0L ? up(x) : x;
}
long double productdown(long double a, long double b) {
  long double x = a * b;
  if (!std::isfinite(x) || std::fabs(a) > 0x1p16000L || std::fabs(b) > 0x1p16000L) return std::isfinite(x) ? down(x) : x;
  if (tiny(x)) return down(x);
  return producterror(a, b, x) < 0.0L ? down(x) : x;
}

// A real number known to lie in [lo, hi]; every operation's result contains the exact
// result of the operation on any numbers of its operands' intervals.
struct interval {
  long double lo = 0.0L, hi = 0.0L;
};

interval plus(const interval& a, const interval& b) { return {sumdown(a.lo, b.lo), sumup(a.hi, b.hi)}; }

interval times(const interval& a, int k) {
  if (k >= 0) return {productdown(a.lo, k), productup(a.hi, k)};
  return {productdown(a.hi, k), productup(a.lo, k)};
}

// exp(sign*rate*t) for an integer t. The product is rounded once (relative error at most
// 2^-64, so the exponent is off by at most |x|*2^-63 and the result by a factor within
// 1 +- |x|*2^-62); the library's expl is taken to be within 32 units in the last place,
// 2^-58, where glibc documents at most 2. Below the normal range expl is only accurate in
// absolute terms: there the interval reaches down to 0 and up by 64 of the smallest
// long doubles. A result that underflows is thus bounded, never dropped.
interval power(double rate, long long t, int sign) {
  if (rate == 0.0 || t == 0) return {1.0L, 1.0L};
  long double x = sign * (long double)rate * (long double)t;
  long double e = std::exp(x);
  long double eps = 0x1p-57L + std::fabs(x) * 0x1p-61L;
  if (e < LDBL_MIN) return {0.0L, up(up(e * (1.0L + eps)) + 64 * LDBL_TRUE_MIN)};
  return {down(e * (1.0L - eps)), up(e * (1.0L + eps))};
}

std::string num(long long v) { return std::to_string(v); }

// x >= 0 in two significant digits, never below x: a tenth more is at least one step of
// the last digit more, so rounding it to nearest cannot fall below x.
std::string roundedup(long double x) {
  std::string text = print("%.2Lg", x);
  return std::strtold(text.c_str(), nullptr) >= x ? text : print("%.2Lg", x * 1.1L);
}

proof refute(const std::string& why) {
  proof r;
  r.what = proof::refuted;
  r.text = "refuted: " + why;
  return r;
}

// A tree arc: from activity a to its parent, or from the parent to a; in file numbering.
std::string treearc(const treerow& r) {
  switch (r.arc) {
    case link::in: return num(r.activity) + " (in from " + num(r.parent) + ")";
    case link::out: return num(r.activity) + " (out to " + num(r.parent) + ")";
    case link::deadline: return num(r.activity) + " (deadline arc with " + num(r.parent) + ")";
    case link::root: break;
  }
  return num(r.activity) + " (root)";
}

// The U of a spanning tree of tight arcs at a schedule st that meets every arc, at a
// positive rate: the tree's activities from the root down (order), each one's parent, and
// whether its tree arc points away from the root; term, the schedule's present values;
// arcs, first and outof, the network's arcs and those out of each activity (the deadline
// arc not among them). costly gets the detached activities whose bound costs more than
// their value.
long double treebound(int root, const std::vector<int>& order, const std::vector<int>& parent, const std::vector<char>& away,
                      const std::vector<interval>& term, double rate, const std::vector<long long>& st,
                      const std::vector<arc>& arcs, const std::vector<int>& first, const std::vector<int>& outof,
                      std::vector<int>& costly) {
  const int n = int(st.size());
  // The multipliers, bottom-up: a subtree whose remaining value V has the sign its
  // parent arc needs (V >= 0 on an arc away from the root, V <= 0 on one towards it)
  // joins its parent's value; any other is detached and bounded on its own.
  struct detached {
    int v;
    interval value;
  };
  std::vector<detached> cut;
  std::vector<interval> below = term;
  for (std::size_t i = order.size() - 1; i >= 1; --i) {
    int v = order[i];
    bool right = away[v] ? below[v].lo >= 0.0L : below[v].hi <= 0.0L;
    if (right) below[parent[v]] = plus(below[parent[v]], below[v]);
    else cut.push_back({v, below[v]});
  }
  long double bound = below[root].hi;
  // A detached component with top v is worth V*y_v/y*_v for y_v = exp(-rate*S_v), at
  // most 0 when V <= 0, and at most V*exp(rate*(S*_v - LB_v)) otherwise, LB_v a lower
  // bound on S_v: the longest arc path from the dummy start (which starts at 0 or later).
  // With the schedule as potential the reduced lags S_j - S_i - lag are >= 0, and
  // S*_v - LB_v = S*_0 + (the shortest reduced path to v): Dijkstra's algorithm.
  std::vector<long long> reduced;
  auto settle = [&]() {
    const long long far = std::numeric_limits<long long>::max();
    reduced.assign(n, far);
    using entry = std::pair<long long, int>;
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> next;
    reduced[0] = 0;
    next.push({0, 0});
    while (!next.empty()) {
      auto [d, v] = next.top();
      next.pop();
      if (d != reduced[v]) continue;
      for (int i = first[v]; i < first[v + 1]; ++i) {
        const arc& a = arcs[outof[i]];
        long long w = st[a.to] - st[a.from] - a.lag;
        if (d + w < reduced[a.to]) {
          reduced[a.to] = d + w;
          next.push({reduced[a.to], a.to});
        }
      }
    }
  };
  for (const detached& d : cut) {
    long double extra = 0.0L;
    if (d.value.hi > 0.0L) {
      if (reduced.empty()) settle();
      long double room = reduced[d.v] == std::numeric_limits<long long>::max()
                             ? infinite
                             : power(rate, st[0] + reduced[d.v], 1).hi;
      extra = productup(d.value.hi, room);
    }
    bound = sumup(bound, extra);
    if (extra - d.value.lo > 0.0L) costly.push_back(d.v);
  }
  return bound;
}

// Where the certificate's tree leaves a gap: the optimum that the ascent reaches from the
// schedule st (left in st) and the least U of its trees (closing.cpp). Returns an empty
// string, or why there is none.
std::string optimumbound(const problem& p, double rate, const std::vector<arc>& arcs, std::vector<long long>& st, bool exhaustive,
                         long double& lo, long double& bound) {
  st[0] = 0;  // a backward schedule too: the dummy start has no arc in but the deadline arc
  std::vector<std::vector<int>> trees;
  std::string why = closingtree(p, arcs, rate, st, exhaustive, trees);
  if (!why.empty()) return why;
  return boundtrees(p, rate, arcs, st, trees, lo, bound);
}

}  // namespace

std::string boundtrees(const problem& p, double rate, const std::vector<arc>& arcs, const std::vector<long long>& st,
                       const std::vector<std::vector<int>>& trees, long double& lo, long double& bound) {
  const int n = p.n;
  if (int(st.size()) != n || st[0] != 0) return "the schedule does not start the dummy start at 0";
  for (const arc& a : arcs)
    if (st[a.to] < st[a.from] + a.lag) return "the schedule misses the arc from " + num(a.from + 1) + " to " + num(a.to + 1);
  std::vector<int> first(n + 1, 0), outof(arcs.size());
  for (const arc& a : arcs) ++first[a.from + 1];
  for (int v = 0; v < n; ++v) first[v + 1] += first[v];
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int i = 0; i < int(arcs.size()); ++i) outof[fill[arcs[i].from]++] = i;
  }
  std::vector<interval> term(n);
  interval value;
  for (int v = 1; v < n; ++v) {
    if (p.cf[v] == 0) continue;
    term[v] = times(power(rate, st[v] + p.dur[v], -1), p.cf[v]);
    if (!std::isfinite(term[v].lo) || !std::isfinite(term[v].hi)) return "a present value beyond the range of a long double";
    value = plus(value, term[v]);
  }
  lo = value.lo;
  bound = infinite;
  for (const std::vector<int>& tree : trees) {
    if (int(tree.size()) != n) return "a tree misses activities";
    std::vector<int> parent(n, -1);
    std::vector<char> away(n, 0);
    std::vector<std::vector<int>> children(n);
    for (int v = 1; v < n; ++v) {
      if (tree[v] < 0 || tree[v] >= int(arcs.size())) return "a tree misses activity " + num(v + 1);
      const arc& a = arcs[tree[v]];
      if ((a.from == v) == (a.to == v) || st[a.to] - st[a.from] != a.lag)
        return "the tree arc of activity " + num(v + 1) + " is not a tight arc at it";
      away[v] = a.to == v;
      parent[v] = away[v] ? a.from : a.to;
      children[parent[v]].push_back(v);
    }
    std::vector<int> order{0};
    for (std::size_t i = 0; i < order.size(); ++i)
      for (int ch : children[order[i]]) order.push_back(ch);
    if (int(order.size()) < n) return "a tree does not span";
    std::vector<int> costly;
    bound = std::min(bound, treebound(0, order, parent, away, term, rate, st, arcs, first, outof, costly));
  }
  return "";
}

proof check(const problem& p, double rate, const certificate& c, const record& printed, double tolerance) {
  const int n = p.n, last = n - 1;
  if (!c.fault.empty()) return refute(c.fault);
  if (!c.listed) return refute("instances.csv has no row for the instance");
  if (c.rows.empty()) return refute("schedules.csv has no rows for the instance");

  // One row per activity; 0-based from here on.
  std::vector<const treerow*> of(n, nullptr);
  for (const treerow& r : c.rows) {
    auto at = [&r]() { return "schedules.csv line " + num(r.line) + ": "; };
    if (r.activity < 1 || r.activity > n) return refute(at() + "activity " + num(r.activity) + " is outside 1.." + num(n));
    const treerow*& slot = of[r.activity - 1];
    if (slot) return refute(at() + "a second row for activity " + num(r.activity) + " (the first on line " + num(slot->line) + ")");
    slot = &r;
  }
  for (int v = 0; v < n; ++v)
    if (!of[v]) return refute("activity " + num(v + 1) + " has no row in schedules.csv");

  const std::string head = "instances.csv line " + num(c.line) + ": ";
  bool forward = c.direction == "forward";
  int root = forward ? 0 : last;
  if (c.root != root + 1)
    return refute(head + "the root of a " + c.direction + " search is activity " + num(root + 1) + ", not " + num(c.root));
  if (c.deadline != p.deadline) return refute(head + "the deadline is " + num(p.deadline) + ", not " + num(c.deadline));
  if (printed.passes != c.passes)
    return refute(head + num(c.passes) + " passes, where output.txt has " + num(printed.passes));

  std::vector<arc> arcs;
  std::string why = arcsof(p, arcs);
  if (!why.empty()) {
    proof r;
    r.text = "not checked: " + why;
    return r;
  }
  // A listed pair whose cell holds no relation binds nothing.
  arcs.erase(std::remove_if(arcs.begin(), arcs.end(), [](const arc& a) { return a.lag == nolag; }), arcs.end());
  const arc deadlinearc = arcs.back();  // last, from the dummy end to the dummy start
  arcs.pop_back();
  // The arcs out of each activity, in one array (the arcs sorted by tail, counting).
  std::vector<int> first(n + 1, 0);
  for (const arc& a : arcs) ++first[a.from + 1];
  for (int v = 0; v < n; ++v) first[v + 1] += first[v];
  std::vector<int> outof(arcs.size());  // indices into arcs, which grows by the deadline arc below
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int i = 0; i < int(arcs.size()); ++i) outof[fill[arcs[i].from]++] = i;
  }
  auto findlag = [&](int from, int to, int& lag) {
    for (int i = first[from]; i < first[from + 1]; ++i)
      if (arcs[outof[i]].to == to) {
        lag = arcs[outof[i]].lag;
        return true;
      }
    return false;
  };

  // The tree: every activity but the root joined to its parent by an arc of the network
  // or by the deadline arc; lag[v] is the lag of v's tree arc, away[v] whether it points
  // away from the root (parent to v).
  std::vector<long long> st(n);
  std::vector<int> parent(n, -1), lag(n, 0);
  std::vector<char> away(n, 0);
  for (int v = 0; v < n; ++v) {
    const treerow& r = *of[v];
    auto at = [&r]() { return "schedules.csv line " + num(r.line) + ": "; };
    st[v] = r.start;
    if (v == root) {
      if (r.arc != link::root || r.parent != 0)
        return refute(at() + "the root " + num(root + 1) + " has a tree arc; its row must say root with no parent");
      continue;
    }
    if (r.arc == link::root) return refute(at() + "activity " + num(v + 1) + " is called the root, but the root is " + num(root + 1));
    if (r.parent == 0) return refute(at() + "activity " + num(v + 1) + " has no parent");
    if (r.parent < 1 || r.parent > n) return refute(at() + "the parent " + num(r.parent) + " is outside 1.." + num(n));
    int u = r.parent - 1;
    if (u == v) return refute(at() + "activity " + num(v + 1) + " is its own parent");
    parent[v] = u;
    switch (r.arc) {
      case link::in:
        away[v] = 1;
        if (!findlag(u, v, lag[v])) return refute(at() + "the tree arc " + treearc(r) + " is no arc of the network");
        break;
      case link::out:
        if (!findlag(v, u, lag[v])) return refute(at() + "the tree arc " + treearc(r) + " is no arc of the network");
        break;
      case link::deadline:
        if (!((v == 0 && u == last) || (v == last && u == 0)))
          return refute(at() + "the deadline arc joins the dummy end to the dummy start, not " + num(u + 1) + " and " + num(v + 1));
        away[v] = v == 0;  // it runs from the dummy end to the dummy start
        lag[v] = deadlinearc.lag;
        break;
      case link::root: break;
    }
  }

  if (forward && st[0] != 0) return refute("the dummy start of a forward search starts at " + num(st[0]) + ", not 0");
  if (!forward && st[last] != p.deadline)
    return refute("the dummy end of a backward search starts at " + num(st[last]) + ", not at the deadline " + num(p.deadline));

  // Spanning and acyclic: every activity is reached from the root along the tree.
  std::vector<int> firstchild(n, -1), sibling(n, -1), order;
  order.reserve(n);
  for (int v = n - 1; v >= 0; --v)
    if (parent[v] >= 0) sibling[v] = firstchild[parent[v]], firstchild[parent[v]] = v;
  order.push_back(root);
  for (std::size_t i = 0; i < order.size(); ++i)
    for (int ch = firstchild[order[i]]; ch >= 0; ch = sibling[ch]) order.push_back(ch);
  if (int(order.size()) < n) {
    std::vector<char> reached(n, 0), onpath(n, 0);
    for (int v : order) reached[v] = 1;
    int v = 0;
    while (reached[v]) ++v;
    // the parents of an activity the root does not reach never lead to the root: they cycle
    while (!onpath[v]) onpath[v] = 1, v = parent[v];
    std::string cycle = num(v + 1);
    int shown = 1;
    for (int u = parent[v]; u != v; u = parent[u], ++shown)
      if (shown < 12) cycle += ", " + num(u + 1);
      else if (shown == 12) cycle += ", ...";
    return refute("the tree arcs of activities " + cycle + " form a cycle (each the parent of the one before)");
  }

  // Every arc met, the deadline arc included.
  arcs.push_back(deadlinearc);
  for (const arc& a : arcs)
    if (st[a.to] < st[a.from] + a.lag) {
      std::string which = &a == &arcs.back() ? "the deadline arc from " + num(a.from + 1) + " to " + num(a.to + 1)
                                             : "the arc from " + num(a.from + 1) + " to " + num(a.to + 1);
      return refute(which + " with lag " + num(a.lag) + " is not met: " + num(a.to + 1) + " starts at " + num(st[a.to]) + ", " +
                    num(a.from + 1) + " at " + num(st[a.from]));
    }
  // Every tree arc tight.
  for (int v = 0; v < n; ++v) {
    if (v == root) continue;
    int from = away[v] ? parent[v] : v, to = away[v] ? v : parent[v];
    if (st[to] != st[from] + lag[v])
      return refute("the tree arc " + treearc(*of[v]) + " with lag " + num(lag[v]) + " is not tight: " + num(to + 1) + " starts at " +
                    num(st[to]) + ", " + num(from + 1) + " at " + num(st[from]));
  }

  // The present values, and the schedule's value.
  std::vector<interval> term(n);
  interval value;
  long double magnitude = 0.0L, weighted = 0.0L;  // for the error of the solver's double formula
  for (int v = 1; v < n; ++v) {
    if (p.cf[v] == 0) continue;
    long long t = st[v] + p.dur[v];
    term[v] = times(power(rate, t, -1), p.cf[v]);
    if (!std::isfinite(term[v].lo) || !std::isfinite(term[v].hi)) {
      proof r;
      r.text = "not checked: the present value of activity " + num(v + 1) + " is beyond the range of a long double";
      return r;
    }
    value = plus(value, term[v]);
    long double size = std::max(std::fabs(term[v].lo), std::fabs(term[v].hi));
    magnitude += size;
    weighted += size * std::fabs((long double)rate * t);
  }
  // The solver's formula in double: each term within (|x| + 2) units of 2^-52 of its own
  // size, each of the n additions within 2^-53 of the sum of sizes, and below the normal
  // range of a double 500 of its smallest steps a term. Four times that is allowed.
  long double allowed = 0x1p-50L * (weighted + (n + 2) * magnitude) + n * 0x1p-1060L;
  if ((long double)c.value < value.lo - allowed || (long double)c.value > value.hi + allowed)
    return refute(head + "the value " + c.valuetext + " is not the schedule's, which is " + print("%.17Lg", value.lo) +
                  (value.hi > value.lo ? " .. " + print("%.17Lg", value.hi) : std::string()));
  std::string twodecimals = print("%.2f", c.value);
  if (std::strtod(twodecimals.c_str(), nullptr) != printed.npv)
    return refute("output.txt prints " + print("%.2f", printed.npv) + ", but the certificate's value " + c.valuetext +
                  " prints " + twodecimals);

  proof r;
  r.value = double(value.lo);

  std::vector<int> costly;
  long double bound = rate != 0.0 ? treebound(root, order, parent, away, term, rate, st, arcs, first, outof, costly) : value.hi;
  // name the arcs that cost something
  std::string named;
  int listed = 0;
  for (int v : costly) {
    if (listed < 8) named += (listed ? ", " : "") + treearc(*of[v]);
    ++listed;
  }
  if (listed > 8) named += " and " + num(listed - 8) + " more";

  r.bound = r.treebound = bound;
  long double margin = (std::fabs((long double)printed.npv) + tolerance) * 0x1p-50L;
  auto proves = [&](long double u) { return sumup(u, margin) < sumdown(printed.npv, tolerance); };
  std::string closing, detachednames = listed ? "; detached the tree arcs of " + named : std::string();
  if (!proves(bound) && rate != 0.0) {
    long double found = 0.0L, closed = 0.0L;
    std::vector<long long> at = st;
    closing = optimumbound(p, rate, arcs, at, false, found, closed);
    // the closures' last word costs most of the ascent: only where the flow's end decides nothing
    auto known = [&]() { return print("%.6Lf", found) == print("%.6Lf", std::min(bound, closed)); };
    long double further = 0.0L, tighter = 0.0L;
    if (closing.empty() && !proves(closed) && !known() && optimumbound(p, rate, arcs, at, true, further, tighter).empty())
      found = std::max(found, further), closed = std::min(closed, tighter);
    if (closing.empty()) {
      r.bound = std::min(bound, closed);
      r.optimum = found;
      // the optimum lies in [found, closed]: above the printed value beyond the tolerance
      if (!proves(r.bound) && sumdown(found, -margin) > sumup(printed.npv, tolerance)) {
        std::string lo = print("%.6Lf", found), hi = print("%.6Lf", r.bound);
        r.what = proof::below;
        r.text = "feasible, but the optimum is " + lo + (hi != lo ? " .. " + hi : std::string()) + ", where output.txt prints " +
                 print("%.2f", printed.npv) + detachednames;
      }
    }
  }
  r.gap = std::max(0.0L, sumup(r.bound, -value.lo));
  // Where the rounding a double's value carries (the solver's formula, the decimal
  // conversion) reaches the tolerance, two decimals are beyond proof; what is proved is
  // how near the printed value lies to the optimum, which lies in [value.lo, r.bound].
  long double slack = sumup(allowed, margin);
  long double above = sumup(sumup(r.bound, -(long double)printed.npv), margin);
  long double under = sumup(sumup((long double)printed.npv, -value.lo), margin);
  if (proves(r.bound)) {
    r.what = proof::proved;
    r.text = "proved optimal as printed";
  } else if (r.what == proof::below) {
    // the optimum found prints above the printed value: said above, with both
  } else if (printed.npv != 0.0 && slack >= tolerance && std::max(above, under) <= sumdown(tolerance, slack)) {
    r.what = proof::proved;
    long double relative = up(std::max(0.0L, std::max(above, under)) / std::fabs((long double)printed.npv));
    r.text = "proved optimal to a double's precision: the optimum is the printed value within a relative " + roundedup(relative);
  } else {
    r.what = proof::wide;
    r.text = "feasible, gap " + print("%.3Lg", r.gap) + detachednames +
             (closing.empty() ? std::string() : "; no tree at an optimum: " + closing);
  }
  return r;
}

}  // namespace verify
