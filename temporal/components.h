// Strong components and packed arcs, private to the temporal analysis: the earliest and
// the latest starts take the components one after the other, in topological order.
#pragma once

#include "store/store.h"

// Strong components of the pairs in the lists of one direction (successor lists forward,
// predecessor lists backward), numbered in topological order of that direction: no pair
// leads from a component to an earlier one. The members of component c are
// componentorder[componentat[c] .. componentat[c+1]-1], in an order in which most pairs
// inside the component lead forward (all but those that close a cycle of the search
// that found them); componentrank[x] is x's place there.
extern int nrcomponents;
extern int componentof[];
extern int componentorder[];
extern int componentat[];
extern int componentrank[];
void findcomponents(bool forward);
// Whether the components last found serve the lists of a direction as well: they
// partition the current activities, and no pair of those lists leads from a component to
// one taken before it. The components of a direction are taken in their order, those of
// the other one in reverse (the strong components of a graph and of its reverse are the
// same), and so are the ranks inside: componentsreversed tells which.
bool componentsserve(bool forward);
bool componentsreversed(bool forward);

// Marks every rank of a component of size members due, in the words due[0 ..
// (size + 31) / 32 - 1]; returns how many words those are.
inline int alldue(word* due, int size)
{
    int words = (size + 31) >> 5;
    for (int w = 0; w < words; w++)
        due[w] = ~word(0);
    if (size & 31)
        due[words - 1] = (word(1) << (size & 31)) - 1;
    return words;
}

// Packs the pairs of the lists of one direction into the store's packed arcs, each with
// its lag; with split, those inside the activity's component (as findcomponents left
// them) first, otherwise all of them count as inside. Forward, a pair whose cell holds no
// relation is left out: before the dummies' lags are raised it is no arc yet, and after
// the raise no listed pair holds none.
void packarcs(bool forward, bool split);
// Before the temporal analysis takes the packed lists as they are: in the sanitizer build,
// that they hold what the lists and lag hold; forward, whether they touch a dummy.
void surveylists(bool forward);
// Whether the lists that packarcs or surveylists last took forward name the dummy start
// (whatever the lag), or the dummy end's list is not empty: then a cycle may run through
// a dummy.
extern bool touchesdummy;
