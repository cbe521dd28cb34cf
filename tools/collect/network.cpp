// What an instance file says about its network: size, arcs and order strength. A reader
// of its own that only counts; whether the solver accepts the file is its record's business.
#include <fstream>
#include <limits>

#include "collect/collect.h"
#include "common/orderstrength.h"

namespace collect {
namespace {

// Larger files are not instances the solver reads; their order strength would cost
// n*n bits for nothing.
const int mostactivities = 20000;

}  // namespace

network readnetwork(const std::filesystem::path& file) {
  network net;
  std::error_code ec;
  // Not a regular file (a pipe, a folder): never open it, it could block.
  if (!std::filesystem::is_regular_file(file, ec)) return net;
  std::ifstream in(file);
  long long total = 0, resources = 0;
  if (!(in >> total >> resources) || total < 2 || total > mostactivities || resources < 0 || resources > 100000)
    return net;
  auto skip = [&](long long count) {
    long long v = 0;
    for (long long i = 0; i < count; ++i)
      if (!(in >> v)) return false;
    return true;
  };
  if (!skip(resources)) return net;
  std::vector<int> dur(total);
  std::vector<order::relation> relations;
  int arcs = 0;
  for (int i = 0; i < total; ++i) {
    long long entries = 0, d = 0;
    if (!(in >> d) || !skip(resources) || !(in >> entries) || entries < 0 || entries > 1000000) return net;
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return net;
    dur[i] = int(d);
    for (long long e = 0; e < entries; ++e) {
      long long f = 0, type = 0, kind = 0, value = 0;
      if (!(in >> f >> type >> kind >> value) || f < 1 || f > total) return net;
      if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return net;
      bool lag = (type == 1 || type == 2) && kind >= 1 && kind <= 4;
      if (lag) ++arcs;
      relations.push_back({i, int(f - 1), lag ? int(type) : 0, lag ? int(kind) : 0, int(value)});
    }
  }
  net.read = true;
  net.activities = int(total) - 2;
  net.arcs = arcs;
  net.os = order::strength(dur, relations);
  return net;
}

}  // namespace collect
