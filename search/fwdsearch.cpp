// One pass of the forward search: depth-first from the dummy start, cutting
// the first subtree below a leaving tree arc whose value gains from delay.
#include "search/degenerate.h"
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"

#include <cmath>
#include <cstdio>

// Cuts the subtree T = subset[depth] of child j off activity a, reconnects it
// by the leaving arc of least slack and moves it later by that slack. In the
// degenerate mode the lexicographic ratio test picks among the arcs of least
// slack, from the perturbed starts of the tree that still holds the cut arc.
static void fwdcut(int a, int j)
{
    if (degenerate)
        rootperturbation(true);
    tree[a][j >> 5] &= ~pow2[j & 31];
    minshift = 999999;
    const word* members = subset[depth];
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            int x = 32 * w + b;
            for (int k = nrsuc[x] - 1; k >= 0; k--) {
                int y = suc[x][k];
                if (inrow(members, y))
                    continue;
                int slack = st[y] - lag[x][y] - st[x];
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
        lexentering(members, true);
    tree[bestfrom][bestto >> 5] |= pow2[bestto & 31];
    shiftsubset(minshift);
}

double fwdsearch(int a)
{
    depth = depth + 1;
    for (int w = nrbin - 1; w >= 0; w--)
        subset[depth][w] = 0;
    subset[depth][a >> 5] |= pow2[a & 31];
    double v = std::exp(-rate * (double)(st[a] + dur[a])) * cf[a];
    visited[a >> 5] |= pow2[a & 31];

    // Children below tree arcs leaving a: cut when their value is below the threshold.
    for (int k = 0; k < nrsuc[a]; k++) {
        int j = suc[a][k];
        if (!inrow(tree[a], j) || inrow(visited, j))
            continue;
        lastval = fwdsearch(j);
        if (!(lastval < fwdthreshold)) {
            v = v + lastval;
            mergechild();
        } else if (lastval == fwdrestart) {
            return fwdrestart;
        } else {
            fwdcut(a, j);
            return fwdrestart;
        }
    }
    // Children below tree arcs entering a: always merged.
    for (int k = 0; k < nrpred[a]; k++) {
        int j = pred[a][k];
        if (!inrow(tree[j], a) || inrow(visited, j))
            continue;
        lastval = fwdsearch(j);
        if (lastval == fwdrestart)
            return fwdrestart;
        v = v + lastval;
        mergechild();
    }
    if (!std::isfinite(v))
        return valueoverflow(a, fwdrestart);
    return v;
}
