// The second oracle: the optimum of a tiny instance by trying every integer schedule.
#pragma once

#include "verify/verify.h"

struct enumerated {
  bool feasible = false;
  double npv = 0.0;
  long long schedules = 0;  // feasible schedules seen
  bool gaveup = false;      // more than the search budget
};

// p as prepared by the verifier's reader and settemporal; arcs as the solver reads them:
// the pairs of the successor lists whose cell holds a relation (the dummy end's replaced by
// the deadline arc).
enumerated enumerate(const verify::problem& p, double rate, long long budget = 20000000);
