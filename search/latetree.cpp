// The late tree: latest starts under the deadline and a spanning tree of
// tight arcs from the dummy end; tree arcs live in the head's row.
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"
#include "temporal/temporal.h"

#include <algorithm>
#include <cstdio>

// The tree is the one that sweeps build after the root arc: each sweep takes
// the rows in descending order and each list from its last entry down, an
// activity joins by the first tight arc towards a member, and sweeps are
// repeated until every activity has joined or one sweep adds nothing. Each row
// is scanned here only once, where the sweeps first meet it as a member, and
// that is the same, as in the early tree with the order of the rows mirrored:
// - The starts do not move, so tightness is fixed, and a flag only ever goes
//   from 0 to 1. The scan of a non-member's row adds nothing, and once a
//   member's row has been scanned, every tight predecessor of it is a member,
//   so any later scan of that row adds nothing either.
// - An activity that joins from row i in sweep s is met as a member in sweep s
//   when its number is below i (this sweep has still to reach it), otherwise
//   in sweep s+1; the two ends of the root arc are met in sweep 1.
// So the rows taken in the order of (sweep, descending row) are the sweeps'
// only scans that add anything, in the sweeps' order and on the same flags:
// the same arcs join, the same sweep is the first to add nothing, and the
// first activity outside is the same. The rows are read from the packed
// predecessor lists (predarc).
int latetree()
{
    static int intree[maxactlimit + 1];
    for (int i = 0; i < nract; i++)
        intree[i] = 0;
    int last = nract - 1;
    lateststarts();

    // Members whose rows are still due in this sweep (all below the row being
    // scanned) and in the next one; members counts the flags set, so that all
    // of them set is the sweeps' test that no activity is outside.
    static bitrow thissweep, nextsweep;
    for (int w = 0; w < nrbin; w++) {
        thissweep[w] = 0;
        nextsweep[w] = 0;
    }
    int members = 0;

    // Root arc: the last tight entry of the dummy end's predecessor list.
    const listarc* rootlist = predarc + predat[last];
    for (int k = nrpred[last] - 1; k >= 0; k--) {
        int j = rootlist[k].other;
        if (st[last] - rootlist[k].lag == st[j]) {
            intree[j] = 1;
            intree[last] = 1;
            tree[last].add(j);
            thissweep[j >> 5] |= pow2[j & 31];
            thissweep[last >> 5] |= pow2[last & 31];
            members = j == last ? 1 : 2;  // a self-entry flags one activity
            break;
        }
    }

    for (;;) {
        int joined = 0;
        for (int w = nrbin - 1; w >= 0; w--)
            // Read the word afresh: a row below the current one may join it.
            while (thissweep[w] != 0) {
                int b = msb32(thissweep[w]);
                thissweep[w] ^= pow2[b];
                int i = 32 * w + b;
                tick si = st[i];
                // Row i gains arcs only in this, its one scan (the root arc aside): taken in
                // list order, sorted after unless they came ascending into an empty row (a row
                // left from before keeps its ends once, as bits would).
                bool ascending = tree.count(i) == 0;
                int lastend = -1;
                const listarc* end = predarc + predat[i] + nrpred[i];
                for (const listarc* arc = predarc + predat[i]; arc < end; arc++) {
                    int j = arc->other;
                    if (si - arc->lag == st[j] && intree[j] == 0) {
                        intree[j] = 1;
                        ascending = ascending && lastend < j;
                        lastend = j;
                        tree.append(i, j);
                        word* due = j < i ? thissweep : nextsweep;
                        due[j >> 5] |= pow2[j & 31];
                        joined++;
                    }
                }
                if (!ascending)
                    tree.sortrow(i);
            }
        members += joined;
        if (members == nract)
            break;
        // A sweep that adds nothing leaves the rest outside for good.
        if (!joined) {
            std::snprintf(failwhy, sizeof failwhy, "activity %d cannot join the late tree: not linked to the dummy end through arcs with a real lag, or its latest start would pass %lld", firstoutside(intree) + 1, latemarker);
            return 0;
        }
        for (int w = 0; w < nrbin; w++) {
            thissweep[w] = nextsweep[w];
            nextsweep[w] = 0;
        }
    }

    adddeadlinearc();
    return 1;
}
