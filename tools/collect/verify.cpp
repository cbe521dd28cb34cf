// --verify: maxnpv-verify on every run of the collection, as many at a time as asked,
// by GNU parallel. Each run's verifier lines are kept in OUT/verify/, beside the tables.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "collect/collect.h"
#include "common/folders.h"

namespace fs = std::filesystem;

namespace collect {
namespace {

std::string shellquote(const std::string& s) {
  std::string out = "'";
  for (char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// The verifier beside this program (both are built into tools/), else on PATH.
std::string findverifier() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "maxnpv-verify";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  std::string path;
  return findprogram("maxnpv-verify", path) ? path : "";
}

// The verifier's line of an instance: number, solver value, independent value, difference,
// seconds, then the verdict.
void readverdicts(const std::string& text, std::map<int, verdict>& out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, solver, mine, diff, seconds;
    if (!(fields >> number >> solver >> mine >> diff >> seconds)) continue;
    char* stop = nullptr;
    long k = std::strtol(number.c_str(), &stop, 10);
    if (*stop != '\0' || stop == number.c_str()) continue;
    // Not the closing line "N agree, M differ, K not compared": the values are numbers or "-".
    auto value = [](const std::string& f) {
      char* end = nullptr;
      std::strtod(f.c_str(), &end);
      return f == "-" || (end != f.c_str() && *end == '\0');
    };
    if (!value(solver) || !value(mine) || !value(diff) || !value(seconds)) continue;
    std::string rest;
    std::getline(fields, rest);
    std::size_t at = rest.find_first_not_of(' ');
    rest = at == std::string::npos ? "" : rest.substr(at);
    verdict v;
    if (rest.rfind("agree", 0) == 0) v.word = "agree";
    else if (rest.rfind("DIFFER", 0) == 0) v.word = "differ";
    else if (rest.rfind("not compared", 0) == 0) v.word = "not compared";
    else continue;
    if (mine != "-") v.npv = mine;
    out[int(k)] = v;
  }
}

}  // namespace

std::string verifyall(collection& c, int outdir, const fs::path& outpath, const std::string& verifier, int jobs) {
  std::string exe = verifier.empty() ? findverifier() : verifier;
  if (exe.empty() || access(exe.c_str(), X_OK) != 0)
    return "--verify: maxnpv-verify not found (looked beside this program and on PATH); give it with --verifier";
  std::string parallel;
  if (!findprogram("parallel", parallel)) return "--verify: GNU parallel not found on PATH (Debian: apt-get install parallel)";
  // The jobs run in verify/: paths given relative to here are made absolute.
  exe = fs::absolute(exe).string();
  parallel = fs::absolute(parallel).string();
  // The verifier's lines, the job list and GNU parallel's log all go by relative names
  // into verify/, the working folder of the jobs, entered by its descriptor.
  std::string why;
  fs::path path = outpath / "verify";
  folders::handle dir = folders::openbelow(outdir, outpath, "verify", true, why);
  if (!dir) return "--verify: " + why;
  std::ostringstream list;
  std::vector<std::pair<run*, std::string>> runs;
  for (cell& cl : c.cells)
    for (run& r : cl.runs) {
      std::string name = cl.set + "-" + fs::path(r.dir).filename().string();
      if (!r.part.empty()) name = cl.set + "-" + r.dir.parent_path().filename().string() + "-" + r.part;
      name += ".txt";
      unlinkat(dir.fd(), name.c_str(), 0);
      const answers& a = r.ans;
      list << shellquote(exe) << " --first " << a.first << " --last " << a.last << " --pctneg " << a.pctneg
           << " --dlextra " << a.dlextra << " --rate " << shellquote(a.rate) << " "
           << shellquote(fs::absolute(r.dir).string()) << " > " << shellquote(name) << " 2>&1\n";
      runs.push_back({&r, name});
    }
  if (!folders::writeatomic(dir.fd(), "jobs.txt", list.str())) return "--verify: cannot write " + (path / "jobs.txt").string();
  unlinkat(dir.fd(), "joblog.txt", 0);
  // Exit status 1 of a job means an instance differs: read below, not an error here.
  std::string cmd = shellquote(parallel) + " --will-cite --jobs " + std::to_string(jobs) + (isatty(2) ? " --bar" : "") +
                    " --joblog joblog.txt < jobs.txt > /dev/null";
  pid_t pid = fork();
  if (pid == 0) {
    if (fchdir(dir.fd()) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  int missing = 0;
  for (auto& [r, name] : runs) {
    bool ok = false;
    std::map<int, verdict> found;
    readverdicts(folders::readfile(dir.fd(), name, ok), found);
    r->verdicts.clear();
    for (const record& rec : r->out.records) {
      auto it = found.find(rec.instance);
      if (it == found.end()) {
        ++missing;
        r->verdicts.push_back({"not compared", ""});
      } else {
        r->verdicts.push_back(it->second);
      }
    }
  }
  c.verified = true;
  if (missing > 0)
    return "--verify: the verifier gave no verdict on " + std::to_string(missing) + " instances (see " + path.string() +
           "); they count as not compared";
  return "";
}

}  // namespace collect
