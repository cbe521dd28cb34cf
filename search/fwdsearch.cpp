// One pass of the forward search: depth-first from the dummy start, cutting
// the first subtree below a leaving tree arc whose value gains from delay.
#include "search/degenerate.h"
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"

#include <cmath>
#include <cstdio>

// Cuts the subtree T of child j off activity a, reconnects it by the leaving
// arc of least slack and moves it later by that slack. T is every activity
// entered since the place from, where j was entered, with the members of the
// blocks replayed there. Of the arcs of least slack, the first in the order of
// members from the highest number down and of each member's list from the last
// entry down wins: the one of the highest member and, within it, of the last
// entry, in which order they are scanned. In the degenerate mode the
// lexicographic ratio test picks among the arcs of least slack, from the
// perturbed starts of the tree that still holds the cut arc.
// key is the link by which a took j.
static void fwdcut(int a, int j, int from, int key)
{
    if (degenerate && !rootperturbation(true)) {
        notecutmade(a, j);
        return;
    }
    gathercut(from);
    cutchildarc(true, a, j, key);
    // The first arc scanned sets minshift whatever its slack: no marker of
    // "none yet" that a real slack could reach. Members from the highest number
    // down, each list from its last entry down, so that the first arc of least
    // slack wins; every arc holds, so no slack lies below 0, and the first arc of
    // slack 0 ends the scan.
    minshift = 0;
    int leastfrom = -1, leastto = -1;
    const word* members = gatheredrow();
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            int x = 32 * w + b;
            const listarc* list = sucarc + sucat[x];
            for (int k = nrsuc[x] - 1; k >= 0; k--) {
                int y = list[k].other;
                if (incut(y))
                    continue;
                tick slack = st[y] - list[k].lag - st[x];
                if (leastfrom < 0 || slack < minshift) {
                    minshift = slack;
                    leastfrom = x;
                    leastto = y;
                    if (slack == 0)
                        goto scanned;
                }
            }
        }
scanned:
    if (leastfrom < 0) {
        // Nothing to reconnect by: report it rather than move the subtree away.
        std::snprintf(failwhy, sizeof failwhy, "no arc reconnects the subtree of activity %d cut off activity %d in pass %d",
                      j + 1, a + 1, iter);
        failcode = 2;
        notecutmade(a, j);
        return;
    }
    bestfrom = leastfrom;
    bestto = leastto;
    if (degenerate)
        lexentering(members, true);
    settreearc(true, bestfrom, bestto);
    shiftgathered(minshift);
    forgetcut(from);
    notecutmade(a, j);
}

// The value of a at its start: its cash flow discounted from its completion to 0.
static double fwdownvalue(int a)
{
    if (node[a].valuestart != st[a]) {
        node[a].value = std::exp(-rate * (double)(st[a] + dur[a])) * cf[a];
        node[a].valuestart = st[a];
    }
    return node[a].value;
}

// The call on a child j whose one link leads to an activity already entered
// (a leaf of the tree): its loops take nothing, so it does no more than this.
static double fwdleaf(int j, int caller)
{
    depth = depth + 1;
    double v = fwdownvalue(j);
    enter(j);
    node[j].caller = caller;
    node[j].kept = 0;
    if (!std::isfinite(v))
        return valueoverflow(j, fwdrestart);
    node[j].blockvalue = v;
    node[j].kept = linked(node[j].here[0]) == caller;
    return v;
}

// Enters a for a call from caller: its depth, entry and own value.
static double fwdenter(int a, int caller)
{
    depth = depth + 1;
    double v = fwdownvalue(a);
    enter(a);
    node[a].caller = caller;
    node[a].kept = 0;
    return v;
}

// The pass below root, with the children that the list scans would take, taken
// from the tree links in the same order; a child's subtree from its block where
// it holds. A finished call keeps its value as its activity's block when it is
// clean: every entered activity it met was its caller, and every child's block
// holds. A child that is neither a kept block nor a leaf becomes the running
// call, its caller put on the stack; when it finishes, the caller takes up its
// value where it left off. The running call is in the locals.
static double fwdpass(int root, bool resume)
{
    passcall* bottom = passcalls.data();
    passcall* top = bottom;  // the callers of the running call
    int a = root, caller = -1, next = 0;
    bool clean = true;
    double value;
    if (resume) {
        // The running call as it stood before the entry; its callers are still on the stack (rows.h).
        const passsnap& at = snaps[resumeat.at];
        a = at.a;
        next = at.next;
        clean = at.clean;
        value = at.value;
        depth = at.depth;
        top = bottom + at.height;
        caller = node[a].caller;
    } else
        value = fwdenter(a, caller);
    int nrfirst = node[a].nrfirst, nrlinks = node[a].nrlinks;
    const int* link = linksof(node[a]);
    for (;;) {
        int j;
        if (next < nrlinks) {
            // The next child of a: passed over when entered, else a block, a leaf or a new call.
            j = linked(link[next]);
            if (entered(j)) {
                // While replaying, the links are a tree's, both ends linked, so the one
                // entered activity a call meets is its caller: clean turns false only
                // where a link is missing, and then no block is replayed in this search.
                clean = clean && j == caller;
                next++;
                continue;
            }
            // A kept block's caller is the one that reaches it: a cut that changes the
            // way to j moves j, whose block it forgets, and one that hangs members below
            // j forgets j's block up from bestto. The test costs nothing and guards that.
            snaps[nrentered] = {a, next, (int)(top - bottom), depth, clean, value};
            if (replaying && node[j].kept && node[j].caller == a) {
                depth = depth + 1;
                enterblock(j);
                lastval = node[j].blockvalue;
            } else if (leaf(j)) {
                lastval = fwdleaf(j, a);
            } else {
                *top++ = {a, next, clean, value};
                caller = a;
                a = j;
                next = 0;
                nrfirst = node[a].nrfirst;
                nrlinks = node[a].nrlinks;
                clean = true;
                value = fwdenter(a, caller);
                link = linksof(node[a]);
                continue;
            }
        } else {
            // The call on a has finished: its value goes to its caller, or is the pass's.
            double v = value;
            j = a;
            if (!std::isfinite(v))
                v = valueoverflow(j, fwdrestart);
            else {
                node[j].blockvalue = v;
                node[j].kept = clean;
            }
            if (top == bottom)
                return v;
            const passcall& up = *--top;
            a = up.a;
            next = up.next;
            clean = up.clean;
            value = up.value;
            // Read by the clean test alone: a stale caller would keep fewer blocks, never
            // a wrong one, so only the replays' count shows it.
            caller = node[a].caller;
            nrfirst = node[a].nrfirst;
            nrlinks = node[a].nrlinks;
            link = linksof(node[a]);
            lastval = v;
        }
        // The child j of a has given lastval.
        if (next < nrfirst) {
            // Children below tree arcs leaving a: cut when their value is below the threshold.
            if (lastval < fwdthreshold) {
                if (lastval != fwdrestart) {
                    resumeplace = -1;
                    fwdcut(a, j, node[j].entered, link[next]);
                    // The root's entry has no note: a pass taken up there is a whole one.
                    if (resumeplace > 0 && replaying && failcode == 0)
                        resumeat = {true, resumeplace, nrentered};
                }
                break;
            }
        } else if (lastval == fwdrestart) {
            // Children below tree arcs entering a: always merged.
            break;
        }
        value = value + lastval;
        depth = depth - 1;
        // Every child that gave a value is kept where clean can be true (above).
        clean = clean && node[j].kept;
        next++;
    }
    // Each caller up the chain would take the restart value as its child's and return it.
    if (top != bottom)
        lastval = fwdrestart;
    return fwdrestart;
}

double fwdsearch(int a)
{
    bool resume = startpass(true);
    return fwdpass(a, resume);
}
