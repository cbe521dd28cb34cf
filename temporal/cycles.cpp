// The bounded check for cycles of positive length, which would make every
// relaxation of the earliest and latest starts run forever.
#include "store/store.h"
#include "temporal/cycles.h"

#include <cstdio>
#include <cstring>

// Lag l of the listed arc from i to j as the trees will see it, with the raise
// of the dummies' lags already applied: a cycle under the raised lags holds a
// cycle or more under the lags as read.
static long long arclag(int i, int j, tick l)
{
    long long raised = l;
    if (i == 0 && raised < 0)
        raised = 0;
    if (j == nract - 1 && i != j && raised < dur[i])
        raised = dur[i];
    return raised;
}

// Pairs out of the dummy start and into the dummy end become arcs at the
// raise; any other listed pair without a relation is none.
static int isarc(int i, int j, tick l)
{
    return l != norelation || i == 0 || j == nract - 1;
}

// An activity on a cycle of the parent graph, or -1 when it has none.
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

long long cyclechecks;

int checkcycles()
{
    cyclechecks++;
    static long long far[maxactlimit + 1];
    static int parent[maxactlimit + 1];
    for (int i = 0; i < nract; i++) {
        far[i] = 0;
        parent[i] = -1;
    }
    // Without a positive cycle every value settles within N passes; a cycle
    // shows in the parent graph soon after.
    int loop = -1;
    for (int pass = 1; pass <= 4 * nract + 4; pass++) {
        int raised = 0;
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                const listarc& arc = sucarc[sucat[i] + k];
                int j = arc.other;
                if (!isarc(i, j, arc.lag))
                    continue;
                long long cand = far[i] + arclag(i, j, arc.lag);
                if (cand > far[j]) {
                    far[j] = cand;
                    parent[j] = i;
                    raised = 1;
                }
            }
        if (!raised)
            return 1;
        if (pass >= nract) {
            loop = findloop(parent);
            if (loop >= 0)
                break;
        }
    }

    std::snprintf(failwhy, sizeof failwhy, "cycle of positive length");
    if (loop < 0)
        return 0;
    // Name the cycle's activities in arc order, from the file's numbering.
    static int path[maxactlimit + 1];
    int length = 0;
    int x = loop;
    do {
        path[length++] = x;
        x = parent[x];
    } while (x != loop && length <= nract);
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
