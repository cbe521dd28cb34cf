// An independent optimum for tiny instances: every integer schedule between
// the earliest and latest starts, by branch and bound on the discounted value.
#pragma once

#include <cmath>
#include <vector>

struct lagarc {
    int from, to;
    long long lag;  // the deadline arc's passes an int
};

struct enumproblem {
    std::vector<int> dur, cf;
    std::vector<lagarc> arcs;  // the deadline arc included
    double rate = 0;
};

struct enumresult {
    bool feasible = false;
    double value = 0;
    std::vector<long long> st;
};

namespace enumdetail {

struct state {
    const enumproblem* p;
    int n;
    std::vector<long long> lo, hi, st;
    std::vector<std::vector<lagarc>> into;  // arcs whose later-numbered end is the index
    std::vector<double> bound;              // best value of activities i..n-1 alone
    enumresult best;
};

inline double worth(const enumproblem& p, int i, long long s)
{
    return p.cf[i] * std::exp(-p.rate * (double)(s + p.dur[i]));
}

inline void descend(state& q, int i, double sofar)
{
    if (i == q.n) {
        if (!q.best.feasible || sofar > q.best.value) {
            q.best.feasible = true;
            q.best.value = sofar;
            q.best.st = q.st;
        }
        return;
    }
    if (q.best.feasible && sofar + q.bound[i] <= q.best.value - 1e-12)
        return;
    for (long long s = q.lo[i]; s <= q.hi[i]; s++) {
        q.st[i] = s;
        bool ok = true;
        for (const lagarc& a : q.into[i])
            if (q.st[a.to] < q.st[a.from] + a.lag) {
                ok = false;
                break;
            }
        if (ok)
            descend(q, i + 1, sofar + worth(*q.p, i, s));
    }
}

}  // namespace enumdetail

// The dummy start is fixed at 0; windows come from longest paths both ways.
inline enumresult enumerate(const enumproblem& p)
{
    using namespace enumdetail;
    state q;
    q.p = &p;
    q.n = (int)p.dur.size();
    int n = q.n;
    const long long none = 1LL << 50;
    q.lo.assign(n, -none);
    q.hi.assign(n, none);
    q.lo[0] = q.hi[0] = 0;
    for (int round = 0; round <= n; round++)
        for (const lagarc& a : p.arcs) {
            if (q.lo[a.from] > -none && q.lo[a.from] + a.lag > q.lo[a.to])
                q.lo[a.to] = q.lo[a.from] + a.lag;
            if (q.hi[a.to] < none && q.hi[a.to] - a.lag < q.hi[a.from])
                q.hi[a.from] = q.hi[a.to] - a.lag;
        }
    for (int i = 0; i < n; i++)
        if (q.lo[i] <= -none || q.hi[i] >= none || q.lo[i] > q.hi[i])
            return q.best;
    q.into.assign(n, {});
    for (const lagarc& a : p.arcs)
        q.into[a.from > a.to ? a.from : a.to].push_back(a);
    q.bound.assign(n + 1, 0.0);
    for (int i = n - 1; i >= 0; i--)
        q.bound[i] = q.bound[i + 1] + std::fmax(worth(p, i, q.lo[i]), worth(p, i, q.hi[i]));
    q.st.assign(n, 0);
    descend(q, 0, 0.0);
    return q.best;
}
