// Latest starts under the deadline, as the late tree takes them.
#include "store/store.h"
#include "temporal/components.h"
#include "temporal/temporal.h"

#include <bit>

// A schedule that meets every arc of the successor lists, from the reader's earliest
// starts raised until it does (after the raise of the dummies' lags only the arcs out of
// the dummy start and into the dummy end may break them); any such schedule serves as
// potentials. Returns false when the raises go on beyond what a network without a cycle of
// positive length needs.
static bool potentials(tick* e)
{
    static int queue[maxactlimit + 1], queued[maxactlimit + 1], arcs[maxactlimit + 1];
    int head = 0, count = 0;
    for (int i = 0; i < nract; i++) {
        e[i] = readstarts[i];
        arcs[i] = 0;
        queue[count++] = i;
        queued[i] = 1;
    }
    while (count > 0) {
        int i = queue[head];
        head = head + 1 == nract ? 0 : head + 1;
        count--;
        queued[i] = 0;
        const listarc* end = sucarc + sucat[i] + nrsuc[i];
        for (const listarc* arc = sucarc + sucat[i]; arc < end; arc++) {
            int j = arc->other;
            if (arc->lag == norelation || e[i] + arc->lag <= e[j])
                continue;
            e[j] = e[i] + arc->lag;
            // A raise over nract arcs closes a cycle of positive length (earlystart).
            if ((arcs[j] = arcs[i] + 1) >= nract)
                return false;
            if (!queued[j]) {
                int tail = head + count < nract ? head + count : head + count - nract;
                queue[tail] = j;
                queued[j] = 1;
                count++;
            }
        }
    }
    return true;
}

// The latest starts by Dijkstra's algorithm on the arcs reversed, with the potentials e:
// in terms of slack = start - e, each start is the least over the activities it leads to of
// their initial value less e plus the reduced costs e(head) - e(tail) - lag along the way,
// which are 0 or more where e meets every arc. So the activities are settled once each, in
// the order of their slack. Returns false, leaving st as it may, where a reduced cost
// turns out below 0 (an arc of the predecessor lists that the successor lists do not hold).
static bool settledlateststarts(const tick* e)
{
    static long long slack[maxactlimit + 1];
    static int heap[maxactlimit + 1], place[maxactlimit + 1];  // a binary heap by slack; place -1 once settled
    int last = nract - 1;
    auto before = [](int x, int y) { return slack[x] < slack[y]; };
    auto siftup = [&](int at) {
        int x = heap[at];
        while (at > 0 && before(x, heap[(at - 1) / 2])) {
            heap[at] = heap[(at - 1) / 2];
            place[heap[at]] = at;
            at = (at - 1) / 2;
        }
        heap[at] = x;
        place[x] = at;
    };
    int size = nract;
    auto siftdown = [&](int at) {
        int x = heap[at];
        for (;;) {
            int child = 2 * at + 1;
            if (child >= size)
                break;
            if (child + 1 < size && before(heap[child + 1], heap[child]))
                child++;
            if (!before(heap[child], x))
                break;
            heap[at] = heap[child];
            place[heap[at]] = at;
            at = child;
        }
        heap[at] = x;
        place[x] = at;
    };
    for (int i = 0; i < nract; i++) {
        slack[i] = (i == last ? deadline : latemarker) - e[i];
        heap[i] = i;
    }
    for (int at = nract / 2 - 1; at >= 0; at--)
        siftdown(at);
    for (int at = 0; at < nract; at++)
        place[heap[at]] = at;
    while (size > 0) {
        int x = heap[0];
        place[x] = -1;
        if (--size > 0) {
            heap[0] = heap[size];
            siftdown(0);
        }
        const listarc* end = predarc + predat[x] + nrpred[x];
        for (const listarc* arc = predarc + predat[x]; arc < end; arc++) {
            int j = arc->other;
            long long cost = e[x] - e[j] - arc->lag;
            if (cost < 0)
                return false;
            // A settled activity has no more than x's slack, so it is never lowered.
            if (slack[x] + cost < slack[j]) {
                slack[j] = slack[x] + cost;
                siftup(place[j]);
            }
        }
    }
    for (int i = 0; i < nract; i++)
        st[i] = slack[i] + e[i];
    return true;
}

// By the strong components, each in sweeps; see lateststarts.
static void sweptlateststarts()
{
    static word due[maxactlimit / 32 + 1];  // members still to be taken in this sweep or the next, by rank
    for (int i = 0; i < nract; i++)
        st[i] = latemarker;
    st[nract - 1] = deadline;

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
        int words = alldue(due, size);
        for (bool taken = true; taken;) {
            taken = false;
            for (int w = 0; w < words; w++)
                // Read the word afresh: a lowering may make a later rank due.
                while (due[w] != 0) {
                    taken = true;
                    int r = 32 * w + std::countr_zero(due[w]);
                    due[w] &= due[w] - 1;
                    int i = members[reversed ? size - 1 - r : r];
                    tick si = st[i];
                    const packedarc* arc = packed + packedat[i];
                    const packedarc* insideend = arc + packedinside[i];
                    for (; arc < insideend; arc++) {
                        int j = arc->other;
                        tick cand = si - arc->lag;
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
            tick si = st[i];
            const packedarc* end = packed + packedat[i + 1];
            for (const packedarc* arc = packed + packedat[i] + packedinside[i]; arc < end; arc++) {
                tick cand = si - arc->lag;
                if (cand < st[arc->other])
                    st[arc->other] = cand;
            }
        }
    }
}

void lateststarts()
{
    // The greatest starts at or below the initial values that meet every arc do not
    // depend on the way they are found. With potentials from a schedule that meets every
    // arc, Dijkstra's algorithm settles them at once; without (a cycle of positive length,
    // which the reader rules out, or lists that do not mirror each other), the lowerings
    // are followed until they end.
    static tick e[maxactlimit + 1];
    surveylists(false);
    // The reader's earliest starts meet every arc but those whose lag the raise of the
    // dummies' lags has changed, which they seldom break; where they break one, a reduced
    // cost shows below 0, and they are raised into potentials first.
    if (settledlateststarts(readstarts))
        return;
    if (potentials(e) && settledlateststarts(e))
        return;
    sweptlateststarts();
}
