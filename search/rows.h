// Row helpers and the working state shared by the two search passes; private to search/.
#pragma once

#include "search/search.h"
#include "store/store.h"

#include <bit>
#include <cmath>
#include <cstdio>

inline bool inrow(const word* row, int x)
{
    return (row[x >> 5] & pow2[x & 31]) != 0;
}

// The lowest-numbered activity that has not joined a starting tree, or -1.
inline int firstoutside(const int* intree)
{
    for (int i = 0; i < nract; i++)
        if (intree[i] != 1)
            return i;
    return -1;
}

// A subtree value beyond the range of a double (a rate times a time above
// about 709) would steer the cuts by inf and NaN: give up on the instance.
inline double valueoverflow(int a, double restart)
{
    std::snprintf(failwhy, sizeof failwhy,
                  "the value of the subtree of activity %d at rate %g is beyond the range of a double", a + 1, rate);
    failcode = 2;
    return restart;
}

// --- What a pass keeps beside the store ---
//
// The gathered set of a call is a range of the entry order. A call gathers
// itself and the subtrees of the children it merged; a pass ends at its first
// cut, so by the time a call decides on a child, every call made below that
// child has been merged into it. The child's gathered set is therefore every
// activity entered since the child was entered, exactly the subset row that a
// row per recursion level would hold.
inline int entryorder[maxact + 1];  // activities in the order the pass entered them
inline int enteredat[maxact + 1];   // each activity's place in that order, this pass
inline int nrentered;

// Notes that the pass enters a.
inline void enter(int a)
{
    visited[a >> 5] |= pow2[a & 31];
    entryorder[nrentered] = a;
    enteredat[a] = nrentered++;
}

// Is y among the activities entered since the place from (this pass)?
inline bool gatheredsince(int y, int from)
{
    return inrow(visited, y) && enteredat[y] >= from;
}

// Moves the activities entered since the place from by shift time units.
inline void shiftgathered(int from, int shift)
{
    for (int p = from; p < nrentered; p++)
        st[entryorder[p]] += shift;
}

// The activities entered since the place from, as the row subset[depth]
// (for the ratio test of the degenerate mode, which takes the members as a row).
inline const word* gatheredrow(int from)
{
    word* row = subset[depth];
    for (int w = nrbin - 1; w >= 0; w--)
        row[w] = 0;
    for (int p = from; p < nrentered; p++)
        row[entryorder[p] >> 5] |= pow2[entryorder[p] & 31];
    return row;
}

// Own values. The value of an activity depends on its start alone while an
// instance is searched (rate, duration, cash flow and deadline stay), and the
// same expression on the same start gives the same double: so it is kept with
// the start it was computed for and computed again only when the start moved.
inline double ownvalue[maxact + 1];
inline long long ownvaluestart[maxact + 1];
constexpr long long nostart = -(1LL << 40);  // below every int: matches no start

// Tree links: the tree arcs of the first and the second loop of a pass, as
// positions in the lists that the loops scan. A loop takes, in list order, the
// entries whose arc is a tree arc and whose activity it has not entered; an
// entry repeating an earlier one is then never taken (the earlier one was
// taken, so the activity is entered, or was passed over for the same reason),
// so the loop takes the same activities in the same order from the positions
// of first occurrences whose arc is a tree arc. The forward first loop scans
// suc[a] (tree arc in row a), its second pred[a] (tree arc in the other row);
// the backward loops scan pred[a] and suc[a] likewise.
inline bitrow ownlinks[maxact + 1];    // positions in the first loop's list of a
inline bitrow otherlinks[maxact + 1];  // positions in the second loop's list of a
// The direction the links and own values were made for; 0 when initsearch
// has forgotten them (a new instance, new starting tree).
constexpr int passesforward = 1, passesbackward = 2;
inline int passesmadefor;

inline const int* firstlooplist(bool forward, int a)
{
    return forward ? suc[a] : pred[a];
}
inline int firstloopcount(bool forward, int a)
{
    return forward ? nrsuc[a] : nrpred[a];
}
inline const int* secondlooplist(bool forward, int a)
{
    return forward ? pred[a] : suc[a];
}
inline int secondloopcount(bool forward, int a)
{
    return forward ? nrpred[a] : nrsuc[a];
}

// Position of the first entry x in the list, or -1.
inline int firstplace(const int* list, int count, int x)
{
    for (int k = 0; k < count; k++)
        if (list[k] == x)
            return k;
    return -1;
}

inline void setplace(word* row, int k)
{
    row[k >> 5] |= pow2[k & 31];
}
inline void clearplace(word* row, int k)
{
    row[k >> 5] &= ~pow2[k & 31];
}

// Links of the tree arc held as bit b of row r: the first loop of r meets it
// at b's first place in its list, the second loop of b at r's first place.
inline void linkarc(bool forward, int r, int b, bool on)
{
    int k = firstplace(firstlooplist(forward, r), firstloopcount(forward, r), b);
    if (k >= 0)
        on ? setplace(ownlinks[r], k) : clearplace(ownlinks[r], k);
    k = firstplace(secondlooplist(forward, b), secondloopcount(forward, b), r);
    if (k >= 0)
        on ? setplace(otherlinks[b], k) : clearplace(otherlinks[b], k);
}

// Makes bit b of tree row r a tree arc, or no longer one, links included.
inline void settreearc(bool forward, int r, int b)
{
    if (inrow(tree[r], b))
        return;
    tree[r][b >> 5] |= pow2[b & 31];
    linkarc(forward, r, b, true);
}
inline void cleartreearc(bool forward, int r, int b)
{
    if (!inrow(tree[r], b))
        return;
    tree[r][b >> 5] &= ~pow2[b & 31];
    linkarc(forward, r, b, false);
}

// Words of a link row that cover a list of count entries.
inline int linkwords(int count)
{
    return (count + 31) >> 5;
}

// Before every pass: the entry order starts empty; on the first pass of an
// instance in a direction, the links come from the tree rows and no own value
// is known. Between passes only st and tree carry over, and every change of
// tree after the starting tree is a cut's, which keeps the links with it.
inline void startpass(bool forward)
{
    nrentered = 0;
    int madefor = forward ? passesforward : passesbackward;
    if (passesmadefor == madefor)
        return;
    passesmadefor = madefor;
    for (int a = 0; a < nract; a++) {
        ownvaluestart[a] = nostart;
        for (int w = linkwords(firstloopcount(forward, a)) - 1; w >= 0; w--)
            ownlinks[a][w] = 0;
        for (int w = linkwords(secondloopcount(forward, a)) - 1; w >= 0; w--)
            otherlinks[a][w] = 0;
    }
    for (int r = 0; r < nract; r++)
        for (int w = nrbin - 1; w >= 0; w--)
            for (word left = tree[r][w]; left != 0; left &= left - 1)
                linkarc(forward, r, 32 * w + std::countr_zero(left), true);
}

// The tests' hooks (search.h), all null in production.
extern searchhooks testhooks;

// Tells a test that a cut of the tree arc between a and its child j is done.
inline void notecutmade(int a, int j)
{
    if (testhooks.cutmade)
        testhooks.cutmade(a, j);
}
