// The tests' own dense copy of the lists: a lag matrix and list rows, as fixtures and
// plain reference forms like to write and read them (up to size + 1 activities). The store
// keeps only the packed lists with a lag per entry; filllistarcs puts this copy there,
// takelistarcs reads the store back into it.
#pragma once

#include "store/store.h"

#include <cassert>

namespace denselists {
constexpr int size = 2500;
inline tick lag[size + 1][size + 1];  // least start-to-start distance; norelation none
inline int suc[size + 1][size];      // successors in list order, nrsuc[i] of them
inline int pred[size + 1][size];     // predecessors in list order, nrpred[j] of them
}  // namespace denselists
using denselists::lag;
using denselists::pred;
using denselists::suc;

// The store's lists from suc, pred (nrsuc and nrpred of the store) and lag along them,
// with room for the deadline arc at the dummy end and the dummy start, as the reader
// leaves them.
inline void filllistarcs()
{
    assert(nract <= denselists::size + 1);
    int last = nract - 1, sucs = 0, preds = 0;
    for (int i = 0; i < nract; i++) {
        sucs += i == last && nrsuc[i] == 0 ? 1 : nrsuc[i];
        preds += i == 0 && nrpred[i] == 0 ? 1 : nrpred[i];
    }
    roomforlists(sucs, preds);
    sucs = preds = 0;
    for (int i = 0; i < nract; i++) {
        sucat[i] = sucs;
        for (int k = 0; k < nrsuc[i]; k++)
            sucarc[sucs + k] = {suc[i][k], lag[i][suc[i][k]]};
        sucs += i == last && nrsuc[i] == 0 ? 1 : nrsuc[i];
        predat[i] = preds;
        for (int k = 0; k < nrpred[i]; k++)
            predarc[preds + k] = {pred[i][k], lag[pred[i][k]][i]};
        preds += i == 0 && nrpred[i] == 0 ? 1 : nrpred[i];
    }
}

// suc, pred and lag from the store's lists: the lag of every listed pair from its
// successor entry, every other cell of the first nract rows norelation (0 on the
// diagonal).
inline void takelistarcs()
{
    assert(nract <= denselists::size + 1);
    for (int i = 0; i < nract; i++)
        for (int j = 0; j < nract; j++)
            lag[i][j] = i == j ? 0 : norelation;
    for (int i = 0; i < nract; i++) {
        for (int k = 0; k < nrsuc[i]; k++) {
            suc[i][k] = sucarc[sucat[i] + k].other;
            lag[i][suc[i][k]] = sucarc[sucat[i] + k].lag;
        }
        for (int k = 0; k < nrpred[i]; k++)
            pred[i][k] = predarc[predat[i] + k].other;
    }
}
