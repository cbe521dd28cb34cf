// The LP route to the same optimum, as a general LP solver meets the problem: one
// programme per instance in y_i = exp(-rate*(S_i - E_i)), E_i the earliest starts, over
// the whole window [earliest, latest] of every activity. The value is linear in y and an
// arc S_j >= S_i + l becomes y_j <= exp(-rate*(l + E_i - E_j))*y_i (>= for a negative
// rate). It serves the speed comparison only: one dual-simplex solve, no rounding of the
// solution to integer starts and no confirming steps (the verifier does those).
#pragma once

#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>

#include <string>
#include <vector>

#include "verify/verify.h"

namespace lproute {

// The programme of one instance, ready to be loaded into a solver.
struct programme {
    CoinPackedMatrix matrix;  // one row per arc, one column per activity
    std::vector<double> collo, colhi, obj, rowlo, rowhi;
    double scale = 1.0;  // the objective is divided by it, to keep its coefficients near 1
};

// Reads the instance file, draws the solver's cash flows, fixes the deadline and the dummy
// lags, and builds the programme. Returns an empty string, or why there is no programme.
std::string prepare(const std::string& path, const verify::answers& answers, programme& lp);

// Loads the programme into a fresh solver, quiet, maximising, with the verifier's tolerances.
void load(const programme& lp, ClpSimplex& solver);

// The net present value of a solved programme, or why it was not solved.
bool valueof(const ClpSimplex& solver, const programme& lp, double& npv, std::string& why);

}  // namespace lproute
