// Earliest starts as longest paths from the dummy start, and the dummy lags.
#include "run/run.h"
#include "store/store.h"
#include "temporal/cycles.h"
#include "temporal/temporal.h"

#include <cstdio>

// 1 when an arc enters the dummy start or leaves the dummy end.
static int touchesdummy()
{
    if (nrsuc[nract - 1] > 0)
        return 1;
    for (int i = 0; i < nract; i++)
        for (int k = 0; k < nrsuc[i]; k++)
            if (suc[i][k] == 0)
                return 1;
    return 0;
}

int earlystart()
{
    static int queue[maxact + 1], queued[maxact + 1], taken[maxact + 1], arcs[maxact + 1];
    for (int i = 0; i < nract; i++) {
        st[i] = -999;
        queued[i] = taken[i] = arcs[i] = 0;
    }
    st[0] = 0;

    // The result is the least set of starts at or above the initial values
    // that meets every arc. Every value on the way is an initial value plus
    // the lags along an arc path, which no start of that least set falls
    // below; and the worklist empties only when every arc has been looked at
    // after its tail's last raise. So any order of raises that stops reaches
    // it, and a FIFO worklist of raised activities replaces whole passes over
    // all arcs. It runs twice: from the dummy start, then from every activity
    // not yet taken (still at -999, whose arcs may raise others). Taking the
    // strong components in topological order instead raises no fewer starts
    // on generated networks, and finding them costs about as much again.
    int head = 0, count = 0;
    for (int phase = 0; phase < 2; phase++) {
        for (int i = 0; i < nract; i++)
            if (phase == 0 ? i == 0 : !taken[i]) {
                queue[count++] = i;
                queued[i] = 1;
            }
        head = 0;
        while (count > 0) {
            int i = queue[head];
            head = head + 1 == nract ? 0 : head + 1;
            count--;
            queued[i] = 0;
            taken[i] = 1;
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                int j = suc[i][k];
                // Before the raise a pair into the dummy end may have no lag yet.
                if (lag[i][j] == norelation)
                    continue;
                int cand = st[i] + lag[i][j];
                if (cand <= st[j])
                    continue;
                // Each raise is strict, so an activity met twice on the arcs
                // that led to a start closes a cycle of positive length; a
                // start reached over N arcs meets one twice. Without such a
                // cycle the worklist empties; with one, the starts taken in
                // its k-th round lie at k arcs or more, so it is found within
                // N rounds.
                st[j] = cand;
                arcs[j] = arcs[i] + 1;
                if (arcs[j] >= nract) {
                    // Named as the bounded check names it; the raised lags
                    // are no lower, so it finds a cycle too.
                    int nocycle = checkcycles();
                    runassert(!nocycle);
                    return 0;
                }
                if (!queued[j]) {
                    int tail = head + count < nract ? head + count : head + count - nract;
                    queue[tail] = j;
                    queued[j] = 1;
                    count++;
                }
            }
        }
    }

    // The verdict is the bounded check's, under the dummies' lags as they will
    // be raised. When no arc enters the dummy start and none leaves the dummy
    // end, no cycle runs through either dummy, so the raise of their lags
    // (setdummylags) can neither make nor break a cycle and the worklist has
    // decided; otherwise the bounded check decides.
    if (touchesdummy())
        return checkcycles();
    return 1;
}

// The first activity, from the lowest number, that arcs do not link from the
// dummy start, then the first that they do not link to the dummy end. The
// dummy end's own record does not count: the deadline arc replaces it.
int linkedtodummies()
{
    static int seen[maxact + 1], queue[maxact + 1];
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
            for (int k = 0; k < nr; k++) {
                int j = side == 0 ? suc[i][k] : pred[i][k];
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

void setdummylags()
{
    for (int i = nract - 1; i >= 1; i--)
        if (lag[0][i] < 0)
            lag[0][i] = 0;
    for (int i = nract - 2; i >= 0; i--)
        if (lag[i][nract - 1] < dur[i])
            lag[i][nract - 1] = dur[i];
}
