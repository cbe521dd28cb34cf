// The early tree: earliest starts and a spanning tree of tight arcs from the
// dummy start; tree arcs live in the tail's row.
#include "search/search.h"
#include "store/store.h"

#include <cstdio>

int earlytree()
{
    st[0] = 0;

    // Full relaxation passes; later entries of a pass already see its raises.
    int raised;
    do {
        raised = 0;
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                int j = suc[i][k];
                int cand = st[i] + lag[i][j];
                if (cand > st[j]) {
                    st[j] = cand;
                    raised = 1;
                }
            }
    } while (raised);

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
        int outside = -1;
        for (int i = 0; i < nract; i++)
            if (intree[i] != 1) {
                outside = i;
                break;
            }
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
