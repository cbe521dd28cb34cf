// The degenerate mode: after a long run of cuts that move no start, the arc
// that reconnects a cut subtree is chosen by a lexicographic ratio test, which
// ends every such run whatever subtree the depth-first pass cuts.
//
// When the mode begins, every arc (an ordered pair of activities; duplicate
// list entries of one pair are one arc) gets a distinct infinitesimal e(a),
// the arcs outside the tree ranked above every tree arc. With lags
// l(a) - e(a), the tree arcs stay tight when the perturbed start of each
// activity is its start plus P(v), the signed sum of the e's on its tree path
// from the root (-e(t) where the path runs along the tree arc t, +e(t) where
// it runs against it). The perturbed slack of an arc a from u to w is then
// its slack plus e(a) + P(w) - P(u); coefficients are compared in rank order,
// most significant first.
//
// Why a run ends. (1) Every arc outside the tree has a lexicographically
// positive perturbed slack: when the mode begins its own e(a) outranks every
// term of P (tree arcs only), and the ratio test keeps it so, since the
// chosen arc has the least perturbed slack of all arcs that the move
// shortens, only that arc becomes tight (two arcs outside the tree never have
// equal perturbed slacks, each holding its own e with coefficient 1), and the
// cut tree arc gains the shift. (2) So every cut moves its subtree T by a
// lexicographically positive amount, while the real starts stay fixed for the
// whole run. (3) With w(v) = minus the own value of v in the search (its cash
// flow discounted to 0 forward, compounded to the deadline backward), T holds
// a sum of w above 1e-05 forward (moved later) and below -1e-05 backward
// (moved earlier), at every rate. So the potential sum of w(v) times the
// perturbed start of v grows lexicographically at every cut. It depends on
// the tree alone, so no tree comes back, and the run ends: a pass completes
// or a cut moves starts. The argument takes the subtree values exactly; it
// holds while their rounding stays below the threshold, and the pass bound
// is the last guard beyond that.
#include "search/degenerate.h"
#include "run/run.h"
#include "search/rows.h"
#include "search/search.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int zerorun;
int longestrun;
int degenerate;
int degentered;
int degenfrom;

// Tree rows (same convention as tree) when the mode last began: they rank the arcs.
static treerows begantree;

// The tree hung from the root: parent, depth on the path, and the term of the
// parent arc in P (its rank and sign: P(v) = P(up) + upsign * e(uprank)).
static int up[maxactlimit + 1];
static int level[maxactlimit + 1];
static int uprank[maxactlimit + 1];
static int upsign[maxactlimit + 1];

// One term of a perturbation polynomial: coefficient of the e of this rank.
struct term {
    int rank, coef;
};
// A polynomial has the arc's own term and at most two paths of N-1 arcs: 2N-1 terms,
// room that rootperturbation makes before any is formed.
static std::vector<term> cand, best;
static int nrcand, nrbest;

// Is the arc from u to w a tree arc? Forward rows are the tail's, backward the head's.
static bool treearc(const treerows& rows, int u, int w, bool forward)
{
    return forward ? rows.has(u, w) : rows.has(w, u);
}

// Distinct ranks, higher is more significant: arcs outside the tree when the
// mode began above tree arcs, then by tail and head: below 2N^2, an int up to
// maxactlimit activities.
static_assert(2LL * maxactlimit * maxactlimit - 1 <= 2147483647);
static int arcrank(int u, int w, bool forward)
{
    int outside = treearc(begantree, u, w, forward) ? 0 : 1;
    return (outside * nract + u) * nract + w;
}

void notecut()
{
    if (minshift != 0) {
        zerorun = 0;
        degenerate = 0;
        return;
    }
    zerorun = zerorun + 1;
    longestrun = std::max(longestrun, zerorun);
    if (degenerate || zerorun < zerorunbound(nract))
        return;
    degenerate = 1;
    degentered = degentered + 1;
    if (degenfrom == 0)
        degenfrom = iter + 1;
    begantree.copyrows(tree, nract);
}

int rootperturbation(bool forward)
{
    // The tree arcs, from the tree rows, as lists of neighbours of each activity: two
    // links per arc, in room grown to the most arcs a tree has held.
    static int first[maxactlimit + 2];
    static std::vector<int> next, other, along;
    static int queue[maxactlimit + 1];
    std::size_t links = 0;
    for (int i = 0; i < nract; i++)
        links += 2 * (std::size_t)tree.count(i);
    if (next.size() < links) {
        next.resize(links);
        other.resize(links);
        along.resize(links);
    }
    if (cand.size() < 2 * (std::size_t)nract + 1) {
        cand.resize(2 * (std::size_t)nract + 1);
        best.resize(2 * (std::size_t)nract + 1);
    }
    int nrlink = 0;
    for (int v = 0; v < nract; v++)
        first[v] = -1;
    // Each row from its highest end down, as a scan of its bits with msb32 takes them.
    for (int i = 0; i < nract; i++) {
        const int* ends = tree.ends(i);
        for (int e = tree.count(i) - 1; e >= 0; e--) {
            int k = ends[e];
            int u = forward ? i : k, t = forward ? k : i;  // the arc from u to t
            other[nrlink] = t, along[nrlink] = 1, next[nrlink] = first[u], first[u] = nrlink++;
            other[nrlink] = u, along[nrlink] = 0, next[nrlink] = first[t], first[t] = nrlink++;
        }
    }

    int root = forward ? 0 : nract - 1;
    for (int v = 0; v < nract; v++)
        up[v] = -1;
    up[root] = root;
    level[root] = 0;
    int head = 0, tail = 0;
    queue[tail++] = root;
    while (head < tail) {
        int v = queue[head++];
        for (int l = first[v]; l >= 0; l = next[l]) {
            int x = other[l];
            if (up[x] >= 0)
                continue;
            up[x] = v;
            level[x] = level[v] + 1;
            uprank[x] = along[l] ? arcrank(v, x, forward) : arcrank(x, v, forward);
            upsign[x] = along[l] ? -1 : 1;  // along the arc from v, or against it
            queue[tail++] = x;
        }
    }
    if (tail == nract)
        return 1;
    // A cut earlier on may have reconnected by an entry without a lag that
    // names a dummy, in a list the deadline arc has since replaced: the root
    // no longer reaches every activity through the tree. Give up rather than
    // rank arcs along paths that do not exist.
    int unreached = 0;
    while (up[unreached] >= 0)
        unreached++;
    std::snprintf(failwhy, sizeof failwhy, "the tree of pass %d no longer reaches activity %d from the root", iter,
                  unreached + 1);
    failcode = 2;
    return 0;
}

// The perturbation of the slack of the arc from u to w, e(a) + P(w) - P(u),
// into cand, most significant term first. The two paths meet where they join
// and are disjoint below it, so every term appears once.
static void perturbation(int u, int w, bool forward)
{
    nrcand = 0;
    cand[nrcand++] = {arcrank(u, w, forward), 1};
    while (u != w) {
        if (level[w] >= level[u]) {
            cand[nrcand++] = {uprank[w], upsign[w]};
            w = up[w];
        } else {
            cand[nrcand++] = {uprank[u], -upsign[u]};
            u = up[u];
        }
    }
    std::sort(cand.begin(), cand.begin() + nrcand, [](const term& a, const term& b) { return a.rank > b.rank; });
}

// Is cand lexicographically below best? The first rank, from the top, at
// which the coefficients differ decides; a missing term counts 0.
static bool candbelowbest()
{
    int i = 0, k = 0;
    while (i < nrcand || k < nrbest) {
        int rank = std::max(i < nrcand ? cand[i].rank : -1, k < nrbest ? best[k].rank : -1);
        int c = i < nrcand && cand[i].rank == rank ? cand[i++].coef : 0;
        int b = k < nrbest && best[k].rank == rank ? best[k++].coef : 0;
        if (c != b)
            return c < b;
    }
    return false;
}

void lexentering(const word* members, bool forward)
{
    nrbest = 0;
    // The members and their lists in the order of the slack scan; ties
    // (the same arc listed twice) keep the first.
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            int x = 32 * w + b;
            int count = forward ? nrsuc[x] : nrpred[x];
            const listarc* list = forward ? sucarc + sucat[x] : predarc + predat[x];
            for (int k = count - 1; k >= 0; k--) {
                int y = list[k].other;
                if (inrow(members, y))
                    continue;
                int from = forward ? x : y, to = forward ? y : x;
                if (st[to] - list[k].lag - st[from] != minshift)
                    continue;
                perturbation(from, to, forward);
                if (nrbest == 0 || candbelowbest()) {
                    std::copy(cand.begin(), cand.begin() + nrcand, best.begin());
                    nrbest = nrcand;
                    bestfrom = x;
                    bestto = y;
                }
            }
        }
}

void reportdegenerate()
{
    // Later searches of a repeated instance repeat the first one's work: one line is enough.
    if (degentered == 0 || repetition > 1)
        return;
    std::fprintf(stderr,
                 "maxnpv: %s%d: degenerate mode from pass %d after %d cuts that moved no start"
                 " (entered %d %s, longest run %d cuts)\n",
                 prefix, probnr, degenfrom, zerorunbound(nract), degentered, degentered == 1 ? "time" : "times",
                 longestrun);
}
