// The exponential-substitution programme of an instance, built from the verifier's reader.
#include "lpmodel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lproute {

static const long long unset = LLONG_MIN / 4;

// Longest paths from the dummy start (forward) or towards it (backward), by whole passes
// over the arcs; false when they do not settle (a cycle of positive length).
static bool longest(int n, const std::vector<verify::arc>& arcs, bool forward, std::vector<long long>& dist)
{
    dist.assign(n, unset);
    dist[0] = 0;
    for (int round = 0; round <= n; ++round) {
        bool changed = false;
        for (const verify::arc& a : arcs) {
            int from = forward ? a.from : a.to, to = forward ? a.to : a.from;
            if (dist[from] != unset && dist[from] + a.lag > dist[to]) {
                dist[to] = dist[from] + a.lag;
                changed = true;
            }
        }
        if (!changed)
            return true;
    }
    return false;
}

std::string prepare(const std::string& path, const verify::answers& answers, programme& lp)
{
    verify::problem p;
    std::string why = verify::readgpr(path, p);
    if (!why.empty())
        return why;
    verify::drawcashflows(p, answers.pctneg);
    if (!verify::settemporal(p, answers.dlextra))
        return "a cycle of positive length";
    std::vector<verify::arc> arcs;
    why = verify::arcsof(p, arcs);
    if (!why.empty())
        return why;

    int n = p.n;
    std::vector<long long> early, late;
    if (!longest(n, arcs, true, early) || !longest(n, arcs, false, late))
        return "no feasible schedule under the deadline";
    double rate = answers.rate;
    const double widest = 700.0;  // exp overflows a double near 709
    lp.collo.assign(n, 0.0);
    lp.colhi.assign(n, 0.0);
    lp.obj.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        if (early[i] == unset || late[i] == unset)
            return "activity " + std::to_string(i + 1) + " has an open window";
        long long latest = -late[i];
        double a = 0.0, b = -rate * double(latest - early[i]);
        if (std::max(a, b) > widest)
            return "the window of activity " + std::to_string(i + 1) + " is too wide at this rate";
        lp.collo[i] = std::exp(std::min(a, b));
        lp.colhi[i] = std::exp(std::max(a, b));
        if (i >= 1) {
            double e = -rate * double(early[i] + p.dur[i]);
            if (e > widest)
                return "discount factors out of range at this rate";
            lp.obj[i] = p.cf[i] * std::exp(e);
        }
    }
    lp.scale = 0.0;
    for (double c : lp.obj)
        lp.scale = std::max(lp.scale, std::fabs(c));
    if (lp.scale == 0.0)
        lp.scale = 1.0;
    for (double& c : lp.obj)
        c /= lp.scale;

    // Every arc between two activities is a row, the deadline arc included.
    std::vector<int> rows, cols;
    std::vector<double> elems;
    int m = 0;
    for (const verify::arc& a : arcs) {
        if (a.from == a.to)
            continue;
        double e = -rate * double(a.lag + early[a.from] - early[a.to]);
        if (e > widest)
            return "an arc out of activity " + std::to_string(a.from + 1) + " is too wide at this rate";
        rows.push_back(m), cols.push_back(a.to), elems.push_back(1.0);
        rows.push_back(m), cols.push_back(a.from), elems.push_back(-std::exp(e));
        ++m;
    }
    lp.rowlo.assign(m, rate > 0 ? -COIN_DBL_MAX : 0.0);
    lp.rowhi.assign(m, rate > 0 ? 0.0 : COIN_DBL_MAX);
    lp.matrix = CoinPackedMatrix(true, rows.data(), cols.data(), elems.data(), CoinBigIndex(elems.size()));
    lp.matrix.setDimensions(m, n);
    return "";
}

void load(const programme& lp, ClpSimplex& solver)
{
    solver.setLogLevel(0);
    solver.loadProblem(lp.matrix, lp.collo.data(), lp.colhi.data(), lp.obj.data(), lp.rowlo.data(), lp.rowhi.data());
    solver.setOptimizationDirection(-1);
    solver.setPrimalTolerance(1e-9);
    solver.setDualTolerance(1e-9);
}

bool valueof(const ClpSimplex& solver, const programme& lp, double& npv, std::string& why)
{
    if (!solver.isProvenOptimal()) {
        why = "the programme was not solved (status " + std::to_string(solver.status()) + ")";
        return false;
    }
    npv = solver.objectiveValue() * lp.scale;
    return true;
}

}  // namespace lproute
