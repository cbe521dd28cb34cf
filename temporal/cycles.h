// The bounded check for cycles of positive length, private to the temporal
// analysis: earlystart calls it to name a cycle it has met, and to decide
// when an arc enters the dummy start or leaves the dummy end.
#pragma once

// What whole passes along the listed arcs, with the dummies' lags as they will
// be raised, find: 1 when there is no cycle of positive length; otherwise 0 with
// failwhy naming activities on one, the one the passes name. Costs about what
// the relaxations inside the strong components cost, plus N short passes over
// the activities above the cycles.
int checkcycles();
// Checks made in this run, counted for the tests: a repeated search must not
// make one that the first search did not.
extern long long cyclechecks;
