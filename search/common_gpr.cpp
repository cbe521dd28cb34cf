// The search driver: direction, passes with the restart protocol, and the
// net present value of the final schedule.
#include "run/run.h"
#include "search/degenerate.h"
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// K, per activity: above the longest runs of cuts that move no start on the
// public sets (0.6 per activity) and on generated sets where the plain rule
// finishes in good time (up to 3.2); where runs pass it the plain rule stalls,
// with runs of up to 800 per activity, and the mode saves passes (bench/README.md).
constexpr int zerorunsperact = 4;
// P, per activity: passesperact (search.h).

// Fixed bounds, set by the tests only; 0 keeps the default.
static int fixedzerorun;
static int fixedpasses;

int zerorunbound(int n)
{
    return fixedzerorun > 0 ? fixedzerorun : zerorunsperact * n;
}

int passbound(int n)
{
    return fixedpasses > 0 ? fixedpasses : passesperact * n;
}

void setsearchbounds(int k, int p)
{
    fixedzerorun = k;
    fixedpasses = p;
}

searchhooks testhooks;

void setsearchhooks(const searchhooks& hooks)
{
    testhooks = hooks;
}

void initsearch()
{
    iter = 0;
    npv = 0.0;
    zerorun = 0;
    longestrun = 0;
    degenerate = 0;
    degentered = 0;
    degenfrom = 0;
    nrbin = (int)(nract / 32.0f + 0.9999);
    // visited and the gathered row are sized for maxactlimit activities, and the reader
    // takes no more than maxact of them.
    runassert(nrbin<=maxbin);
    passesmadefor = 0;
    resumeat.valid = false;
    for (int i = nract - 1; i >= 0; i--)
        st[i] = -999;
    tree.reset(nract);
}

// The first listed arc that the schedule breaks, as "from to" in failwhy.
static int schedulekeepsarcs()
{
    for (int i = 0; i < nract; i++)
        for (int k = 0; k < nrsuc[i]; k++) {
            int j = sucarc[sucat[i] + k].other;
            if (st[j] < st[i] + sucarc[sucat[i] + k].lag) {
                std::snprintf(failwhy, sizeof failwhy, "the search ended on a schedule that breaks the arc from activity %d to %d",
                              i + 1, j + 1);
                return 0;
            }
        }
    return 1;
}

// Compounded to the deadline, the value of an activity that may finish far
// after it can lie within the cut threshold. Starts only move earlier, so its
// value is never smaller than at the latest starts; a positive one that small
// would never be cut and moved earlier, however much it gains there. Such an
// instance is refused rather than given a wrong optimum.
static int bwdvaluesseen()
{
    for (int i = nract - 2; i >= 1; i--) {
        if (cf[i] <= 0 || st[i] + dur[i] <= deadline)
            continue;
        double value = cf[i] * std::exp(rate * (double)(deadline - (st[i] + dur[i])));
        if (value <= bwdthreshold) {
            std::snprintf(failwhy, sizeof failwhy,
                          "activity %d may finish %lld time units after the deadline, where the backward search cannot "
                          "see its cash flow at rate %g",
                          i + 1, st[i] + dur[i] - deadline, rate);
            printfailure(2);
            return 0;
        }
    }
    return 1;
}

// One pass from the root of the direction; the tests may put a plain form in place.
static double onepass(bool forward)
{
    if (forward)
        return testhooks.fwdpass ? testhooks.fwdpass(0) : fwdsearch(0);
    int last = nract - 1;
    return testhooks.bwdpass ? testhooks.bwdpass(last) : bwdsearch(last);
}

void solve()
{
    bool forward = pctneg <= 50;
    failcode = 0;
#ifndef NDEBUG
    runassert(listlagsagree());
#endif
    initsearch();
    if (!forward && deadline > latemarker) {
        // A limit of the search, not of the instance: refused as invalid.
        std::snprintf(failwhy, sizeof failwhy, "deadline %lld is beyond %lld, the limit of the latest starts", deadline,
                      latemarker);
        printfailure(2);
        return;
    }
    if (!(forward ? earlytree() : latetree())) {
        printfailure(2);
        return;
    }
    // The deadline arc must hold from the start: the search keeps it slack
    // or tight, never mends it.
    int last = nract - 1;
    if (st[last] - st[0] > deadline) {
        std::snprintf(failwhy, sizeof failwhy, "deadline %lld is below the longest path %lld from the dummy start to the dummy end",
                      deadline, st[last] - st[0]);
        printfailure(3);
        return;
    }
    if (!forward && !bwdvaluesseen())
        return;

    double restart = forward ? fwdrestart : bwdrestart;
    for (;;) {
        depth = 0;
        for (int w = nrbin - 1; w >= 0; w--)
            visited[w] = 0;
        iter = iter + 1;
        double r = onepass(forward);
        npv = r;
        if (failcode) {
            reportdegenerate();
            printfailure(failcode);
            return;
        }
        if (r != restart)
            break;
        notecut();
        // Once the degenerate mode has begun, at a positive rate, the ascent by closed
        // sets ends the search (search/closure.cpp).
        if (degenerate && rate > 0) {
            if (!closureascent(forward)) {
                reportdegenerate();
                printfailure(failcode);
                return;
            }
            break;
        }
        if (iter >= passbound(nract)) {
            reportdegenerate();
            std::snprintf(failwhy, sizeof failwhy, "the search did not finish within %d passes", passbound(nract));
            printfailure(2);
            return;
        }
        // The clock costs a system call: read only when a time limit has made a reading due.
        if (iter >= clockdue && !withintimelimit()) {
            reportdegenerate();
            printfailure(4);
            return;
        }
    }
    reportdegenerate();

    // Each cash flow at its activity's completion, discounted to time 0,
    // summed from the highest activity number down. The forward passes keep
    // the same product as an activity's own value where its start has not moved.
    npv = 0.0;
    bool ownvalues = passesmadefor == passesforward;
    for (int i = last; i >= 1; i--) {
        double value = ownvalues && node[i].valuestart == st[i] ? node[i].value
                                                               : cf[i] * std::exp(-rate * (double)(st[i] + dur[i]));
        npv = value + npv;
    }
    searchns = readclock() - tstart;
    elapsed = (float)(searchns / 1000000000.0);
    if (!std::isfinite(npv)) {
        std::snprintf(failwhy, sizeof failwhy, "the net present value at rate %g is beyond the range of a double", rate);
        printfailure(2);
        return;
    }
    if (!schedulekeepsarcs()) {
        printfailure(2);
        return;
    }
    printresult(1);
}

void adddeadlinearc()
{
    int last = nract - 1;
    // The lists keep room for it at both ends (store.h).
    sucarc[sucat[last]] = {0, -deadline};
    nrsuc[last] = 1;
    predarc[predat[0]] = {last, -deadline};
    nrpred[0] = 1;
}
