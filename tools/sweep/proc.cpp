// Small platform routines of the sweep tool: paths, clocks, quoting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "sweep/buildinfo.h"
#include "sweep/sweep.h"

namespace sweep {

fs::path tooldir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

fs::path findprogram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return fs::absolute(candidate);
  }
  return {};
}

std::string shellquote(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!std::isalnum((unsigned char)c) && !std::strchr("/._-+=:,@%", c)) plain = false;
  if (plain) return word;
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string hostname() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string utcnow() {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm utc;
  gmtime_r(&secs, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
  return text;
}

double monotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string tomlstring(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') s += '\\', s += char(c);
    else if (c == '\n') s += "\\n";
    else if (c == '\t') s += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      s += esc;
    } else s += char(c);
  }
  return s + "\"";
}

// The solver built beside this tool carries the tool's version and commit; any other
// binary is known by a digest of its bytes (FNV-1a, 64 bits).
std::string solverid(const fs::path& solver) {
  std::error_code ec;
  fs::path beside = fs::weakly_canonical(tooldir() / ".." / "maxnpv", ec);
  if (!ec && fs::equivalent(beside, solver, ec))
    return std::string("maxnpv ") + SWEEP_VERSION + " (commit " + SWEEP_COMMIT + ")";
  std::ifstream in(solver, std::ios::binary);
  unsigned long long h = 1469598103934665603ULL;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ (unsigned char)buf[i]) * 1099511628211ULL;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%016llx", h);
  return solver.string() + " (digest " + text + ")";
}

std::string clock(double seconds) {
  long s = seconds < 0 ? 0 : long(seconds + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// As the solver's "%g" prints it where that reads back exactly (its time limit record
// then shows the same figure), else the shortest text that does.
std::string numbertext(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", value);
  if (std::strtod(text, nullptr) == value) return text;
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::to_string(value);
}

// The first "model name" line of /proc/cpuinfo (x86 and most others); machines without
// one, some ARM boards, are "unknown" rather than guessed at.
std::string cpumodel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) != 0) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    std::size_t from = line.find_first_not_of(" \t", colon + 1);
    std::size_t to = line.find_last_not_of(" \t");
    return from == std::string::npos ? "unknown" : line.substr(from, to - from + 1);
  }
  return "unknown";
}

std::string slurp(const fs::path& file, bool& ok) {
  std::ifstream in(file, std::ios::binary);
  ok = in.is_open();
  std::ostringstream all;
  if (ok && in.peek() != std::ifstream::traits_type::eof()) all << in.rdbuf();
  ok = ok && !in.bad();
  return all.str();
}

// A line of the host list is [@hostgroups/][ncpus/]sshlogin; GNU parallel gives each job
// the sshlogin without the count in PARALLEL_SSHLOGIN. Empty lines and # comments count
// for nothing, as for GNU parallel.
std::vector<std::pair<int, std::string>> hostlist(const std::string& text) {
  std::vector<std::pair<int, std::string>> hosts;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::size_t from = line.find_first_not_of(" \t\r"), to = line.find_last_not_of(" \t\r");
    if (from == std::string::npos || line[from] == '#') continue;
    line = line.substr(from, to - from + 1);
    if (line[0] == '@') {
      std::size_t slash = line.find('/');
      if (slash == std::string::npos) continue;
      line.erase(0, slash + 1);
    }
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit((unsigned char)line[digits])) ++digits;
    if (digits > 0 && digits <= 6 && digits + 1 < line.size() && line[digits] == '/')
      hosts.push_back({std::atoi(line.substr(0, digits).c_str()), line.substr(digits + 1)});
    else
      hosts.push_back({0, line});
  }
  return hosts;
}

std::string hostjobstable(const std::string& text) {
  std::string table;
  for (const auto& [jobs, login] : hostlist(text)) {
    if (jobs < 1) continue;
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the chained sum.
    if (!table.empty()) table += ' ';
    table += std::to_string(jobs);
    table += '/';
    for (unsigned char c : login) {
      if (std::isalnum(c) || std::strchr("._-@:", c)) table += char(c);
      else {
        char esc[4];
        std::snprintf(esc, sizeof esc, "%%%02X", c);
        table += esc;
      }
    }
  }
  return table;
}

int hostjobsof(const std::string& table, const std::string& sshlogin) {
  std::istringstream in(table);
  for (std::string entry; in >> entry;) {
    std::size_t slash = entry.find('/');
    if (slash == std::string::npos) continue;
    std::string login;
    for (std::size_t i = slash + 1; i < entry.size(); ++i) {
      if (entry[i] == '%' && i + 2 < entry.size()) {
        login += char(std::strtol(entry.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else login += entry[i];
    }
    if (login == sshlogin) return std::atoi(entry.substr(0, slash).c_str());
  }
  return 0;
}

}  // namespace sweep
