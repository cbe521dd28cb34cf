// The early tree: earliest starts and a spanning tree of tight arcs from the
// dummy start; tree arcs live in the tail's row.
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"
#include "temporal/temporal.h"

#include <cstdio>

int earlytree()
{
    // The earliest starts as the temporal analysis computes them, now on the
    // raised dummy lags; the reader has ruled out a cycle of positive length.
    if (!earlystart())
        return 0;

    int intree[maxact + 1];
    for (int i = 0; i < nract; i++)
        intree[i] = 0;
    intree[0] = 1;
    for (;;) {
        int joined = 0;
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                int j = suc[i][k];
                if (st[i] + lag[i][j] == st[j] && intree[i] != 0 && intree[i] + intree[j] == 1) {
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
            std::snprintf(failwhy, sizeof failwhy, "activity %d cannot join the early tree: not reached from the dummy start through arcs with a real lag, or its earliest start is held at -999", outside + 1);
            return 0;
        }
    }

    adddeadlinearc();
    return 1;
}
