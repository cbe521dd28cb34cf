// The starting trees in their plain form, by whole sweeps repeated until
// nothing joins, with the earliest starts (tests/temporal/plain.cpp) and the
// latest starts by whole relaxation passes, each from its initial values: the
// reference that earlytree and latetree are held against. Each leaves the
// store exactly as its fast counterpart must, failure reason included.
#pragma once

#include "search/search.h"
#include "store/store.h"
#include "temporal/plain.h"
#include "temporal/temporal.h"

#include <cstdio>

// Sweeps made by the last call of either form, for the tests to tell
// instances that need several from those that do not.
inline int sweepsmade = 0;

inline int plainfirstoutside(const int* intree)
{
    for (int i = 0; i < nract; i++)
        if (intree[i] != 1)
            return i;
    return -1;
}

// The reader has ruled out a cycle of positive length, so the whole passes end.
inline int sweptearlytree()
{
    plainearlystart();

    int intree[maxactlimit + 1];
    for (int i = 0; i < nract; i++)
        intree[i] = 0;
    intree[0] = 1;
    sweepsmade = 0;
    for (;;) {
        int joined = 0;
        sweepsmade++;
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                const listarc& entry = sucarc[sucat[i] + k];
                int j = entry.other;
                if (st[i] + entry.lag == st[j] && intree[i] != 0 && intree[i] + intree[j] == 1) {
                    intree[j] = 1;
                    tree[i].add(j);
                    joined = 1;
                }
            }
        int outside = plainfirstoutside(intree);
        if (outside < 0)
            break;
        if (!joined) {
            std::snprintf(failwhy, sizeof failwhy, "activity %d cannot join the early tree: not reached from the dummy start through arcs with a real lag, or its earliest start is held at -999", outside + 1);
            return 0;
        }
    }

    adddeadlinearc();
    return 1;
}

inline int sweptlatetree()
{
    int intree[maxactlimit + 1];
    for (int i = 0; i < nract; i++) {
        intree[i] = 0;
        st[i] = 99999;
    }
    int last = nract - 1;
    st[last] = deadline;

    int lowered;
    do {
        lowered = 0;
        for (int i = last; i >= 0; i--)
            for (int k = nrpred[i] - 1; k >= 0; k--) {
                const listarc& entry = predarc[predat[i] + k];
                int j = entry.other;
                tick cand = st[i] - entry.lag;
                if (cand < st[j]) {
                    st[j] = cand;
                    lowered = 1;
                }
            }
    } while (lowered);

    for (int k = nrpred[last] - 1; k >= 0; k--) {
        const listarc& entry = predarc[predat[last] + k];
        int j = entry.other;
        if (st[last] - entry.lag == st[j]) {
            intree[j] = 1;
            intree[last] = 1;
            tree[last].add(j);
            break;
        }
    }

    sweepsmade = 0;
    for (;;) {
        int joined = 0;
        sweepsmade++;
        for (int i = last; i >= 0; i--)
            for (int k = nrpred[i] - 1; k >= 0; k--) {
                const listarc& entry = predarc[predat[i] + k];
                int j = entry.other;
                if (st[i] - entry.lag == st[j] && intree[i] != 0 && intree[i] + intree[j] == 1) {
                    intree[j] = 1;
                    tree[i].add(j);
                    joined = 1;
                }
            }
        int outside = plainfirstoutside(intree);
        if (outside < 0)
            break;
        if (!joined) {
            std::snprintf(failwhy, sizeof failwhy, "activity %d cannot join the late tree: not linked to the dummy end through arcs with a real lag, or its latest start would pass 99999", outside + 1);
            return 0;
        }
    }

    adddeadlinearc();
    return 1;
}
