// The exponential-substitution programme of an instance, built from the verifier's reader.
#include "lpmodel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lproute {

// Turns a project instance into a linear programme over discounted start times and reads the net
// present value back from the solver. readinstance fills the problem, build derives start windows
// from two longest-path passes and writes bounds, objective and rows, and prepare chains the two.
// A caller then runs load, the solver's dual simplex and valueof, in that order, on the same
// programme, because valueof needs its scale. Failures travel as a non-empty reason string.
static const long long unset = LLONG_MIN / 4;

// Longest paths from the dummy start (forward) or towards it (backward), by a FIFO
// worklist over the arcs; false when they do not settle (a cycle of positive length).
static bool longest(int n, const std::vector<verify::arc>& arcs, bool forward, std::vector<long long>& dist)
{
    std::vector<int> first(n + 1, 0), to(arcs.size()), lag(arcs.size());
    for (const verify::arc& a : arcs)
        first[(forward ? a.from : a.to) + 1]++;
    for (int i = 0; i < n; ++i)
        first[i + 1] += first[i];
    // Fill positions start as a copy, because first must keep the bucket bounds for the search
    // below.
    std::vector<int> at(first.begin(), first.end() - 1);
    for (const verify::arc& a : arcs) {
        int from = forward ? a.from : a.to;
        to[at[from]] = forward ? a.to : a.from;
        lag[at[from]++] = a.lag;
    }
    dist.assign(n, unset);
    dist[0] = 0;
    std::vector<int> queue(n), queued(n, 0), arcsto(n, 0);
    int head = 0, count = 1;
    queue[0] = 0;
    queued[0] = 1;
    // The queued flag keeps an activity in the ring at most once, so n slots are enough.
    while (count > 0) {
        int i = queue[head];
        head = (head + 1) % n;
        count--;
        queued[i] = 0;
        for (int e = first[i]; e < first[i + 1]; ++e) {
            int j = to[e];
            if (dist[i] + lag[e] <= dist[j])
                continue;
            dist[j] = dist[i] + lag[e];
            // A path of n arcs repeats an activity: a cycle of positive length.
            if ((arcsto[j] = arcsto[i] + 1) >= n)
                return false;
            if (!queued[j]) {
                queue[(head + count++) % n] = j;
                queued[j] = 1;
            }
        }
    }
    return true;
}

std::string readinstance(const std::string& path, const verify::answers& answers, verify::problem& p, int most)
{
    std::string why = verify::readgpr(path, p, most);
    if (!why.empty())
        return why;
    verify::drawcashflows(p, answers.pctneg);
    if (!verify::settemporal(p, answers.dlextra))
        return "a cycle of positive length";
    return "";
}

std::string build(const verify::problem& p, double rate, programme& lp)
{
    std::vector<verify::arc> arcs;
    std::string why = verify::arcsof(p, arcs);
    if (!why.empty())
        return why;

    int n = p.n;
    std::vector<long long> early, late;
    // The backward pass gives negated latest starts: a longest path of -40 from an activity to the
    // dummy start means it starts at 40 at the latest.
    if (!longest(n, arcs, true, early) || !longest(n, arcs, false, late))
        return "no feasible schedule under the deadline";
    const double widest = 700.0;  // exp overflows a double near 709
    lp.collo.assign(n, 0.0);
    lp.colhi.assign(n, 0.0);
    lp.obj.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        // Must come before the negation and the exponentials, which need real distances in both
        // directions.
        if (early[i] == unset || late[i] == unset)
            return "activity " + std::to_string(i + 1) + " has an open window";
        long long latest = -late[i];
        // The variable is 1 at the earliest start. With rate 0.01 and a window from 5 to 105, b is
        // -1 and the bounds are 0.368 and 1; a negative rate makes b the upper end, hence the min
        // and max.
        double a = 0.0, b = -rate * double(latest - early[i]);
        if (std::max(a, b) > widest)
            return "the window of activity " + std::to_string(i + 1) + " is too wide at this rate";
        lp.collo[i] = std::exp(std::min(a, b));
        lp.colhi[i] = std::exp(std::max(a, b));
        if (i >= 1) {
            double e = -rate * double(early[i] + p.dur[i]);
            if (e > widest)
                return "discount factors out of range at this rate";
            // The cash flow discounted to the finish of an earliest start; the variable supplies
            // the discount for any further delay.
            lp.obj[i] = p.cf[i] * std::exp(e);
        }
    }
    lp.scale = 0.0;
    for (double c : lp.obj)
        lp.scale = std::max(lp.scale, std::fabs(c));
    // With all cash flows zero, this avoids dividing by zero.
    if (lp.scale == 0.0)
        lp.scale = 1.0;
    for (double& c : lp.obj)
        c /= lp.scale;

    // A row for every arc between two activities that can bind, the deadline arc included.
    std::vector<int> rows, cols;
    std::vector<double> elems;
    int m = 0;
    lp.arcs = 0;
    for (const verify::arc& a : arcs) {
        if (a.from == a.to)
            continue;
        lp.arcs++;
        // With a tail starting at 10 at the latest and a lag of 3, a head whose earliest start is
        // 13 needs no row; at 12 it does.
        if (-late[a.from] + a.lag <= early[a.to])
            continue;
        double e = -rate * double(a.lag + early[a.from] - early[a.to]);
        if (e > widest)
            return "an arc out of activity " + std::to_string(a.from + 1) + " is too wide at this rate";
        rows.push_back(m), cols.push_back(a.to), elems.push_back(1.0);
        rows.push_back(m), cols.push_back(a.from), elems.push_back(-std::exp(e));
        ++m;
    }
    lp.rows = m;
    // A later start lowers the variable at a positive rate and raises it at a negative one, so the
    // inequality changes side.
    lp.rowlo.assign(m, rate > 0 ? -COIN_DBL_MAX : 0.0);
    lp.rowhi.assign(m, rate > 0 ? 0.0 : COIN_DBL_MAX);
    lp.matrix = CoinPackedMatrix(true, rows.data(), cols.data(), elems.data(), CoinBigIndex(elems.size()));
    // The triplets alone would size the matrix by the largest indices used, dropping trailing
    // activities without a row, while the bound arrays hold n entries.
    lp.matrix.setDimensions(m, n);
    return "";
}

std::string prepare(const std::string& path, const verify::answers& answers, programme& lp, int most)
{
    verify::problem p;
    std::string why = readinstance(path, answers, p, most);
    return why.empty() ? build(p, answers.rate, lp) : why;
}

void load(const programme& lp, ClpSimplex& solver)
{
    solver.setLogLevel(0);
    solver.loadProblem(lp.matrix, lp.collo.data(), lp.colhi.data(), lp.obj.data(), lp.rowlo.data(), lp.rowhi.data());
    // In CLP, -1 means maximise.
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
    // Undoes the division of the objective in build.
    npv = solver.objectiveValue() * lp.scale;
    return true;
}

}  // namespace lproute
