// Row helpers shared by the two search passes; private to search/.
#pragma once

#include "store/store.h"

#include <cstdio>

inline bool inrow(const word* row, int x)
{
    return (row[x >> 5] & pow2[x & 31]) != 0;
}

// Gathers the child's subtree, one level down, into the caller's row.
inline void mergechild()
{
    depth = depth - 1;
    for (int w = nrbin - 1; w >= 0; w--)
        subset[depth][w] |= subset[depth + 1][w];
}

// Moves every member of the cut subtree subset[depth] by shift time units.
inline void shiftsubset(int shift)
{
    const word* members = subset[depth];
    for (int w = nrbin - 1; w >= 0; w--)
        for (word left = members[w]; left != 0;) {
            int b = msb32(left);
            left ^= pow2[b];
            st[32 * w + b] += shift;
        }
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
