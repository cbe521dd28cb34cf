// The instance reader and the cash-flow step in their plain forms, kept as the
// reference that readproblem and cashflow are held against.
#pragma once

// Reads instance probnr into the store exactly as readproblem must: the same
// return value, store contents, failure report and info.out entries.
int plainreadproblem();
// Draws cf[i] as cashflow does and logs it in infofile through fprintf.
void plaincashflow(int i);
