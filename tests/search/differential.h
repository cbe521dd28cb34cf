// The solver's outcome on a tiny instance against exhaustive enumeration:
// either its value is the optimum, or its refusal is one the README lists and
// the instance gives it cause. Shared by the differential test and the fuzz
// target.
#pragma once

#include "search/enumerate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Start-to-start arcs as the instance defines them: every listed pair with a
// lag (the dummies' lags raised), without the deadline arc.
struct tinymodel {
    std::vector<int> dur, cf;
    std::vector<lagarc> arcs;
    long long deadline = 0;
    double rate = 0;
    bool backward = false;  // pctneg above 50
};

struct solveroutcome {
    bool solved = false;
    double value = 0;
    std::string reason;  // of a refusal, after "invalid instance: " or "no feasible schedule: "
};

enum class verdict { agree, unchecked, differ };

struct judgement {
    verdict is = verdict::agree;
    std::string why;  // what differs, or why it was not checked
};

namespace differential {

constexpr long long unbounded = 1LL << 50;
// Limits of the search's start times that the README names: earliest starts
// are held at -999, latest starts stay below 99999.
constexpr long long earliestfloor = -999;
constexpr long long latestlimit = 99999;

inline bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace differential

// relationrefused: whether the file holds a relation that the reader refuses at
// the dummies (then the model is not looked at). budget bounds the schedules the
// enumeration may have to try: the product of the window widths.
// Whether a positive cash flow, compounded to the deadline from the latest
// starts that the late tree computes (the deadline arc not yet in), lies within
// the backward search's cut threshold.
inline bool unseenbackward(const tinymodel& m)
{
    int n = (int)m.dur.size();
    std::vector<long long> late(n, 99999);
    late[n - 1] = m.deadline;
    for (int round = 0; round <= 4 * n; round++)
        for (const lagarc& a : m.arcs)
            late[a.from] = std::min(late[a.from], late[a.to] - a.lag);
    for (int i = 1; i < n - 1; i++)
        if (m.cf[i] > 0 && m.cf[i] * std::exp(m.rate * (double)(m.deadline - (late[i] + m.dur[i]))) <= 1e-05)
            return true;
    return false;
}

inline judgement judge(const tinymodel& m, const solveroutcome& o, bool relationrefused, double budget = 2e6)
{
    using namespace differential;
    int n = (int)m.dur.size();
    auto differ = [](std::string why) { return judgement{verdict::differ, why}; };
    bool relationreason = has(o.reason, "cannot be searched");
    if (relationrefused || relationreason) {
        if (relationrefused && relationreason)
            return {};
        return differ(relationrefused ? "a relation at the dummies was not refused" : "refused a relation that is not there");
    }

    // Longest paths between every pair, the deadline arc included; the system
    // has a schedule with the dummy start at 0 exactly when no cycle is positive.
    std::vector<std::vector<long long>> far(n, std::vector<long long>(n, -unbounded));
    for (int i = 0; i < n; i++)
        far[i][i] = 0;
    std::vector<lagarc> all = m.arcs;
    all.push_back({n - 1, 0, -m.deadline});
    for (const lagarc& a : all)
        if (a.lag > far[a.from][a.to])
            far[a.from][a.to] = a.lag;
    for (int k = 0; k < n; k++)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (far[i][k] > -unbounded && far[k][j] > -unbounded && far[i][k] + far[k][j] > far[i][j])
                    far[i][j] = far[i][k] + far[k][j];
    bool feasible = true;
    for (int i = 0; i < n; i++)
        if (far[i][i] > 0)
            feasible = false;
    // Windows of the starts: beyond the search's limits, or unbounded (an
    // activity not reached from the dummy start, or not linked to the end).
    // Windows of the starts, beyond the search's limits or unbounded (an
    // activity not reached from the dummy start, or not linked to the end). A
    // rate times a time span above about 709 overflows a double: values are
    // discounted to 0 forward and compounded to the deadline backward.
    bool bounded = true, beyondlimits = false;
    double schedules = 1, span = std::fabs((double)m.deadline), afterdeadline = 0;
    for (int i = 1; i < n && feasible; i++) {
        long long lo = far[0][i], hi = far[i][0] > -unbounded ? -far[i][0] : unbounded;
        if (lo <= -unbounded || hi >= unbounded) {
            bounded = false;
            continue;
        }
        if (lo < earliestfloor || hi > latestlimit)
            beyondlimits = true;
        schedules *= (double)(hi - lo + 1);
        afterdeadline = std::fmax(afterdeadline, m.rate * (double)(hi + m.dur[i] - m.deadline));
        for (long long t : {lo, hi})
            span = std::fmax(span, std::fmax(std::fabs((double)(t + m.dur[i])),
                                             std::fabs((double)(m.deadline - t - m.dur[i]))));
    }
    if (!bounded || m.rate * span > 700)
        beyondlimits = true;

    // Every activity must be linked from the dummy start and to the dummy end
    // by arcs (the dummy end's own record left out: the deadline arc replaces
    // it), or some start has no bound on one side.
    std::vector<char> fromstart(n, 0), toend(n, 0);
    fromstart[0] = toend[n - 1] = 1;
    for (int round = 0; round < n; round++)
        for (const lagarc& a : m.arcs)
            if (a.from != n - 1) {
                fromstart[a.to] |= fromstart[a.from];
                toend[a.from] |= toend[a.to];
            }
    bool linked = std::count(fromstart.begin(), fromstart.end(), 1) == n &&
                  std::count(toend.begin(), toend.end(), 1) == n;
    bool linkreason = has(o.reason, "is not reached from the dummy start through arcs") ||
                      has(o.reason, "has no path through arcs with a real lag to the dummy end");

    if (!o.solved && !has(o.reason, "cycle of positive length")) {
        if (linkreason && !linked)
            return {};
        if (linkreason)
            return differ("refused as not linked, yet arcs link every activity both ways");
        if (!linked)
            return differ("not refused, though arcs do not link every activity both ways");
    }
    if (!o.solved) {
        bool infeasibility = has(o.reason, "cycle of positive length") || has(o.reason, "is below the longest path");
        bool limit = has(o.reason, "cannot join the early tree") || has(o.reason, "cannot join the late tree") ||
                     has(o.reason, "no arc reconnects the subtree") || has(o.reason, "the limit of the latest starts") ||
                     has(o.reason, "beyond the range of a double");
        if (infeasibility && !feasible)
            return {};
        if (infeasibility)
            return differ("claims no feasible schedule, but one exists");
        if (limit && (!feasible || beyondlimits))
            return {};
        if (limit)
            return differ("refused, yet every start lies within the search's limits");
        if (has(o.reason, "the backward search cannot see its cash flow"))
            return m.backward && unseenbackward(m) ? judgement{} : differ("refused a cash flow the search can see");
        return differ("refused with a reason the README does not list");
    }
    if (!feasible)
        return differ("gave a value where no schedule exists");
    if (!linked || !bounded)
        return differ("solved, though no arc bounds some start");
    if (schedules > budget)
        return {verdict::unchecked, "too many schedules to enumerate"};

    enumproblem p;
    p.dur = m.dur;
    p.cf = m.cf;
    p.arcs = all;
    p.rate = m.rate;
    enumresult best = enumerate(p);
    if (!best.feasible)
        return differ("the enumeration found no schedule where the longest paths allow one");
    if (!std::isfinite(best.value))
        return differ("printed a value where the optimum is beyond the range of a double");
    double tolerance = 1e-9 * std::fmax(1.0, std::fabs(best.value));
    if (!(std::fabs(o.value - best.value) <= tolerance)) {
        char text[96];
        std::snprintf(text, sizeof text, "value %.12g, optimum %.12g", o.value, best.value);
        return differ(text);
    }
    return {};
}
