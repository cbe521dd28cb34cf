// The early tree: earliest starts and a spanning tree of tight arcs from the
// dummy start; tree arcs live in the tail's row.
#include "search/search.h"
#include "store/store.h"

void earlytree()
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
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                int j = suc[i][k];
                if (st[i] + lag[i][j] == st[j] && intree[i] != 0 && intree[i] + intree[j] == 1) {
                    intree[j] = 1;
                    tree[i][j >> 5] |= pow2[j & 31];
                }
            }
        int outside = 0;
        for (int i = 0; i < nract; i++)
            if (intree[i] != 1) {
                outside = 1;
                break;
            }
        if (!outside)
            break;
    }

    adddeadlinearc();
}
