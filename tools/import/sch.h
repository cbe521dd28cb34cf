// maxnpv-import: RCPSP/max instances in the .sch layout, turned into .gpr files.
#pragma once

#include <string>
#include <vector>

namespace sch {

struct arc {
  int to, lag;  // start(to) >= start(this) + lag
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

// The .gpr text: every arc a minimal start-to-start relation with its lag.
std::string gprtext(const project& p);

}  // namespace sch
