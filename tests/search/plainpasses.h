// The two search passes in their plain form, with a subset row per recursion
// level cleared on entry and merged into the caller's row, a discount factor
// computed at every visit, the children found by scanning whole lists, and
// the cut's members walked bit by bit: the reference that fwdsearch and
// bwdsearch are held against. Each leaves the store exactly as its fast
// counterpart must; every cut is reported to plaincutmade.
#pragma once

#include "search/degenerate.h"
#include "search/search.h"
#include "store/store.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

// Called at the end of every cut of the plain forms, with the cut tree arc.
inline void (*plaincutmade)(int a, int j) = nullptr;

inline bool plaininrow(const word* row, int x)
{
    return (row[x >> 5] & pow2[x & 31]) != 0;
}

// A subset row per recursion level, as many as the instance has activities and one more.
inline std::vector<std::array<word, maxbin + 1>> plainsubsets;
inline word* subsetrow(int level)
{
    if (plainsubsets.size() < (std::size_t)nract + 2)
        plainsubsets.resize((std::size_t)nract + 2);
    return plainsubsets[(std::size_t)level].data();
}

// Gathers the child's subtree, one level down, into the caller's row.
inline void plainmergechild()
{
    depth = depth - 1;
    word* row = subsetrow(depth);
    const word* child = subsetrow(depth + 1);
    for (int w = nrbin - 1; w >= 0; w--)
        row[w] |= child[w];
}

// Moves every member of the cut subtree, the row of this level, by shift time units.
inline void plainshiftsubset(tick shift)
{
    const word* members = subsetrow(depth);
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            st[32 * w + b] += shift;
        }
}

inline double plainvalueoverflow(int a, double restart)
{
    std::snprintf(failwhy, sizeof failwhy,
                  "the value of the subtree of activity %d at rate %g is beyond the range of a double", a + 1, rate);
    failcode = 2;
    return restart;
}

inline void plainfwdcut(int a, int j)
{
    if (degenerate && !rootperturbation(true)) {
        if (plaincutmade)
            plaincutmade(a, j);
        return;
    }
    tree[a].drop(j);
    minshift = 0;
    bool found = false;
    const word* members = subsetrow(depth);
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            int x = 32 * w + b;
            for (int k = nrsuc[x] - 1; k >= 0; k--) {
                const listarc& entry = sucarc[sucat[x] + k];
                int y = entry.other;
                if (plaininrow(members, y))
                    continue;
                tick slack = st[y] - entry.lag - st[x];
                if (!found || slack < minshift) {
                    found = true;
                    minshift = slack;
                    bestfrom = x;
                    bestto = y;
                }
            }
        }
    if (!found) {
        std::snprintf(failwhy, sizeof failwhy, "no arc reconnects the subtree of activity %d cut off activity %d in pass %d",
                      j + 1, a + 1, iter);
        failcode = 2;
        if (plaincutmade)
            plaincutmade(a, j);
        return;
    }
    if (degenerate)
        lexentering(members, true);
    tree[bestfrom].add(bestto);
    plainshiftsubset(minshift);
    if (plaincutmade)
        plaincutmade(a, j);
}

inline double plainfwdsearch(int a)
{
    depth = depth + 1;
    word* row = subsetrow(depth);
    for (int w = nrbin - 1; w >= 0; w--)
        row[w] = 0;
    row[a >> 5] |= pow2[a & 31];
    double v = std::exp(-rate * (double)(st[a] + dur[a])) * cf[a];
    visited[a >> 5] |= pow2[a & 31];

    for (int k = 0; k < nrsuc[a]; k++) {
        int j = sucarc[sucat[a] + k].other;
        if (!tree[a].has(j) || plaininrow(visited, j))
            continue;
        lastval = plainfwdsearch(j);
        if (!(lastval < fwdthreshold)) {
            v = v + lastval;
            plainmergechild();
        } else if (lastval == fwdrestart) {
            return fwdrestart;
        } else {
            plainfwdcut(a, j);
            return fwdrestart;
        }
    }
    for (int k = 0; k < nrpred[a]; k++) {
        int j = predarc[predat[a] + k].other;
        if (!tree[j].has(a) || plaininrow(visited, j))
            continue;
        lastval = plainfwdsearch(j);
        if (lastval == fwdrestart)
            return fwdrestart;
        v = v + lastval;
        plainmergechild();
    }
    if (!std::isfinite(v))
        return plainvalueoverflow(a, fwdrestart);
    return v;
}

inline void plainbwdcut(int a, int j)
{
    if (degenerate && !rootperturbation(false)) {
        if (plaincutmade)
            plaincutmade(a, j);
        return;
    }
    tree[a].drop(j);
    minshift = 0;
    bool found = false;
    const word* members = subsetrow(depth);
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            int x = 32 * w + b;
            for (int k = nrpred[x] - 1; k >= 0; k--) {
                const listarc& entry = predarc[predat[x] + k];
                int y = entry.other;
                if (plaininrow(members, y))
                    continue;
                tick slack = st[x] - entry.lag - st[y];
                if (!found || slack < minshift) {
                    found = true;
                    minshift = slack;
                    bestfrom = x;
                    bestto = y;
                }
            }
        }
    if (!found) {
        std::snprintf(failwhy, sizeof failwhy, "no arc reconnects the subtree of activity %d cut off activity %d in pass %d",
                      j + 1, a + 1, iter);
        failcode = 2;
        if (plaincutmade)
            plaincutmade(a, j);
        return;
    }
    if (degenerate)
        lexentering(members, false);
    tree[bestfrom].add(bestto);
    plainshiftsubset(-minshift);
    if (plaincutmade)
        plaincutmade(a, j);
}

inline double plainbwdsearch(int a)
{
    depth = depth + 1;
    word* row = subsetrow(depth);
    for (int w = nrbin - 1; w >= 0; w--)
        row[w] = 0;
    row[a >> 5] |= pow2[a & 31];
    double v = cf[a] * std::exp(rate * (double)(deadline - (st[a] + dur[a])));
    visited[a >> 5] |= pow2[a & 31];

    for (int k = 0; k < nrpred[a]; k++) {
        int j = predarc[predat[a] + k].other;
        if (!tree[a].has(j) || plaininrow(visited, j))
            continue;
        lastval = plainbwdsearch(j);
        if (lastval <= bwdthreshold) {
            v = v + lastval;
            plainmergechild();
        } else if (lastval == bwdrestart) {
            return bwdrestart;
        } else {
            plainbwdcut(a, j);
            return bwdrestart;
        }
    }
    for (int k = 0; k < nrsuc[a]; k++) {
        int j = sucarc[sucat[a] + k].other;
        if (!tree[j].has(a) || plaininrow(visited, j))
            continue;
        lastval = plainbwdsearch(j);
        if (lastval == bwdrestart)
            return bwdrestart;
        v = v + lastval;
        plainmergechild();
    }
    if (!std::isfinite(v))
        return plainvalueoverflow(a, bwdrestart);
    return v;
}
