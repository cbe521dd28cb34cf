// The temporal analysis as it was before the worklist: two computations,
// each by whole passes over all arcs in list order.
#include "temporal/plain.h"
#include "store/store.h"

#include <cstdio>
#include <cstring>

void plainearlystart()
{
    // The -999 is also a floor: a candidate below it never wins, so an activity whose only arc is
    // a lag of -2000 from activity 0 stays at -999.
    for (int i = 0; i < nract; i++)
        st[i] = -999;
    st[0] = 0;
    int raised;
    do {
        raised = 0;
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                const listarc& entry = sucarc[sucat[i] + k];
                int j = entry.other;
                if (entry.lag == norelation)
                    continue;
                tick cand = st[i] + entry.lag;
                if (cand > st[j]) {
                    st[j] = cand;
                    raised = 1;
                }
            }
    } while (raised);
}

// Raises work in sequence, so the arc from the dummy start to the dummy end gets the larger of 0
// and the duration. A lag of -5 out of the start counts as 0.
static long long arclag(int i, int j, long long l)
{
    if (i == 0 && l < 0)
        l = 0;
    if (j == nract - 1 && i != j && l < dur[i])
        l = dur[i];
    return l;
}

// Follows parents from each activity, marking the walk with start + 1. Meeting its own mark closes
// a loop; meeting an older mark means joining a walk that found none.
static int findloop(const int* parent)
{
    static int mark[maxactlimit + 1];
    for (int i = 0; i < nract; i++)
        mark[i] = 0;
    for (int start = 0; start < nract; start++) {
        int x = start;
        while (x >= 0 && mark[x] == 0) {
            mark[x] = start + 1;
            x = parent[x];
        }
        if (x >= 0 && mark[x] == start + 1)
            return x;
    }
    return -1;
}

int plaincheckcycles()
{
    static long long far[maxactlimit + 1];
    static int parent[maxactlimit + 1];
    for (int i = 0; i < nract; i++) {
        // Starting everywhere at 0 also exposes cycles that activity 0 does not reach.
        far[i] = 0;
        parent[i] = -1;
    }
    int loop = -1;
    for (int pass = 1; pass <= 4 * nract + 4; pass++) {
        int raised = 0;
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                const listarc& entry = sucarc[sucat[i] + k];
                int j = entry.other;
                if (entry.lag == norelation && i != 0 && j != nract - 1)
                    continue;
                long long cand = far[i] + arclag(i, j, entry.lag);
                // Ties keep the earlier parent, so the list order decides which cycle gets named.
                if (cand > far[j]) {
                    far[j] = cand;
                    parent[j] = i;
                    raised = 1;
                }
            }
        if (!raised)
            return 1;
        // Without a positive cycle, longest paths have at most nract - 1 arcs, so a raise in pass
        // nract proves one exists.
        if (pass >= nract) {
            loop = findloop(parent);
            if (loop >= 0)
                break;
        }
    }

    std::snprintf(failwhy, sizeof failwhy, "cycle of positive length");
    if (loop < 0)
        return 0;
    int path[maxactlimit + 1];
    int length = 0;
    int x = loop;
    do {
        path[length++] = x;
        x = parent[x];
    } while (x != loop && length <= nract);
    // Parents run against the arcs, so the path is printed backwards: loop 1 with path 1, 2 reads
    // "3, 2".
    std::strcat(failwhy, " through activities");
    for (int k = length - 1, named = 0; k >= 0; k--, named++) {
        char entry[16];
        if (named == 8) {
            std::strcat(failwhy, " ...");
            break;
        }
        std::snprintf(entry, sizeof entry, "%s %d", named ? "," : "", path[k] + 1);
        std::strcat(failwhy, entry);
    }
    return 0;
}

int plaintemporal()
{
    // On a cycle st keeps its previous values.
    if (!plaincheckcycles())
        return 0;
    plainearlystart();
    return 1;
}
