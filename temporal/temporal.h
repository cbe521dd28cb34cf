// Temporal analysis: earliest starts, the deadline, the dummies' lags.
#pragma once

// Earliest starts st[0..N-1] along the arcs of the successor lists; -999 is
// both the value of an unreached activity and the floor.
void earlystart();
// Raises row 0 of lag to at least 0 and column N-1 to at least the duration.
void setdummylags();
// Bounded check for a cycle of positive length along the listed arcs, with
// the dummies' lags as they will be raised. Returns 1 when there is none;
// otherwise 0 with failwhy naming activities on such a cycle.
int checkcycles();
