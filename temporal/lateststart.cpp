// Latest starts under the deadline, as the late tree takes them.
#include "store/store.h"
#include "temporal/components.h"
#include "temporal/temporal.h"

void lateststarts()
{
    static int queue[maxact + 1], queued[maxact + 1];
    for (int i = 0; i < nract; i++) {
        st[i] = latemarker;
        queued[i] = 0;
    }
    int last = nract - 1;
    st[last] = deadline;

    // The greatest starts at or below the initial values that meet every arc do not
    // depend on the order of the lowerings. The mirror of the earliest starts: the strong
    // components in topological order of the predecessor lists (from the dummy end's
    // side), each by a FIFO worklist of its lowered members that follows the arcs inside
    // it, then its arcs to later components once. Every member is due when its
    // component begins.
    // The components that the reader's earliest starts found serve as they are.
    if (!componentsserve(false))
        findcomponents(false);
    packarcs(false, true);
    for (int t = 0; t < nrcomponents; t++) {
        int c = componenttaken(t, false);
        const int* members = componentorder + componentat[c];
        int size = componentat[c + 1] - componentat[c];
        int head = 0, count = 0;
        for (int m = 0; m < size; m++) {
            queue[count++] = members[m];
            queued[members[m]] = 1;
        }
        while (count > 0) {
            int i = queue[head];
            head = head + 1 == size ? 0 : head + 1;
            count--;
            queued[i] = 0;
            int si = st[i];
            const packedarc* arc = packed + packedat[i];
            const packedarc* insideend = arc + packedinside[i];
            for (; arc < insideend; arc++) {
                int j = arc->other;
                int cand = si - arc->lag;
                if (cand >= st[j])
                    continue;
                st[j] = cand;
                if (!queued[j]) {
                    // At most size members are queued, so the ring never overruns.
                    int tail = head + count < size ? head + count : head + count - size;
                    queue[tail] = j;
                    queued[j] = 1;
                    count++;
                }
            }
        }
        for (int m = 0; m < size; m++) {
            int i = members[m];
            int si = st[i];
            const packedarc* end = packed + packedat[i + 1];
            for (const packedarc* arc = packed + packedat[i] + packedinside[i]; arc < end; arc++) {
                int cand = si - arc->lag;
                if (cand < st[arc->other])
                    st[arc->other] = cand;
            }
        }
    }
}
