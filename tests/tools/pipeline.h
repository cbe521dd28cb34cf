// The researcher's pipeline on a directory of instances: solver, then verifier.
#pragma once

#include <filesystem>
#include <string>

struct verdicts {
  int agree = -1, differ = -1, skipped = -1;  // from the verifier's closing line
  int solver = -1, verifier = -1;             // exit statuses
  std::string report;                         // the verifier's lines that differ, and its closing line
  std::string solverout;
};

// Writes answers.txt, pipes it into the solver (with the trailing line for its key wait)
// and runs the verifier with the same file. Every run is bounded by limit seconds.
verdicts solveandverify(const std::filesystem::path& dir, int first, int last, int pctneg, int dlextra, double rate,
                        int limit = 900);
