// Pinning a run's solver to a CPU of its own: chosen from the CPUs the worker may use
// (its affinity mask: taskset, a cgroup's cpuset, a Slurm task's allocation), one CPU of
// each physical core before any second CPU of a core, so that runs side by side share no
// core while they fit. Each CPU is claimed with flock on a file of this host's, held by
// the worker while its solver runs, so that every worker on the host (of one GNU parallel,
// of several array tasks on a node, or of a host of the ssh engine, where GNU parallel's
// job slots count over all hosts) takes a CPU no other holds; the job slot only says
// where to start looking. With every CPU held, the run shares one, by its job slot.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "sweep/sweep.h"

namespace sweep {

namespace {

// The physical core of a CPU: its package and core number; the CPU itself where the
// kernel does not say.
std::string coreof(int cpu) {
  std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
  std::ifstream package(base + "physical_package_id"), core(base + "core_id");
  int p = -1, c = -1;
  if (!(package >> p) || !(core >> c)) return "cpu " + std::to_string(cpu);
  return "package " + std::to_string(p) + " core " + std::to_string(c);
}

// The folder of this host's CPU claims, the user's own and no one else's: a folder that
// is a link, or another user's, or open to others, is not used. MAXNPV_CPU_CLAIMS names
// another, for sweeps that must not meet the host's others (the tests of pinning).
int claimsfolder() {
  const char* named = std::getenv("MAXNPV_CPU_CLAIMS");
  std::string dir = named && *named ? named : "/tmp/maxnpv-sweep-cpus-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != getuid() || (st.st_mode & 077) != 0)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

std::vector<int> cpuorder(const std::vector<std::pair<int, std::string>>& cpus) {
  std::vector<int> first, rest;
  std::set<std::string> seen;
  for (const auto& [cpu, core] : cpus) (seen.insert(core).second ? first : rest).push_back(cpu);
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

std::string cpulist(const std::vector<int>& cpus) {
  std::vector<int> sorted(cpus);
  std::sort(sorted.begin(), sorted.end());
  std::string text;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(sorted[i]);
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the chained sum.
    if (j > i) {
      text += '-';
      text += std::to_string(sorted[j]);
    }
    i = j + 1;
  }
  return text;
}

binding pin(int slot) {
  binding b;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
    b.how = "none: the CPUs this process may use cannot be read";
    return b;
  }
  std::vector<std::pair<int, std::string>> cpus;
  std::set<std::string> cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) {
      cpus.push_back({cpu, coreof(cpu)});
      cores.insert(cpus.back().second);
      b.allowed.push_back(cpu);
    }
  if (cpus.empty()) {
    b.how = "none: no CPU in this process's mask";
    return b;
  }
  b.cores = int(cores.size());
  std::vector<int> order = cpuorder(cpus);
  std::size_t start = std::size_t(slot > 0 ? slot - 1 : 0) % order.size();
  int folder = claimsfolder();
  for (std::size_t i = 0; folder >= 0 && i < order.size() && b.cpu < 0; ++i) {
    int cpu = order[(start + i) % order.size()];
    std::string name = "cpu" + std::to_string(cpu);
    int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      b.cpu = cpu;
      b.claim = fd;  // held until the worker ends
    } else {
      close(fd);
    }
  }
  bool claims = folder >= 0;
  if (claims) close(folder);
  std::string core;
  for (const auto& [cpu, name] : cpus)
    if (cpu == (b.cpu >= 0 ? b.cpu : order[start])) core = name;
  if (b.cpu >= 0) b.how = "own cpu";
  else {
    b.cpu = order[start];
    b.how = !claims ? "by job slot (this host's CPU claims cannot be kept)" : "shared cpu (every CPU held by a run)";
  }
  b.core = core;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(b.cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    b.how = "none: sched_setaffinity failed";
    b.cpu = -1;
  }
  cpu_set_t now;
  CPU_ZERO(&now);
  std::vector<int> after;
  if (sched_getaffinity(0, sizeof now, &now) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &now)) after.push_back(cpu);
  b.affinity = cpulist(after);
  return b;
}

}  // namespace sweep
