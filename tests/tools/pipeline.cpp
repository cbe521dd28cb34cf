/*
 * Gives the solver and then the verifier the same five answers in one directory, and takes the
 * counts from the verifier's closing line.
 */
#include "pipeline.h"

#include <cstdio>
#include <sstream>

#include "scratch.h"

verdicts solveandverify(const std::filesystem::path& dir, int first, int last, int pctneg, int dlextra, double rate,
                        int limit) {
  char text[128];
  // 17 significant digits let the rate read back as the same double.
  std::snprintf(text, sizeof text, "%d\n%d\n%d\n%d\n%.17g\n", first, last, pctneg, dlextra, rate);
  scratch::put(dir / "answers.txt", text);
  scratch::put(dir / "dialogue.txt", std::string(text) + "\n");
  verdicts v;
  scratch::result s = scratch::run(dir, SOLVER_EXE, "", "dialogue.txt", limit);
  v.solver = s.status;
  v.solverout = s.out;
  scratch::result r = scratch::run(dir, VERIFY_EXE, "--quiet --answers answers.txt", "", limit);
  v.verifier = r.status;
  v.report = r.out + r.err;
  // The search runs from the end, since the counts stand in the closing line; without a match they
  // stay -1.
  std::size_t at = r.out.rfind(" agree, ");
  if (at != std::string::npos) {
    std::size_t line = r.out.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    std::sscanf(r.out.c_str() + line, "%d agree, %d differ, %d not compared", &v.agree, &v.differ, &v.skipped);
  }
  return v;
}
