// The straightforward forms of the temporal analysis, kept as the reference
// that the solver's faster earlystart is held against.
#pragma once

// Whole passes over all arcs until none raises a start; from st = -999, st[0] = 0.
// Runs forever on a cycle of positive length: call it after plaincheckcycles.
void plainearlystart();
// Whole passes from 0 everywhere with the dummies' lags as they will be raised,
// at most 4N+4 of them; the parent graph names the cycle. Returns 1 when there
// is no cycle of positive length, otherwise 0 with the reason in failwhy.
int plaincheckcycles();
// The two as the reader has always called them: 1 with st set, or 0 with failwhy.
int plaintemporal();
