// Strict parsing of command-line values for the companion tools.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace cli {

inline bool toint(const std::string& text, int& out) {
  if (text.empty()) return false;
  errno = 0;
  char* stop = nullptr;
  long v = std::strtol(text.c_str(), &stop, 10);
  if (errno != 0 || *stop != '\0' || v < -2147483647L || v > 2147483647L) return false;
  out = int(v);
  return true;
}

inline bool todouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* stop = nullptr;
  double v = std::strtod(text.c_str(), &stop);
  if (errno != 0 || *stop != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// "7" or "5..300".
inline bool torange(const std::string& text, int& lo, int& hi) {
  std::size_t dots = text.find("..");
  if (dots == std::string::npos) {
    if (!toint(text, lo)) return false;
    hi = lo;
    return true;
  }
  return toint(text.substr(0, dots), lo) && toint(text.substr(dots + 2), hi);
}

// The CPUs this process may run on (taskset, a cgroup's cpuset, a Slurm allocation), as
// nproc and GNU parallel count them; the machine's count where the mask cannot be read.
inline int usablecpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace cli
