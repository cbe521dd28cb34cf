// The LP route to the same optimum, as a general LP solver meets the problem: one
// programme per instance in y_i = exp(-rate*(S_i - E_i)), E_i the earliest starts, over
// the whole window [earliest, latest] of every activity. The value is linear in y and an
// arc S_j >= S_i + l becomes y_j <= exp(-rate*(l + E_i - E_j))*y_i (>= for a negative
// rate). An arc that the latest start of its tail cannot make tight (L_i + l <= E_j)
// holds everywhere in the windows and gets no row: the strongest fair form of the
// programme. It serves the speed comparison only: one dual-simplex solve, no rounding of
// the solution to integer starts and no confirming steps (the verifier does those).
#pragma once

#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>

#include <string>
#include <vector>

#include "verify/verify.h"

namespace lproute {

// The programme of one instance, ready to be loaded into a solver.
struct programme {
    CoinPackedMatrix matrix;  // one row per arc that can bind, one column per activity
    std::vector<double> collo, colhi, obj, rowlo, rowhi;
    double scale = 1.0;  // the objective is divided by it, to keep its coefficients near 1
    int arcs = 0, rows = 0;  // arcs between two activities, and the rows kept of them
};

// Reads the instance file, draws the solver's cash flows and fixes the deadline and the
// dummy lags, as the solver's reader does; most is the limit of activities (the solver's
// --max-activities). Returns an empty string, or why it cannot.
std::string readinstance(const std::string& path, const verify::answers& answers, verify::problem& p,
                         int most = verify::solverdefault);

// Builds the programme of an instance that readinstance has read: the windows, the rows
// that can bind, the matrix. Returns an empty string, or why there is no programme.
std::string build(const verify::problem& p, double rate, programme& lp);

// readinstance and build.
std::string prepare(const std::string& path, const verify::answers& answers, programme& lp,
                    int most = verify::solverdefault);

// Loads the programme into a fresh solver, quiet, maximising, with the verifier's tolerances.
void load(const programme& lp, ClpSimplex& solver);

// The net present value of a solved programme, or why it was not solved.
bool valueof(const ClpSimplex& solver, const programme& lp, double& npv, std::string& why);

}  // namespace lproute
