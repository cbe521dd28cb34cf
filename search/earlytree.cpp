// The early tree: earliest starts and a spanning tree of tight arcs from the
// dummy start; tree arcs live in the tail's row.
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"
#include "temporal/temporal.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

// The tree is the one that sweeps build: each sweep takes the rows in
// ascending order and each list from its last entry down, an activity joins by
// the first tight arc from a member, and sweeps are repeated until every
// activity has joined or one sweep adds nothing. Each row is scanned here only
// once, where the sweeps first meet it as a member, and that is the same:
// - The starts do not move, so tightness is fixed, and a flag only ever goes
//   from 0 to 1. The scan of a non-member's row adds nothing, and once a
//   member's row has been scanned, every tight successor of it is a member, so
//   any later scan of that row adds nothing either.
// - An activity that joins from row i in sweep s is met as a member in sweep s
//   when its number is above i (this sweep has still to reach it), otherwise
//   in sweep s+1; the dummy start is met in sweep 1.
// So the rows taken in the order of (sweep, row) are the sweeps' only scans
// that add anything, in the sweeps' order and on the same flags: the same arcs
// join, the same sweep is the first to add nothing, and the first activity
// outside is the same. The rows are read from the packed successor lists (sucarc).
//
// The tree on the starts in st; 0, with failwhy, when some activity stays outside.
static int sweeptree()
{
    static int intree[maxactlimit + 1];
    for (int i = 0; i < nract; i++)
        intree[i] = 0;
    intree[0] = 1;
    // Members whose rows are still due in this sweep (all above the row being
    // scanned) and in the next one; members counts the flags set, so that all
    // of them set is the sweeps' test that no activity is outside.
    static bitrow thissweep, nextsweep;
    int members = 1;
    for (int w = 0; w < nrbin; w++) {
        thissweep[w] = 0;
        nextsweep[w] = 0;
    }
    thissweep[0] = pow2[0];
    for (;;) {
        int joined = 0;
        for (int w = 0; w < nrbin; w++)
            // Read the word afresh: a row above the current one may join it.
            while (thissweep[w] != 0) {
                int i = 32 * w + std::countr_zero(thissweep[w]);
                thissweep[w] &= thissweep[w] - 1;
                tick si = st[i];
                // Row i gains arcs only in this, its one scan: taken in list order, sorted after
                // unless they came ascending into an empty row (a row left from before keeps its
                // ends once, as bits would).
                bool ascending = tree.count(i) == 0;
                int lastend = -1;
                const listarc* end = sucarc + sucat[i] + nrsuc[i];
                for (const listarc* arc = sucarc + sucat[i]; arc < end; arc++) {
                    int j = arc->other;
                    if (si + arc->lag == st[j] && intree[j] == 0) {
                        intree[j] = 1;
                        ascending = ascending && lastend < j;
                        lastend = j;
                        tree.append(i, j);
                        word* due = j > i ? thissweep : nextsweep;
                        due[j >> 5] |= pow2[j & 31];
                        joined++;
                    }
                }
                if (!ascending)
                    tree.sortrow(i);
            }
        members += joined;
        if (members == nract)
            return 1;
        // A sweep that adds nothing leaves the rest outside for good.
        if (!joined) {
            std::snprintf(failwhy, sizeof failwhy, "activity %d cannot join the early tree: not reached from the dummy start through arcs with a real lag, or its earliest start is held at -999", firstoutside(intree) + 1);
            return 0;
        }
        for (int w = 0; w < nrbin; w++) {
            thissweep[w] = nextsweep[w];
            nextsweep[w] = 0;
        }
    }
}

int earlytree()
{
    // The earliest starts as the temporal analysis computes them, now on the raised dummy
    // lags; the reader has ruled out a cycle of positive length. The raise only makes lags
    // larger, so the least solution under them lies at or above the reader's earliest
    // starts, and a run from those (kept in readstarts: initsearch has reset st) reaches
    // it with the same result, raising only what the new lags move. The run takes
    // whatever readstarts holds, so the tree checks it: when the tree spans from the dummy
    // start at 0, each start is the sum of the lags along a path of tight arcs from there,
    // so no start lies above the least solution, which they then are. Otherwise the
    // starts are computed afresh from -999 and the tree is built on those.
    if (!earlystartfrom(readstarts))
        return 0;
    char why[sizeof failwhy];
    std::memcpy(why, failwhy, sizeof why);
    if (st[0] != 0 || !sweeptree()) {
        // Afresh, with the tree rows and the reason as they were.
        tree.reset(nract);
        std::memcpy(failwhy, why, sizeof why);
        if (!earlystart() || !sweeptree())
            return 0;
    }
    adddeadlinearc();
    return 1;
}
