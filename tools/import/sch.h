// maxnpv-import: RCPSP/max instances in the .sch layout, and RCPSP instances in the PSPLIB
// single-mode (.sm) and Patterson (.rcp) layouts, turned into .gpr files.
#pragma once

#include <string>
#include <vector>

namespace sch {

struct arc {
  int to, lag;  // start(to) >= start(this) + lag
  int line;     // of the successor's number in the file
};

struct activity {
  int dur = 0;
  std::vector<int> req;
  std::vector<arc> arcs;
};

struct project {
  std::vector<int> avail;
  std::vector<activity> acts;  // 0 the dummy start, n+1 the dummy end
};

// Parses the text of a .sch file. Returns an empty string, or the line and what is wrong.
std::string parse(const std::string& text, project& out);

// The text of a PSPLIB single-mode .sm file, or of a Patterson .rcp file. Their precedences
// are finish-to-start without lag: each becomes an arc whose lag is the predecessor's duration.
std::string parsesm(const std::string& text, project& out);
std::string parsercp(const std::string& text, project& out);

// The arcs that lead into the dummy start or out of the dummy end, one description each
// ("line 4: arc 2 -> 0 [-3] leads into the dummy start"). The solver keeps the dummy start
// at 0 and replaces the dummy end's successors by the deadline, so it refuses an instance
// with such an arc: a deadline relative to the project start cannot be expressed.
// first is the number the file gives the dummy start (0 in .sch, 1 in .sm and .rcp).
std::vector<std::string> dummyarcs(const project& p, int first = 0);

// The .gpr text: every arc a minimal start-to-start relation with its lag.
std::string gprtext(const project& p);

}  // namespace sch
