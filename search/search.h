// The recursive search: driver, starting trees and the two search passes.
#pragma once

// Restart values: a pass that made a cut returns exactly this.
constexpr double fwdrestart = -999999.0;
constexpr double bwdrestart = 999999.0;
// Cut thresholds on a first-loop child's subtree value.
constexpr double fwdthreshold = -1e-05;
constexpr double bwdthreshold = 1e-05;

// Resets iter, npv, nrbin, st and the subset and tree rows for this instance.
void initsearch();
// Searches the instance that was read, evaluates its schedule and prints the row.
void solve();
// Earliest starts under a tree of tight arcs hanging from the dummy start.
// Returns 0, with failwhy set, when some activity cannot join the tree.
int earlytree();
// Latest starts under the deadline, tree hanging from the dummy end.
// Returns 0, with failwhy set, when some activity cannot join the tree.
int latetree();
// One pass of the forward search below activity a: its subtree value or fwdrestart.
double fwdsearch(int a);
// One pass of the backward search below activity a: its subtree value or bwdrestart.
double bwdsearch(int a);
// Appends the deadline arc from the dummy end to the dummy start to the lists.
void adddeadlinearc();
