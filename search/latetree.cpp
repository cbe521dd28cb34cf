// The late tree: latest starts under the deadline and a spanning tree of
// tight arcs from the dummy end; tree arcs live in the head's row.
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"

#include <cstdio>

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
    // do not depend on the scan order: whole passes reach them, without
    // restarting the scan after every lowering.
    int lowered;
    do {
        lowered = 0;
        for (int i = last; i >= 0; i--)
            for (int k = nrpred[i] - 1; k >= 0; k--) {
                int j = pred[i][k];
                int cand = st[i] - lag[j][i];
                if (cand < st[j]) {
                    st[j] = cand;
                    lowered = 1;
                }
            }
    } while (lowered);

    // Root arc: the last tight entry of the dummy end's predecessor list.
    for (int k = nrpred[last] - 1; k >= 0; k--) {
        int j = pred[last][k];
        if (st[last] - lag[j][last] == st[j]) {
            intree[j] = 1;
            intree[last] = 1;
            tree[last][j >> 5] |= pow2[j & 31];
            break;
        }
    }

    for (;;) {
        int joined = 0;
        for (int i = last; i >= 0; i--)
            for (int k = nrpred[i] - 1; k >= 0; k--) {
                int j = pred[i][k];
                if (st[i] - lag[j][i] == st[j] && intree[i] != 0 && intree[i] + intree[j] == 1) {
                    intree[j] = 1;
                    tree[i][j >> 5] |= pow2[j & 31];
                    joined = 1;
                }
            }
        int outside = firstoutside(intree);
        if (outside < 0)
            break;
        // A sweep that adds nothing leaves the rest outside for good.
        if (!joined) {
            std::snprintf(failwhy, sizeof failwhy, "activity %d cannot join the late tree: not linked to the dummy end through arcs with a real lag, or its latest start would pass 99999", outside + 1);
            return 0;
        }
    }

    adddeadlinearc();
    return 1;
}
