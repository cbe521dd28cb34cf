// --verify: maxnpv-verify on every run of the collection, as many at a time as asked,
// by GNU parallel. Each run's verifier lines are kept in OUT/verify/, beside the tables.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "collect/collect.h"
#include "common/cli.h"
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

// What a program prints to its standard output for args, within a few seconds; ok says
// whether it ran and exited 0.
std::string outputof(const std::string& exe, const std::vector<std::string>& args, bool& ok) {
  ok = false;
  int pipefd[2];
  if (pipe(pipefd) != 0) return "";
  pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]), close(pipefd[1]);
    return "";
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(pipefd[1], 1), dup2(null, 2);
    close(pipefd[0]);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  fcntl(pipefd[0], F_SETFL, O_NONBLOCK);
  std::string text;
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  bool ended = false;
  while (!ended) {
    char buf[4096];
    ssize_t got;
    while ((got = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, std::size_t(got));
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended && std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(pipefd[0]);
      return "";
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  char buf[4096];
  ssize_t got;
  while ((got = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, std::size_t(got));
  close(pipefd[0]);
  ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return text;
}

// Until the checker of certificates is in every maxnpv-verify, the one given is asked.
bool hascertificates(const std::string& exe) {
  bool ok = false;
  std::string help = outputof(exe, {"--help"}, ok);
  return ok && help.find("--certificates") != std::string::npos;
}

// The verifier's lines in verify/, counted as they come while GNU parallel runs: a bar on
// the terminal of the instances verified, the runs finished and the time left.
class progressbar {
 public:
  progressbar(int dir, const std::vector<std::pair<run*, std::string>>& runs) : dir(dir), runs(runs) {
    lines.assign(runs.size(), 0);
    offsets.assign(runs.size(), 0);
    for (auto& [r, name] : runs) total += (long long)r->out.records.size();
    began = std::chrono::steady_clock::now();
  }
  void tick() {
    auto now = std::chrono::steady_clock::now();
    if (drawn && now - last < std::chrono::milliseconds(500)) return;
    last = now;
    long long done = 0, finished = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      count(i);
      // The header line comes first; the closing line counts as the last instance's.
      long long mine = std::min<long long>(std::max(0LL, lines[i] - 1), (long long)runs[i].first->out.records.size());
      done += mine;
      finished += mine == (long long)runs[i].first->out.records.size();
    }
    double seconds = std::chrono::duration<double>(now - began).count();
    const int width = 20;
    int filled = total > 0 ? int(width * done / total) : width;
    char line[200];
    std::string left = done > 0 && done < total ? ", " + clock(seconds * double(total - done) / double(done)) + " left" : "";
    std::snprintf(line, sizeof line, "\r\033[K--verify [%s%s] %lld of %lld instances, %lld of %zu runs, %s%s",
                  std::string(filled, '#').c_str(), std::string(width - filled, '-').c_str(), done, total, finished,
                  runs.size(), clock(seconds).c_str(), left.c_str());
    std::fputs(line, stderr);
    std::fflush(stderr);
    drawn = true;
  }
  void close() {
    if (drawn) std::fputs("\r\033[K", stderr), std::fflush(stderr);
  }

 private:
  static std::string clock(double seconds) {
    long long s = (long long)(seconds + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
  }
  // New lines of run i's file, read from where the last count ended.
  void count(std::size_t i) {
    int fd = openat(dir, runs[i].second.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > offsets[i]) {
      char buf[65536];
      ssize_t got;
      while ((got = pread(fd, buf, sizeof buf, offsets[i])) > 0) {
        for (ssize_t k = 0; k < got; ++k) lines[i] += buf[k] == '\n';
        offsets[i] += got;
      }
    }
    ::close(fd);
  }
  int dir;
  const std::vector<std::pair<run*, std::string>>& runs;
  std::vector<long long> lines;
  std::vector<off_t> offsets;
  long long total = 0;
  bool drawn = false;
  std::chrono::steady_clock::time_point began, last;
};

}  // namespace

bool readverdictline(const std::string& line, const std::string& method, int& instance, verdict& v) {
  std::istringstream fields(line);
  std::string number, solver, mine, diff, seconds;
  if (!(fields >> number >> solver >> mine >> diff >> seconds)) return false;
  char* stop = nullptr;
  long k = std::strtol(number.c_str(), &stop, 10);
  if (*stop != '\0' || stop == number.c_str()) return false;
  // Not the closing line ("N agree, ..." or "P proved, ..."): the values are numbers or "-".
  auto value = [](const std::string& f) {
    char* end = nullptr;
    std::strtod(f.c_str(), &end);
    return f == "-" || (end != f.c_str() && *end == '\0');
  };
  if (!value(solver) || !value(mine) || !value(diff) || !value(seconds)) return false;
  std::string rest;
  std::getline(fields, rest);
  std::size_t at = rest.find_first_not_of(' ');
  rest = at == std::string::npos ? "" : rest.substr(at);
  v = verdict{};
  v.method = method;
  struct word {
    const char *says, *word;
  };
  static const word lp[] = {{"agree", "agree"}, {"DIFFER", "differ"}, {"not compared", "not compared"}};
  // an optimum above the printed value is a gap of the printed value, its words the note
  static const word cert[] = {{"proved optimal as printed", "proved"},
                              {"proved optimal to a double's precision", "proved"},
                              {"feasible, gap", "gap"},
                              {"feasible, but the optimum", "gap"},
                              {"refuted", "refuted"},
                              {"agree", "agree"},
                              {"not checked", "not checked"}};
  bool found = false;
  for (const word& w : method == "lp" ? std::vector<word>(std::begin(lp), std::end(lp))
                                      : std::vector<word>(std::begin(cert), std::end(cert)))
    if (rest.rfind(w.says, 0) == 0) {
      v.word = w.word;
      std::string tail = rest.substr(std::strlen(w.says));
      // the note says what a gap, or a proof short of two decimals, leaves
      if (v.word == "gap" || (v.word == "proved" && !tail.empty())) tail = rest;
      else if (tail.rfind(": ", 0) == 0) tail = tail.substr(2);
      v.note = unsafetext(tail).empty() ? tail : "";
      found = true;
      break;
    }
  if (!found) return false;
  if (method == "lp" && mine != "-") v.npv = mine;
  if (method != "lp" && mine != "-") v.bound = mine;
  if (method != "lp" && diff != "-") v.gap = diff;
  instance = int(k);
  return true;
}

std::string verifyall(collection& c, int outdir, const fs::path& outpath, const std::string& verifier, int jobs,
                      verifyroute route, std::vector<std::string>& notes) {
  std::string exe = verifier.empty() ? findverifier() : verifier;
  if (exe.empty() || access(exe.c_str(), X_OK) != 0)
    return "--verify: maxnpv-verify not found (looked beside this program and on PATH); give it with --verifier";
  std::string parallel;
  if (!findprogram("parallel", parallel)) return "--verify: GNU parallel not found on PATH (Debian: apt-get install parallel)";
  // The jobs run in verify/: paths given relative to here are made absolute.
  exe = fs::absolute(exe).string();
  parallel = fs::absolute(parallel).string();
  bool anycertificates = false;
  for (const cell& cl : c.cells)
    for (const run& r : cl.runs) anycertificates = anycertificates || r.certificates;
  bool certificates = route == verifyroute::automatic && anycertificates;
  if (certificates && !hascertificates(exe)) {
    certificates = false;
    notes.push_back("--verify: " + exe + " has no certificate mode (--certificates): the LP checks every run");
  }
  // The verifier's lines, the job list and GNU parallel's log all go by relative names
  // into verify/, the working folder of the jobs, entered by its descriptor.
  std::string why;
  fs::path path = outpath / "verify";
  folders::handle dir = folders::openbelow(outdir, outpath, "verify", true, why);
  if (!dir) return "--verify: " + why;
  std::ostringstream list;
  std::vector<std::pair<run*, std::string>> runs;
  std::vector<std::string> methods;
  for (cell& cl : c.cells)
    for (run& r : cl.runs) {
      std::string name = cl.set + "-" + fs::path(r.dir).filename().string();
      if (r.part != wholepart) name = cl.set + "-" + r.dir.parent_path().filename().string() + "-" + r.part;
      name += ".txt";
      unlinkat(dir.fd(), name.c_str(), 0);
      const answers& a = r.ans;
      bool cert = certificates && r.certificates;
      // The solver's limit of activities, as the sweep recorded it: the verifier refuses
      // files above it as the solver did. Only a plain number reaches the job line.
      std::string most;
      if (auto it = r.provenance.find("max_activities"); it != r.provenance.end()) {
        int n = 0;
        if (it->second.size() <= 5 && it->second.find_first_not_of("0123456789") == std::string::npos &&
            cli::toint(it->second, n) && n >= 1 && n <= 32768)
          most = " --max-activities " + std::to_string(n);
      }
      list << shellquote(exe) << (cert ? " --certificates" : "") << most << " --first " << a.first
           << " --last " << a.last
           << " --pctneg " << a.pctneg << " --dlextra " << a.dlextra << " --rate " << shellquote(a.rate) << " "
           << shellquote(fs::absolute(r.dir).string()) << " > " << shellquote(name) << " 2>&1\n";
      runs.push_back({&r, name});
      methods.push_back(cert ? "certificate" : "lp");
    }
  if (!folders::writeatomic(dir.fd(), "jobs.txt", list.str())) return "--verify: cannot write " + (path / "jobs.txt").string();
  unlinkat(dir.fd(), "joblog.txt", 0);
  // Exit status 1 of a job means an instance differs: read below, not an error here.
  std::string cmd = shellquote(parallel) + " --will-cite --jobs " + std::to_string(jobs) +
                    " --joblog joblog.txt < jobs.txt > /dev/null";
  pid_t pid = fork();
  if (pid == 0) {
    if (fchdir(dir.fd()) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  if (pid > 0) {
    progressbar bar(dir.fd(), runs);
    bool tty = isatty(2);
    while (true) {
      pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid || (got < 0 && errno != EINTR)) break;
      if (tty) bar.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bar.close();
  }
  int missing = 0;
  for (std::size_t j = 0; j < runs.size(); ++j) {
    auto& [r, name] = runs[j];
    bool ok = false;
    std::map<int, verdict> found;
    std::istringstream in(folders::readfile(dir.fd(), name, ok));
    std::string line;
    while (std::getline(in, line)) {
      int k = 0;
      verdict v;
      if (readverdictline(line, methods[j], k, v)) found[k] = v;
    }
    r->verdicts.clear();
    const char* unchecked = methods[j] == "lp" ? "not compared" : "not checked";
    for (std::size_t i = 0; i < r->out.records.size(); ++i) {
      const record& rec = r->out.records[i];
      auto it = found.find(rec.instance);
      verdict v;
      v.method = methods[j];
      v.word = unchecked;
      if (it != found.end()) v = it->second;
      else if (rec.st != status::timeout && rec.st != status::memorylimit && rec.st != status::notrun) ++missing;
      // A file that is not the one solved proves nothing about the record.
      digest d = r->digests.empty() ? digest::unknown : r->digests[i];
      if (d != digest::unknown && d != digest::same) {
        v = verdict{};
        v.method = methods[j];
        v.word = unchecked;
        v.note = std::string("the instance file is ") + digestname(d) + " since it was solved";
      }
      r->verdicts.push_back(v);
    }
  }
  c.verified = true;
  if (missing > 0)
    return "--verify: the verifier gave no verdict on " + std::to_string(missing) + " instances (see " + path.string() +
           "); they count as not compared";
  return "";
}

}  // namespace collect
