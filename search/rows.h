// Row helpers shared by the two search passes; private to search/.
#pragma once

#include "store/store.h"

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
