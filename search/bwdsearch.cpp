// One pass of the backward search: depth-first from the dummy end, cutting
// the first subtree above an entering tree arc whose value gains from coming
// earlier. The mirror of the forward search.
#include "search/degenerate.h"
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"

#include <cmath>
#include <cstdio>

// Cuts the subtree T = subset[depth] of child j off activity a, reconnects it
// by the entering arc of least slack and moves it earlier by that slack. In the
// degenerate mode the lexicographic ratio test picks among the arcs of least
// slack, from the perturbed starts of the tree that still holds the cut arc.
static void bwdcut(int a, int j)
{
    if (degenerate)
        rootperturbation(false);
    tree[a][j >> 5] &= ~pow2[j & 31];
    minshift = 999999;
    const word* members = subset[depth];
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            int x = 32 * w + b;
            for (int k = nrpred[x] - 1; k >= 0; k--) {
                int y = pred[x][k];
                if (inrow(members, y))
                    continue;
                int slack = st[x] - lag[y][x] - st[y];
                if (slack < minshift) {
                    minshift = slack;
                    bestfrom = x;
                    bestto = y;
                }
            }
        }
    if (minshift >= 999999) {
        // Nothing to reconnect by: report it rather than move the subtree away.
        std::snprintf(failwhy, sizeof failwhy, "no arc reconnects the subtree of activity %d cut off activity %d in pass %d",
                      j + 1, a + 1, iter);
        failcode = 2;
        return;
    }
    if (degenerate)
        lexentering(members, false);
    tree[bestfrom][bestto >> 5] |= pow2[bestto & 31];
    shiftsubset(-minshift);
}

double bwdsearch(int a)
{
    depth = depth + 1;
    for (int w = nrbin - 1; w >= 0; w--)
        subset[depth][w] = 0;
    subset[depth][a >> 5] |= pow2[a & 31];
    double v = cf[a] * std::exp(rate * (double)(deadline - (st[a] + dur[a])));
    visited[a >> 5] |= pow2[a & 31];

    // Children above tree arcs entering a: cut when their value is above the threshold.
    for (int k = 0; k < nrpred[a]; k++) {
        int j = pred[a][k];
        if (!inrow(tree[a], j) || inrow(visited, j))
            continue;
        lastval = bwdsearch(j);
        if (lastval <= bwdthreshold) {
            v = v + lastval;
            mergechild();
        } else if (lastval == bwdrestart) {
            return bwdrestart;
        } else {
            bwdcut(a, j);
            return bwdrestart;
        }
    }
    // Children above tree arcs leaving a: always merged.
    for (int k = 0; k < nrsuc[a]; k++) {
        int j = suc[a][k];
        if (!inrow(tree[j], a) || inrow(visited, j))
            continue;
        lastval = bwdsearch(j);
        if (lastval == bwdrestart)
            return bwdrestart;
        v = v + lastval;
        mergechild();
    }
    if (!std::isfinite(v))
        return valueoverflow(a, bwdrestart);
    return v;
}
