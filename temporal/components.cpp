// Strong components in topological order (Tarjan's algorithm, without recursion) and the
// arcs packed per activity.
#include "run/run.h"
#include "store/store.h"
#include "temporal/components.h"

int nrcomponents;
int componentof[maxactlimit + 1];
int componentorder[maxactlimit + 1];
int componentat[maxactlimit + 2];
int componentrank[maxactlimit + 1];
bool touchesdummy;
static bool foundforward;  // the direction of the lists the components were found in
static int foundfor;       // and the number of activities then

// Tarjan's algorithm finishes a component only after every component that it reaches, so
// the components come out in reverse topological order: each is put in front of those
// finished before it. Within a component the members follow the reverse of the order in
// which their calls finished: every pair of the lists but those that close a cycle of
// the search (to an activity whose call is still open) leads from a call that finished
// later to one that finished earlier, so in that order it leads forward.
void findcomponents(bool forward)
{
    static int number[maxactlimit + 1], low[maxactlimit + 1], next[maxactlimit + 1];
    static int stack[maxactlimit + 1], calls[maxactlimit + 1], postorder[maxactlimit + 1];
    static int finished[maxactlimit + 2];  // component sizes, in the order they finish
    const listarc* arcs = forward ? sucarc : predarc;
    const int* at = forward ? sucat : predat;
    const int* count = forward ? nrsuc : nrpred;
    for (int i = 0; i < nract; i++) {
        number[i] = -1;
        componentof[i] = -1;  // numbered and still -1: on the stack
    }
    int numbered = 0, onstack = 0, nrfinished = 0, posted = 0;
    for (int root = 0; root < nract; root++) {
        if (number[root] >= 0)
            continue;
        int depthnow = 0;
        calls[depthnow++] = root;
        number[root] = low[root] = numbered++;
        next[root] = 0;
        stack[onstack++] = root;
        while (depthnow > 0) {
            int v = calls[depthnow - 1];
            if (next[v] < count[v]) {
                int w = arcs[at[v] + next[v]++].other;
                if (number[w] < 0) {
                    number[w] = low[w] = numbered++;
                    next[w] = 0;
                    stack[onstack++] = w;
                    calls[depthnow++] = w;
                } else if (componentof[w] < 0 && number[w] < low[v]) {
                    // w is still on the stack: it belongs to v's component or one below it.
                    low[v] = number[w];
                }
                continue;
            }
            depthnow--;
            postorder[posted++] = v;
            if (depthnow > 0 && low[v] < low[calls[depthnow - 1]])
                low[calls[depthnow - 1]] = low[v];
            if (low[v] != number[v])
                continue;
            // v heads a component: its members lie on the stack above it.
            int size = 0;
            int w;
            do {
                w = stack[--onstack];
                componentof[w] = nrfinished;
                size++;
            } while (w != v);
            finished[nrfinished++] = size;
        }
    }
    // Numbers in topological order: the last finished comes first.
    nrcomponents = nrfinished;
    componentat[0] = 0;
    for (int c = 0; c < nrfinished; c++)
        componentat[c + 1] = componentat[c] + finished[nrfinished - 1 - c];
    for (int i = 0; i < nract; i++)
        componentof[i] = nrfinished - 1 - componentof[i];
    for (int c = 0; c < nrfinished; c++)
        finished[c] = componentat[c];  // the next free place of each component
    for (int p = nract - 1; p >= 0; p--) {
        int v = postorder[p];
        int c = componentof[v];
        componentrank[v] = finished[c] - componentat[c];
        componentorder[finished[c]++] = v;
    }
    foundforward = forward;
    foundfor = nract;
}

bool componentsreversed(bool forward)
{
    return forward != foundforward;
}

bool componentsserve(bool forward)
{
    static int seen[maxactlimit + 1];
    if (foundfor != nract || nrcomponents < 1 || nrcomponents > nract || componentat[nrcomponents] != nract)
        return false;
    for (int i = 0; i < nract; i++)
        seen[i] = 0;
    for (int c = 0; c < nrcomponents; c++)
        for (int m = componentat[c]; m < componentat[c + 1]; m++) {
            int x = componentorder[m];
            if (x < 0 || x >= nract || seen[x] || componentof[x] != c)
                return false;
            seen[x] = 1;
        }
    // In the order taken, no pair leads back: with the same direction, a pair's component
    // is at or after its activity's; with the other one, at or before it.
    bool same = forward == foundforward;
    for (int i = 0; i < nract; i++) {
        const listarc* list = (forward ? sucarc + sucat[i] : predarc + predat[i]);
        int count = forward ? nrsuc[i] : nrpred[i];
        int ci = componentof[i];
        for (int k = 0; k < count; k++)
            if (same ? componentof[list[k].other] < ci : componentof[list[k].other] > ci)
                return false;
    }
    return true;
}

void surveylists(bool forward)
{
#ifndef NDEBUG
    runassert(listlagsagree());
#endif
    if (!forward)
        return;
    touchesdummy = nrsuc[nract - 1] > 0;
    for (int i = 0; i < nract && !touchesdummy; i++)
        for (int k = sucat[i]; k < sucat[i] + nrsuc[i]; k++)
            if (sucarc[k].other == 0)
                touchesdummy = true;
}

void packarcs(bool forward, bool split)
{
#ifndef NDEBUG
    runassert(listlagsagree());
#endif
    int entries = 0;
    for (int i = 0; i < nract; i++)
        entries += forward ? nrsuc[i] : nrpred[i];
    roomforpacked(entries);
    int at = 0;
    if (forward)
        touchesdummy = nrsuc[nract - 1] > 0;
    for (int i = 0; i < nract; i++) {
        packedat[i] = at;
        const listarc* list = forward ? sucarc + sucat[i] : predarc + predat[i];
        int count = forward ? nrsuc[i] : nrpred[i];
        // Inside arcs from the front of i's room, the others from its back, then moved up
        // behind them; the loops that read them do not depend on their order.
        int inside = at, outside = at + count;
        int ci = split ? componentof[i] : 0;
        for (int k = 0; k < count; k++) {
            int j = list[k].other;
            tick l = list[k].lag;
            if (forward && j == 0)
                touchesdummy = true;
            if (forward && l == norelation)
                continue;
            if (!split || componentof[j] == ci)
                packed[inside++] = {j, l};
            else
                packed[--outside] = {j, l};
        }
        packedinside[i] = inside - at;
        int end = at + count;
        for (int k = outside; k < end; k++)
            packed[inside++] = packed[k];
        at = inside;
    }
    packedat[nract] = at;
}
