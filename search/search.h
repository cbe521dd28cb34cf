// The recursive search: driver, starting trees and the two search passes.
#pragma once

#include "store/store.h"

// Restart values: a pass that made a cut returns exactly this.
constexpr double fwdrestart = -999999.0;
constexpr double bwdrestart = 999999.0;
// Cut thresholds on a first-loop child's subtree value.
constexpr double fwdthreshold = -1e-05;
constexpr double bwdthreshold = 1e-05;

// Bounds of the search for an instance of n activities, both dummies included.
// K: cuts in a row that move no start, after which the degenerate mode begins
// (search/degenerate.cpp); it ends at the next cut that moves starts.
int zerorunbound(int n);
// P: passes after which the search gives up on the instance, passesperact per
// activity: far above the most passes measured, 56 per activity with the
// degenerate mode and 943 before it. An int up to maxactlimit activities.
constexpr int passesperact = 1000;
static_assert((long long)passesperact * maxactlimit <= 2147483647);
int passbound(int n);
// Test hook: fixed bounds in place of the two above; 0 keeps the default.
void setsearchbounds(int k, int p);

// Test hooks, all null in production: passes in place of fwdsearch and
// bwdsearch (the plain forms that the tests hold them against), and a note
// of every cut of the tree arc between a and its child j, made when the cut is
// done or has failed, with minshift, bestfrom and bestto as it left them.
struct searchhooks {
    double (*fwdpass)(int root) = nullptr;
    double (*bwdpass)(int root) = nullptr;
    void (*cutmade)(int a, int j) = nullptr;
};
void setsearchhooks(const searchhooks& hooks);

// Cuts that moved no start in the current instance.
extern int zerorun;     // cuts in a row up to the last one
extern int longestrun;  // the longest such run
extern int degenerate;  // 1 while the degenerate mode is in force
extern int degentered;  // times the mode began
extern int degenfrom;   // first pass made in the mode, 0 when none

// Resets iter, npv, nrbin, st, the tree rows and the counts of
// cuts that moved no start for this instance.
void initsearch();
// Searches the instance that was read, evaluates its schedule and prints the
// row. An instance that entered the degenerate mode gets one line on the
// error stream when its passes end; one that needs more than P passes fails.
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
