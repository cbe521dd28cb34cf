// Earliest starts as longest paths from the dummy start, and the dummy lags.
#include "run/run.h"
#include "store/store.h"
#include "temporal/components.h"
#include "temporal/cycles.h"
#include "temporal/temporal.h"

#include <bit>
#include <cstdio>

// Raises st[j] to cand along an arc from i, counting the arcs of the raises that led to
// it. Each raise is strict, so an activity met twice on the arcs that led to a start
// closes a cycle of positive length; a start reached over N arcs meets one twice. Without
// such a cycle the raises end; with one they do not, and as the starts then take ever
// new values of a finite set while the count stays below N, the count reaches N. Returns
// 0 when it has.
static inline int raise(int i, int j, tick cand, int* arcs)
{
    st[j] = cand;
    arcs[j] = arcs[i] + 1;
    return arcs[j] < nract;
}

// A cycle met on the way: named as the bounded check names it; the raised lags are no
// lower, so it finds a cycle too.
static int cyclemet()
{
    int nocycle = checkcycles();
    runassert(!nocycle);
    return 0;
}

// The verdict is the bounded check's, under the dummies' lags as they will be raised.
// When no arc enters the dummy start and none leaves the dummy end, no cycle runs through
// either dummy, so the raise of their lags (setdummylags) can neither make nor break a
// cycle and the worklist has decided; otherwise the bounded check decides.
static int verdict()
{
    if (touchesdummy)
        return checkcycles();
    return 1;
}

int earlystart()
{
    static int arcs[maxactlimit + 1];
    static word due[maxactlimit / 32 + 1];  // members still to be taken in this sweep or the next, by rank
    for (int i = 0; i < nract; i++) {
        st[i] = -999;
        arcs[i] = 0;
    }
    st[0] = 0;

    // The result is the least set of starts at or above the initial values that meets
    // every arc. Every value on the way is an initial value plus the lags along an arc
    // path, which no start of that least set falls below; and the raises end only when
    // every arc has been looked at after its tail's last raise. So any order of raises
    // that ends reaches it. The strong components are taken in topological order; once
    // one is done, its starts are final, and its arcs into later components are followed
    // once. Inside a component the raised members are taken in sweeps, each in the order
    // of their ranks, in which most arcs inside lead forward: a raise along such an arc is
    // followed in the same sweep, one along an arc that leads back in the next. Every
    // member is due when its component begins, so that every arc is looked at.
    findcomponents(true);
    packarcs(true, true);
    for (int c = 0; c < nrcomponents; c++) {
        const int* members = componentorder + componentat[c];
        int size = componentat[c + 1] - componentat[c];
        int words = alldue(due, size);
        for (bool taken = true; taken;) {
            taken = false;
            for (int w = 0; w < words; w++)
                // Read the word afresh: a raise may make a later rank due.
                while (due[w] != 0) {
                    taken = true;
                    int i = members[32 * w + std::countr_zero(due[w])];
                    due[w] &= due[w] - 1;
                    tick si = st[i];
                    const packedarc* arc = packed + packedat[i];
                    const packedarc* insideend = arc + packedinside[i];
                    for (; arc < insideend; arc++) {
                        int j = arc->other;
                        tick cand = si + arc->lag;
                        if (cand <= st[j])
                            continue;
                        if (!raise(i, j, cand, arcs))
                            return cyclemet();
                        int q = componentrank[j];
                        due[q >> 5] |= word(1) << (q & 31);
                    }
                }
        }
        for (int m = 0; m < size; m++) {
            int i = members[m];
            tick si = st[i];
            const packedarc* end = packed + packedat[i + 1];
            for (const packedarc* arc = packed + packedat[i] + packedinside[i]; arc < end; arc++) {
                tick cand = si + arc->lag;
                if (cand > st[arc->other] && !raise(i, arc->other, cand, arcs))
                    return cyclemet();
            }
        }
    }
    return verdict();
}

int earlystartfrom(const tick* from)
{
    static int queue[maxactlimit + 1], queued[maxactlimit + 1], arcs[maxactlimit + 1];
    // The same least solution from starts at or below it: the starts from may be
    // anything, so every activity is due once, as in a run from the initial values.
    int head = 0, count = 0;
    for (int i = 0; i < nract; i++) {
        st[i] = from[i] > -999 ? from[i] : -999;
        arcs[i] = 0;
        queue[count++] = i;
        queued[i] = 1;
    }
    if (st[0] < 0)
        st[0] = 0;
    surveylists(true);
    while (count > 0) {
        int i = queue[head];
        head = head + 1 == nract ? 0 : head + 1;
        count--;
        queued[i] = 0;
        tick si = st[i];
        const listarc* end = sucarc + sucat[i] + nrsuc[i];
        for (const listarc* arc = sucarc + sucat[i]; arc < end; arc++) {
            int j = arc->other;
            // Before the raise a pair into the dummy end may have no lag yet.
            if (arc->lag == norelation)
                continue;
            tick cand = si + arc->lag;
            if (cand <= st[j])
                continue;
            if (!raise(i, j, cand, arcs))
                return cyclemet();
            if (!queued[j]) {
                int tail = head + count < nract ? head + count : head + count - nract;
                queue[tail] = j;
                queued[j] = 1;
                count++;
            }
        }
    }
    return verdict();
}

// The first activity, from the lowest number, that arcs do not link from the
// dummy start, then the first that they do not link to the dummy end. The
// dummy end's own record does not count: the deadline arc replaces it.
int linkedtodummies()
{
    static int seen[maxactlimit + 1], queue[maxactlimit + 1];
    int last = nract - 1;
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < nract; i++)
            seen[i] = 0;
        int from = side == 0 ? 0 : last;
        int head = 0, count = 0;
        queue[count++] = from;
        seen[from] = 1;
        while (head < count) {
            int i = queue[head++];
            if (side == 0 && i == last)
                continue;
            int nr = side == 0 ? nrsuc[i] : nrpred[i];
            const listarc* list = side == 0 ? sucarc + sucat[i] : predarc + predat[i];
            for (int k = 0; k < nr; k++) {
                int j = list[k].other;
                if (side == 1 && j == last)
                    continue;
                if (!seen[j]) {
                    seen[j] = 1;
                    queue[count++] = j;
                }
            }
        }
        if (count == nract)
            continue;
        int outside = 0;
        while (seen[outside])
            outside++;
        if (side == 0)
            std::snprintf(failwhy, sizeof failwhy,
                          "activity %d is not reached from the dummy start through arcs with a real lag", outside + 1);
        else
            std::snprintf(failwhy, sizeof failwhy,
                          "activity %d has no path through arcs with a real lag to the dummy end", outside + 1);
        return 0;
    }
    return 1;
}

// The lag of the pair from i to j once raised: out of the dummy start to at least 0, into
// the dummy end to at least the duration (a dummy's own entry stays).
static tick raisedlag(int i, int j, tick l)
{
    int last = nract - 1;
    if (i == 0 && j != 0 && l < 0)
        l = 0;
    if (j == last && i != last && l < dur[i])
        l = dur[i];
    return l;
}

void setdummylags()
{
    // Every entry of the pairs concerned, in both lists.
    int last = nract - 1;
    for (int k = sucat[0]; k < sucat[0] + nrsuc[0]; k++)
        sucarc[k].lag = raisedlag(0, sucarc[k].other, sucarc[k].lag);
    for (int k = predat[last]; k < predat[last] + nrpred[last]; k++)
        predarc[k].lag = raisedlag(predarc[k].other, last, predarc[k].lag);
    for (int i = 1; i < nract; i++)
        for (int k = sucat[i]; k < sucat[i] + nrsuc[i]; k++)
            if (sucarc[k].other == last)
                sucarc[k].lag = raisedlag(i, last, sucarc[k].lag);
    for (int j = 0; j < last; j++)
        for (int k = predat[j]; k < predat[j] + nrpred[j]; k++)
            if (predarc[k].other == 0)
                predarc[k].lag = raisedlag(0, j, predarc[k].lag);
}
