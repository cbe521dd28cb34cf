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

// A subtree value beyond the range of a double (a rate times a time above
// about 709) would steer the cuts by inf and NaN: give up on the instance.
inline double valueoverflow(int a, double restart)
{
    std::snprintf(failwhy, sizeof failwhy,
                  "the value of the subtree of activity %d at rate %g is beyond the range of a double", a + 1, rate);
    failcode = 2;
    return restart;
}
