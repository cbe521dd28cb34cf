// The late tree: latest starts under the deadline and a spanning tree of
// tight arcs from the dummy end; tree arcs live in the head's row.
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"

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
// first activity outside is the same.
int latetree()
{
    int intree[maxact + 1];
    for (int i = 0; i < nract; i++) {
        intree[i] = 0;
        st[i] = 99999;
    }
    int last = nract - 1;
    st[last] = deadline;

    // The greatest starts at or below the initial values that meet every arc
    // do not depend on the order of the lowerings: a worklist reaches them as
    // whole passes do, relaxing the predecessors of an activity only when its
    // own start has been lowered since (every activity is due at first).
    int queue[maxact + 1];
    int queued[maxact + 1];
    int head = 0, waiting = 0;
    for (int i = last; i >= 0; i--) {
        queue[waiting++] = i;
        queued[i] = 1;
    }
    while (waiting > 0) {
        int i = queue[head];
        head = head + 1 == nract ? 0 : head + 1;
        waiting--;
        queued[i] = 0;
        for (int k = nrpred[i] - 1; k >= 0; k--) {
            int j = pred[i][k];
            int cand = st[i] - lag[j][i];
            if (cand < st[j]) {
                st[j] = cand;
                if (!queued[j]) {
                    // At most nract are queued, so the ring never overruns.
                    int tail = head + waiting;
                    queue[tail >= nract ? tail - nract : tail] = j;
                    waiting++;
                    queued[j] = 1;
                }
            }
        }
    }

    // Members whose rows are still due in this sweep (all below the row being
    // scanned) and in the next one; members counts the flags set, so that all
    // of them set is the sweeps' test that no activity is outside.
    bitrow thissweep, nextsweep;
    for (int w = 0; w < nrbin; w++) {
        thissweep[w] = 0;
        nextsweep[w] = 0;
    }
    int members = 0;

    // Root arc: the last tight entry of the dummy end's predecessor list.
    for (int k = nrpred[last] - 1; k >= 0; k--) {
        int j = pred[last][k];
        if (st[last] - lag[j][last] == st[j]) {
            intree[j] = 1;
            intree[last] = 1;
            tree[last][j >> 5] |= pow2[j & 31];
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
                for (int k = nrpred[i] - 1; k >= 0; k--) {
                    int j = pred[i][k];
                    if (st[i] - lag[j][i] == st[j] && intree[j] == 0) {
                        intree[j] = 1;
                        tree[i][j >> 5] |= pow2[j & 31];
                        word* due = j < i ? thissweep : nextsweep;
                        due[j >> 5] |= pow2[j & 31];
                        joined++;
                    }
                }
            }
        members += joined;
        if (members == nract)
            break;
        // A sweep that adds nothing leaves the rest outside for good.
        if (!joined) {
            std::snprintf(failwhy, sizeof failwhy, "activity %d cannot join the late tree: not linked to the dummy end through arcs with a real lag, or its latest start would pass 99999", firstoutside(intree) + 1);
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
