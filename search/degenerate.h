// The degenerate mode, as the driver and the two cuts use it; private to search/.
#pragma once

#include "store/store.h"

// After every cut, with minshift its shift: counts the cuts in a row that
// moved no start, begins the mode when the count reaches its bound, and ends
// it at a cut that moved starts.
void notecut();
// Before a cut in the mode, while the cut tree arc is still in the tree: the
// path of every activity to the root, from which perturbed starts follow.
// Returns 0, with failcode and failwhy set, when the tree no longer spans.
int rootperturbation(bool forward);
// In the mode, after the slack scan of a cut: among the arcs that cross the
// cut subtree members in the direction of the move with slack minshift, the
// one of lexicographically least perturbed slack becomes bestfrom, bestto.
void lexentering(const word* members, bool forward);
// The error-stream line of an instance that entered the mode.
void reportdegenerate();
// From the schedule where the mode began, at a positive rate: moves of closed sets of
// activities while one gains, each counted as a pass (search/closure.cpp). Returns 1 at
// the optimum, 0 with failcode and failwhy set when it gives up.
int closureascent(bool forward);
