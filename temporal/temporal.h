// Temporal analysis: earliest starts, the deadline, the dummies' lags.
#pragma once

#include "store/store.h"

// Earliest starts st[0..N-1] along the arcs of the successor lists; -999 is
// both the value of an unreached activity and the floor. Returns 1; or 0 when
// a cycle of positive length, with the dummies' lags as they will be raised,
// leaves no such starts: failwhy then names activities on it and st is not
// meaningful.
int earlystart();
// The same, from the starts from, or -999 where they lie below (0 for the dummy start):
// the same result wherever from lies at or below the least solution, such as the starts
// of earlystart under lower lags. Otherwise it gives the least solution above from, which
// is then no earlier than the earliest starts.
int earlystartfrom(const tick* from);
// Latest starts st[0..N-1] under the deadline: the greatest starts at or below
// latemarker, the dummy end's at the deadline, that meet every arc of the predecessor
// lists; an activity linked to no later one keeps latemarker. The lists hold no cycle of
// positive length (the reader has ruled it out), so it ends. Leaves the predecessor
// lists' arcs packed.
void lateststarts();
// Raises the lags of the pairs out of the dummy start to at least 0 and of those into
// the dummy end to at least the duration, in both lists.
void setdummylags();
// After the raise: 1 when arcs link every activity from the dummy start and
// to the dummy end, so that every start is bounded both ways; otherwise 0,
// with failwhy naming an activity and the missing link.
int linkedtodummies();
