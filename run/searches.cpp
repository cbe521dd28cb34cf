// The searches of one instance: one call of solve as always, or, as the
// flags ask, each search held to the time limit, the instance searched
// repeats times with every search compared with the first, and its tree arcs
// taken for schedules.csv, before the one row is printed.
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

// What solve changes in the instance as read: adddeadlinearc puts the
// deadline arc in place of the dummy end's successors and the dummy start's
// predecessors and sets its lag, and the starting trees rewrite the starts.
// All else that solve writes (the tree rows, the passes' caches,
// the counts of cuts that moved no start, iter) initsearch and the passes set
// afresh before they read it. Put back before every later search, the lists
// are those of the first search; with the deadline arc left in, the cycle
// check of the early tree would see an arc out of the dummy end and run
// on every later search.
static std::vector<listarc> readsuclast, readpredfirst;
static tick readst[maxactlimit + 1];

void keepinstance()
{
    int last = nract - 1;
    readsuclast.assign(sucarc + sucat[last], sucarc + sucat[last] + nrsuc[last]);
    readpredfirst.assign(predarc + predat[0], predarc + predat[0] + nrpred[0]);
    std::copy(st, st + nract, readst);
}

void restoreinstance()
{
    int last = nract - 1;
    nrsuc[last] = (int)readsuclast.size();
    std::copy(readsuclast.begin(), readsuclast.end(), sucarc + sucat[last]);
    nrpred[0] = (int)readpredfirst.size();
    std::copy(readpredfirst.begin(), readpredfirst.end(), predarc + predat[0]);
    std::copy(readst, readst + nract, st);
}

// What the first search of a repeated instance ended on.
static int firstiter;
static double firstnpv;
static tick firstst[maxactlimit + 1];
static treerows firsttree;

static void keepfirst()
{
    firstiter = iter;
    firstnpv = npv;
    std::copy(st, st + nract, firstst);
    firsttree.copyrows(tree, nract);
}

// 1 when this search ended as the first did; else 0 with failwhy naming the
// search and the first difference.
static int samefirst()
{
    if (iter != firstiter) {
        std::snprintf(failwhy, sizeof failwhy, "search %d of the instance made %d passes, the first %d", repetition,
                      iter, firstiter);
        return 0;
    }
    for (int i = 0; i < nract; i++)
        if (st[i] != firstst[i]) {
            std::snprintf(failwhy, sizeof failwhy,
                          "search %d of the instance ended with activity %d at %lld, the first at %lld", repetition,
                          i + 1, st[i], firstst[i]);
            return 0;
        }
    // Rows of ascending ends are equal exactly when they hold the same arcs.
    for (int i = 0; i < nract; i++)
        if (!tree.samerow(firsttree, i)) {
            std::snprintf(failwhy, sizeof failwhy,
                          "search %d of the instance ended on another tree than the first, in the row of activity %d",
                          repetition, i + 1);
            return 0;
        }
    // The same starts give the same value unless the evaluation itself differs.
    if (std::memcmp(&npv, &firstnpv, sizeof npv) != 0) {
        std::snprintf(failwhy, sizeof failwhy, "search %d of the instance found the value %.17g, the first %.17g",
                      repetition, npv, firstnpv);
        return 0;
    }
    return 1;
}

// The median of the searches' times; of an even number, the mean of the two
// middle ones, to the nanosecond below.
static long long median(const long long* times, int count)
{
    static long long sorted[maxrepeats];
    std::copy(times, times + count, sorted);
    std::sort(sorted, sorted + count);
    if (count % 2 == 1)
        return sorted[count / 2];
    return sorted[count / 2 - 1] + (sorted[count / 2] - sorted[count / 2 - 1]) / 2;
}

// The CPU time at which the clock found the limit used, 0 while it has not.
static long long stoppedns;

// The error stream's line of a search that reached the limit: its record
// names only the limit, and a stop far beyond it would go unseen.
static void reportstop(long long usedns)
{
    if (repetition > 1)
        std::fprintf(stderr,
                     "maxnpv: %s%d: search %d of the instance reached the time limit at %.9f s of CPU time, after %d "
                     "passes (the first search took %.9f s)\n",
                     prefix, probnr, repetition, usedns / 1e9, iter, searchtimes[0] / 1e9);
    else
        std::fprintf(stderr, "maxnpv: %s%d: the search reached the time limit at %.9f s of CPU time, after %d passes\n",
                     prefix, probnr, usedns / 1e9, iter);
}

// The searches of the instance under the flags. Returns 1 when every one
// ended on the same schedule, its row still to print; 0 when one of them was
// reported (by solve, or here for the time limit or a difference).
static int searchall(int searches)
{
    if (searches > 1)
        keepinstance();
    for (repetition = 1; repetition <= searches; repetition++) {
        if (repetition > 1)
            restoreinstance();
        resultheld = 0;
        stoppedns = 0;
        clockdue = timelimitns > 0 ? 1 : INT_MAX;
        tstart = readclock();
        solve();
        if (!resultheld) {
            if (stoppedns > 0)
                reportstop(stoppedns);
            else if (repetition > 1)
                std::fprintf(stderr, "maxnpv: %s%d: search %d of the instance failed where the first succeeded\n",
                             prefix, probnr, repetition);
            return 0;
        }
        // A search that ends at or beyond the limit has used it too: every
        // instance reported solved took less than the limit.
        if (timelimitns > 0 && searchns >= timelimitns) {
            printfailure(4);
            reportstop(searchns);
            return 0;
        }
        searchtimes[repetition - 1] = searchns;
        if (repetition == 1) {
            if (searches > 1)  // a single search has nothing to be compared with
                keepfirst();
        } else if (!samefirst()) {
            printfailure(2);
            return 0;
        }
    }
    return 1;
}

void searchinstance()
{
    if (!wantschedules && repeats == 0 && timelimitns == 0) {
        tstart = readclock();
        solve();
        return;
    }
    int searches = repeats > 0 ? repeats : 1;
    holdresult = 1;
    int solved = searchall(searches);
    holdresult = 0;
    repetition = 0;
    clockdue = INT_MAX;
    if (!solved)
        return;
    if (wantschedules && !treeparents()) {
        printfailure(2);
        return;
    }
    searchesmade = searches;
    mediantime = median(searchtimes, searches);
    elapsed = (float)(mediantime / 1000000000.0);
    printresult(1);
    recordsolved();
}

int withintimelimit()
{
    if (timelimitns <= 0) {
        clockdue = INT_MAX;
        return 1;
    }
    long long used = readclock() - tstart;
    if (used >= timelimitns) {
        stoppedns = used;
        return 0;
    }
    // At the pace of the passes so far, the next reading comes after about a
    // millisecond of passes, sooner when less is left: a reading, a system
    // call, then costs a fraction of a per mille, and the limit is overrun by
    // about a millisecond.
    long long perpass = used / iter + 1;
    long long span = std::min(timelimitns - used, 1000000LL);
    long long passes = std::clamp(span / perpass, 1LL, 1LL << 16);
    clockdue = iter + (int)passes;
    return 1;
}
