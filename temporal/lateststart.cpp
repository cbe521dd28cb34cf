// Latest starts under the deadline, as the late tree takes them.
#include "store/store.h"
#include "temporal/components.h"
#include "temporal/temporal.h"

#include <bit>

void lateststarts()
{
    static word due[maxbin + 1];  // members still to be taken in this sweep or the next, by rank
    for (int i = 0; i < nract; i++)
        st[i] = latemarker;
    int last = nract - 1;
    st[last] = deadline;

    // The greatest starts at or below the initial values that meet every arc do not
    // depend on the order of the lowerings. The mirror of the earliest starts: the strong
    // components in topological order of the predecessor lists (from the dummy end's
    // side), each by sweeps over its lowered members in the order of their ranks, then its
    // arcs to later components once. Every member is due when its component begins. The
    // components that the reader's earliest starts found serve as they are, taken in
    // reverse, and so are the ranks in them: a pair that leads forward in the successor
    // lists leads forward in the predecessor lists in reverse.
    if (!componentsserve(false))
        findcomponents(false);
    bool reversed = componentsreversed(false);
    packarcs(false, true);
    for (int t = 0; t < nrcomponents; t++) {
        int c = reversed ? nrcomponents - 1 - t : t;
        const int* members = componentorder + componentat[c];
        int size = componentat[c + 1] - componentat[c];
        int words = (size + 31) >> 5;
        for (int w = 0; w < words; w++)
            due[w] = ~word(0);
        if (size & 31)
            due[words - 1] = (word(1) << (size & 31)) - 1;
        for (bool taken = true; taken;) {
            taken = false;
            for (int w = 0; w < words; w++)
                // Read the word afresh: a lowering may make a later rank due.
                while (due[w] != 0) {
                    taken = true;
                    int r = 32 * w + std::countr_zero(due[w]);
                    due[w] &= due[w] - 1;
                    int i = members[reversed ? size - 1 - r : r];
                    int si = st[i];
                    const packedarc* arc = packed + packedat[i];
                    const packedarc* insideend = arc + packedinside[i];
                    for (; arc < insideend; arc++) {
                        int j = arc->other;
                        int cand = si - arc->lag;
                        if (cand >= st[j])
                            continue;
                        st[j] = cand;
                        int q = reversed ? size - 1 - componentrank[j] : componentrank[j];
                        due[q >> 5] |= word(1) << (q & 31);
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
