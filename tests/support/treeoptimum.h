// The optimum of a tiny instance from its file description alone, at a cost that does not
// depend on the magnitudes of durations, lags or the deadline.
//
// The arcs follow the rule of the README from the records as drawn, with a lag conversion
// of this file's own: neither the solver's reader nor the verifier's is asked. Whether the
// instance has an optimum at all is decided structurally, in the solver's order: a relation
// at the dummies that the readers refuse, a cycle of positive length, a deadline out of
// range, an activity not linked from the dummy start or to the dummy end, a deadline below
// the longest path. Otherwise every start is bounded, and with y_i = exp(-rate*S_i) the
// problem is a linear programme in y whose vertices each make n-1 arcs tight (the deadline
// arc among the candidates) with the dummy start fixed: a spanning tree. So every spanning
// tree of the arcs, taken as an undirected multigraph, is solved from the dummy start, and
// the best schedule that meets every arc is the optimum. Its starts are integers, as the
// lags are. Shared by the differential tests of the solver and of the verifier.
#pragma once

#include "support/instance.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace treeoptimum {

constexpr long long norelation = -999999;  // a cell that no relation has set
constexpr long long startfloor = -999;     // earliest starts for the deadline are held here
constexpr long long deadlinelimit = 1000000000;  // the verifier's, whose starts are ints

struct arc {
    int from, to;
    long long lag;
};

// The instance as its file describes it.
struct model {
    int n = 0;
    std::vector<long long> dur;
    std::vector<int> cf;
    std::vector<std::vector<long long>> cell;  // converted lags, before the dummies' raise
    std::vector<arc> arcs;  // by the rule, raised, each pair once, no deadline arc
    bool relationrefused = false;  // a relation into the dummy start or out of the dummy end
    bool cycle = false;
    long long deadline = 0;
    double rate = 0;
    bool backward = false;  // pctneg above 50
};

enum class finding { relationrefused, cycle, deadlinerange, unlinked, infeasible, optimal };

struct answer {
    finding is = finding::optimal;
    std::string why;           // unlinked: the solver's reason, word for word
    long double value = 0;     // optimal: the best value
    long double scale = 0;     // the sum of the terms' magnitudes at the optimum
    bool overflow = false;     // some vertex's value is beyond a long double
    std::vector<long long> st; // an optimal schedule
    long long trees = 0, feasible = 0;
};

// The solver's generator, reseeded with 0 for every instance: two draws per activity, the
// dummies' cash flows set to 0 after theirs.
inline std::vector<int> cashflows(int n, int pctneg)
{
    unsigned state = 0;
    auto draw = [&state]() {
        state = state * 214013u + 2531011u;
        return (int)((state >> 16) & 0x7FFF);
    };
    std::vector<int> cf(n);
    for (int i = 0; i < n; i++) {
        int v = draw() % 500 + 1;
        if (draw() % 100 < pctneg)
            v = -v;
        cf[i] = i == 0 || i == n - 1 ? 0 : v;
    }
    return cf;
}

inline bool setslag(const relation& r)
{
    return (r.type == 1 || r.type == 2) && r.kind >= 1 && r.kind <= 4;
}

// A relation into the dummy start or in the dummy end's record, as both readers refuse it:
// one set by the entry itself, or a maximal relation of the other record that lands in the
// cell of a pair the entry lists.
inline bool relationrefused(const std::vector<activity>& acts)
{
    int n = (int)acts.size();
    auto names = [&](int i, int f) {
        for (const relation& r : acts[i].successors)
            if (r.f == f)
                return true;
        return false;
    };
    for (int i = 0; i < n; i++)
        for (const relation& r : acts[i].successors) {
            if (!setslag(r))
                continue;
            if (r.f == 1 || i == n - 1)
                return true;
            if (r.type == 2 && i == 0 && names(r.f - 1, 1))
                return true;
            if (r.type == 2 && r.f == n && names(n - 1, i + 1))
                return true;
        }
    return false;
}

namespace detail {

constexpr long long unreached = -(1LL << 62);

// Longest paths from s (or towards s, reversed) along the arcs; no positive cycle.
inline std::vector<long long> longest(int n, const std::vector<arc>& arcs, int s, bool reversed)
{
    std::vector<long long> far(n, unreached);
    far[s] = 0;
    for (int round = 0; round < n; round++)
        for (const arc& a : arcs) {
            int from = reversed ? a.to : a.from, to = reversed ? a.from : a.to;
            if (far[from] != unreached && far[from] + a.lag > far[to])
                far[to] = far[from] + a.lag;
        }
    return far;
}

}  // namespace detail

// The arcs, the deadline and what the readers refuse, from the records as drawn.
inline model describe(const std::vector<activity>& acts, int pctneg, int dlextra, double rate)
{
    model m;
    int n = m.n = (int)acts.size();
    m.rate = rate;
    m.backward = pctneg > 50;
    m.cf = cashflows(n, pctneg);
    m.relationrefused = relationrefused(acts);
    for (const activity& a : acts)
        m.dur.push_back(a.dur);
    m.cell.assign(n, std::vector<long long>(n, norelation));
    for (int i = 0; i < n; i++)
        m.cell[i][i] = 0;
    std::set<std::pair<int, int>> listed;
    for (int i = 0; i < n; i++)
        for (const relation& r : acts[i].successors) {
            int j = r.f - 1;
            listed.insert({i, j});
            if (!setslag(r))
                continue;
            long long di = m.dur[i], dj = m.dur[j];
            // kinds 1 to 4: start to start, start to finish, finish to start, finish to finish
            const long long offsets[] = {0, -dj, di, di - dj};
            long long cand = r.value + offsets[r.kind - 1];
            // a maximal relation of record i is the least distance the other way round
            if (r.type == 1)
                m.cell[i][j] = std::max(m.cell[i][j], cand);
            else
                m.cell[j][i] = std::max(m.cell[j][i], -cand);
        }
    if (m.relationrefused)
        return m;

    // Earliest starts for the deadline: lags before the raise, so that a pair of the dummies
    // without a relation of its own is not followed yet.
    std::vector<arc> before;
    // The dummy end's record is replaced by the deadline arc. A self-pair stays: a relation
    // of an activity to itself may give its cell a positive lag, a cycle of one arc.
    for (auto [i, j] : listed) {
        if (i == n - 1)
            continue;
        long long l = m.cell[i][j];
        if (i == 0)
            l = std::max(l, 0LL);
        if (j == n - 1)
            l = std::max(l, m.dur[i]);
        if (m.cell[i][j] != norelation)
            before.push_back({i, j, m.cell[i][j]});
        if (l != norelation)
            m.arcs.push_back({i, j, l});
    }
    // A positive cycle keeps some longest path rising after n rounds from all zeros.
    std::vector<long long> rise(n, 0);
    for (int round = 0; round <= n; round++)
        for (const arc& a : m.arcs)
            if (rise[a.from] + a.lag > rise[a.to]) {
                rise[a.to] = rise[a.from] + a.lag;
                if (round == n)
                    m.cycle = true;
            }
    if (m.cycle)
        return m;
    std::vector<long long> early(n, startfloor);
    early[0] = 0;
    for (int round = 0; round < n; round++)
        for (const arc& a : before)
            early[a.to] = std::max(early[a.to], early[a.from] + a.lag);
    m.deadline = early[n - 1] + dlextra;
    return m;
}

// Longest paths from the dummy start and to the dummy end along the arcs (the deadline arc
// aside): the earliest starts, and the deadline less the latest ones; unreached where no
// path is.
struct windows {
    std::vector<long long> early, tail;  // tail[i]: longest path from i to the dummy end
    long long late(int i, long long deadline) const { return deadline - tail[(size_t)i]; }
};

inline windows windowsof(const model& m)
{
    return {detail::longest(m.n, m.arcs, 0, false), detail::longest(m.n, m.arcs, m.n - 1, true)};
}

inline bool meetsall(const model& m, const std::vector<long long>& st)
{
    if (st[0] != 0 || st[(size_t)m.n - 1] - st[0] > m.deadline)
        return false;
    for (const arc& a : m.arcs)
        if (st[(size_t)a.to] < st[(size_t)a.from] + a.lag)
            return false;
    return true;
}

// The solver's formula, in long double: each cash flow at its activity's completion.
inline long double valueof(const model& m, const std::vector<long long>& st, long double* scale = nullptr)
{
    long double v = 0, size = 0;
    for (int i = m.n - 1; i >= 1; i--) {
        long double term = m.cf[(size_t)i] * std::exp(-(long double)m.rate * (long double)(st[(size_t)i] + m.dur[(size_t)i]));
        v += term;
        size += std::fabs(term);
    }
    if (scale)
        *scale = size;
    return v;
}

namespace detail {

struct trees {
    const model& m;
    std::vector<arc> edges;  // the arcs and the deadline arc, each an undirected edge
    std::vector<int> chosen;
    answer best;

    // Starts from the dummy start along the chosen edges, each tight in its own direction.
    void solvetree()
    {
        int n = m.n;
        best.trees++;
        std::vector<std::vector<std::pair<int, long long>>> next((size_t)n);
        for (int e : chosen) {
            const arc& a = edges[(size_t)e];
            next[(size_t)a.from].push_back({a.to, a.lag});
            next[(size_t)a.to].push_back({a.from, -a.lag});
        }
        std::vector<long long> st((size_t)n, 0);
        std::vector<char> seen((size_t)n, 0);
        std::vector<int> todo{0};
        seen[0] = 1;
        while (!todo.empty()) {
            int v = todo.back();
            todo.pop_back();
            for (auto [w, d] : next[(size_t)v])
                if (!seen[(size_t)w]) {
                    seen[(size_t)w] = 1;
                    st[(size_t)w] = st[(size_t)v] + d;
                    todo.push_back(w);
                }
        }
        if (!meetsall(m, st))
            return;
        best.feasible++;
        long double scale = 0;
        long double v = valueof(m, st, &scale);
        if (!std::isfinite(v)) {
            best.overflow = true;
            return;
        }
        if (best.st.empty() || v > best.value) {
            best.value = v;
            best.scale = scale;
            best.st = st;
        }
    }

    // Edges from k on, with the components of those chosen so far (a label per activity).
    void grow(size_t k, std::vector<int> component)
    {
        size_t need = (size_t)m.n - 1 - chosen.size();
        if (need == 0) {
            solvetree();
            return;
        }
        if (edges.size() - k < need)
            return;
        const arc& a = edges[k];
        int ca = component[(size_t)a.from], cb = component[(size_t)a.to];
        if (ca != cb) {
            std::vector<int> joined = component;
            for (int& c : joined)
                if (c == cb)
                    c = ca;
            chosen.push_back((int)k);
            grow(k + 1, joined);
            chosen.pop_back();
        }
        grow(k + 1, std::move(component));
    }
};

}  // namespace detail

// What the instance is, and its optimum when it has one; deadlinebound for the verifier,
// which answers no deadline beyond deadlinelimit (the solver's starts are 64-bit).
inline answer decide(const model& m, bool deadlinebound = false)
{
    answer a;
    int n = m.n;
    if (m.relationrefused) {
        a.is = finding::relationrefused;
        return a;
    }
    if (m.cycle) {
        a.is = finding::cycle;
        return a;
    }
    if (deadlinebound && (m.deadline > deadlinelimit || m.deadline < -deadlinelimit)) {
        a.is = finding::deadlinerange;
        return a;
    }
    windows w = windowsof(m);
    for (int i = 0; i < n && a.why.empty(); i++)
        if (w.early[(size_t)i] == detail::unreached)
            a.why = "activity " + std::to_string(i + 1) + " is not reached from the dummy start through arcs with a real lag";
    for (int i = 0; i < n && a.why.empty(); i++)
        if (w.tail[(size_t)i] == detail::unreached)
            a.why = "activity " + std::to_string(i + 1) + " has no path through arcs with a real lag to the dummy end";
    if (!a.why.empty()) {
        a.is = finding::unlinked;
        return a;
    }
    if (w.early[(size_t)n - 1] > m.deadline) {
        a.is = finding::infeasible;
        return a;
    }
    detail::trees t{m, m.arcs, {}, {}};
    t.edges.push_back({n - 1, 0, -m.deadline});
    std::vector<int> component((size_t)n);
    for (int i = 0; i < n; i++)
        component[(size_t)i] = i;
    t.grow(0, component);
    a = t.best;
    a.is = finding::optimal;
    return a;
}

inline const char* nameof(finding f)
{
    switch (f) {
    case finding::relationrefused: return "a relation at the dummies";
    case finding::cycle: return "a cycle of positive length";
    case finding::deadlinerange: return "a deadline out of range";
    case finding::unlinked: return "an activity not linked both ways";
    case finding::infeasible: return "a deadline below the longest path";
    case finding::optimal: return "an optimum";
    }
    return "";
}

}  // namespace treeoptimum
