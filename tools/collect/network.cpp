// What an instance file says about its network: size, arcs and order strength. A reader
// of its own that only counts; whether the solver accepts the file is its record's business.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <sstream>

#include "collect/collect.h"
#include "common/orderstrength.h"

namespace collect {
namespace {

// Larger files are not instances the solver reads (--max-activities goes up to 32768).
const int mostactivities = 32768;

}  // namespace

network readnetworktext(const std::string& text) {
  network net;
  std::istringstream in(text);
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

network readnetwork(const std::filesystem::path& file) {
  // Not a regular file (a pipe, a folder): never open it, it could block. Read once, so
  // that the digest and the network are of the same text.
  network net;
  int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return net;
  struct stat st;
  std::string text;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[65536];
  while (ok) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    else text.append(buf, std::size_t(got));
  }
  close(fd);
  if (!ok) return net;
  net = readnetworktext(text);
  net.exists = true;
  net.sha256 = sha256hex(text);
  return net;
}

}  // namespace collect
