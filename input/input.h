// Instance input: the reader of D<k>.gpr and the cash-flow generator.
#pragma once

// Reads instance probnr into the store and runs the temporal analysis.
// Returns 1 when the instance is ready for the search, 0 when it was not read
// (the failure has then been reported through printfailure).
int readproblem();

// The system's own linear congruential generator; nothing else may use it.
void seedrandom(unsigned int seed);
// Next draw, 0 to 32767.
int drawrandom();
// Draws cf[i] (two draws, also for the dummies) and logs it in infofile.
void cashflow(int i);
