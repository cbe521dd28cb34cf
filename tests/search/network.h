// Small networks put straight into the store, bypassing the reader.
#pragma once

#include "store/store.h"
#include "support/denselists.h"

#include <map>
#include <utility>
#include <vector>

struct arc {
    int from, to, lag;
};

// Loads N activities with the given durations, cash flows and arcs (listed in
// the order given), the deadline, and rate; lag cells of non-arcs are -999999.
// An arc listed twice keeps the lag given last. The store's lists are built from the
// arcs themselves, so networks of any size the store takes load; the tests' dense copy
// (lag, suc, pred) is filled too where it has room.
inline void loadnetwork(const std::vector<int>& durations, const std::vector<int>& cashflows,
                        const std::vector<arc>& arcs, int due, double interest)
{
    filltables();
    nract = (int)durations.size();
    for (int i = 0; i < nract; i++) {
        dur[i] = durations[i];
        cf[i] = cashflows[i];
        nrsuc[i] = 0;
        nrpred[i] = 0;
    }
    std::map<std::pair<int, int>, int> lastlag;
    for (const arc& a : arcs) {
        nrsuc[a.from]++;
        nrpred[a.to]++;
        lastlag[{a.from, a.to}] = a.lag;
    }
    // Room for the deadline arc at the dummy end and the dummy start, as the reader leaves.
    int last = nract - 1, sucs = 0, preds = 0;
    for (int i = 0; i < nract; i++) {
        sucat[i] = sucs;
        predat[i] = preds;
        sucs += i == last && nrsuc[i] == 0 ? 1 : nrsuc[i];
        preds += i == 0 && nrpred[i] == 0 ? 1 : nrpred[i];
    }
    roomforlists(sucs, preds);
    std::vector<int> sucfill(sucat, sucat + nract), predfill(predat, predat + nract);
    for (const arc& a : arcs) {
        int l = lastlag[{a.from, a.to}];
        sucarc[sucfill[a.from]++] = {a.to, l};
        predarc[predfill[a.to]++] = {a.from, l};
    }
    if (nract <= denselists::size + 1)
        takelistarcs();
    deadline = due;
    rate = interest;
}

inline bool hasbit(const word* row, int j)
{
    return (row[j >> 5] & pow2[j & 31]) != 0;
}

// Members of a bit-set row, ascending.
inline std::vector<int> members(const word* row, int n)
{
    std::vector<int> found;
    for (int j = 0; j < n; j++)
        if (hasbit(row, j))
            found.push_back(j);
    return found;
}

// The same of a tree row, which holds its ends rather than bits.
inline bool hasbit(const treerows::row& row, int j)
{
    return row.has(j);
}
inline std::vector<int> members(const treerows::row& row, int n)
{
    std::vector<int> found;
    for (int j : row.list())
        if (j < n)
            found.push_back(j);
    return found;
}

// A tree row as the words of a bit-set row, for records that compare rows word by word.
inline std::vector<word> rowbits(const treerows::row& row, int words)
{
    std::vector<word> bits((std::size_t)words, 0);
    for (int j : row.list())
        bits[(std::size_t)(j >> 5)] |= word(1) << (j & 31);
    return bits;
}
