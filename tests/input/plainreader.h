// The instance reader in its plain form, kept as the reference that the
// buffered single pass of readproblem is held against.
#pragma once

// Reads instance probnr into the store exactly as readproblem must: the same
// return value, store contents, failure report and info.out entries.
int plainreadproblem();
