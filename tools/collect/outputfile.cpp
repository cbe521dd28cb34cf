// The solver's own files read back: output.txt, the answers of its dialogue, and the
// degenerate-mode lines of its error stream.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "collect/collect.h"

namespace collect {
namespace {

const char* statsprefix = " Average computation time (seconds)    :";

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool wholenumber(const std::string& s, long long& v) {
  if (s.empty()) return false;
  errno = 0;
  char* stop = nullptr;
  v = std::strtoll(s.c_str(), &stop, 10);
  return errno == 0 && *stop == '\0';
}

bool decimal(const std::string& s) {
  if (s.empty()) return false;
  char* stop = nullptr;
  double v = std::strtod(s.c_str(), &stop);
  return *stop == '\0' && std::isfinite(v);
}

// Right-aligned in a field of at least width characters, as printf pads "%5d" or "%8.2f".
std::string padded(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// A whole number as "%d" prints it: no sign but a minus, no leading zero.
bool printedint(const std::string& s, long long& v) {
  return wholenumber(s, v) && s == std::to_string(v);
}

// A number as "%.<decimals>f" prints it: a minus or nothing, the digits of the whole
// part without a leading zero (but "0"), a point, exactly that many decimals.
bool printedfixed(const std::string& s, std::size_t decimals) {
  std::size_t at = !s.empty() && s[0] == '-' ? 1 : 0, dot = s.find('.');
  if (dot == std::string::npos || dot == at || s.size() - dot - 1 != decimals) return false;
  if (s[at] == '0' && dot != at + 1) return false;
  for (std::size_t i = at; i < s.size(); ++i)
    if (i != dot && !std::isdigit((unsigned char)s[i])) return false;
  return true;
}

// A line shown in a message: at most 200 characters, control characters as '?'.
std::string shown(const std::string& line) {
  std::string text = line.size() > 200 ? line.substr(0, 200) + "..." : line;
  for (char& c : text)
    if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
  return "'" + text + "'";
}

// A record as the solver writes it, and nothing else: "%5d %5d %8.2lf %11.4f" for a solved
// instance (number, passes, value, CPU seconds), "%5d    " and the words of a failure, with
// the reason the solver gives for the last two kinds. The reader of maxnpv-verify takes the
// same decimals; here the widths must hold too, so a record edited by hand or written by
// something else is named rather than collected.
std::string readrecord(const std::string& line, record& rec) {
  std::istringstream in(line);
  std::string first;
  in >> first;
  long long number = 0;
  if (!printedint(first, number) || number < INT_MIN || number > INT_MAX) return "no instance number";
  rec.instance = int(number);
  std::string field = padded(first, 5);
  struct failure {
    const char* words;
    status st;
    bool reason;
  } failures[] = {{"problem not found", status::notfound, false},
                  {"too many activities", status::toomany, false},
                  {"invalid instance: ", status::invalid, true},
                  {"no feasible schedule: ", status::infeasible, true}};
  // "%5d    time limit %g s": the limit as the solver was given it.
  std::string limithead = field + "    time limit ";
  if (line.rfind(limithead, 0) == 0) {
    std::string rest = line.substr(limithead.size());
    std::string seconds = rest.size() > 2 && rest.compare(rest.size() - 2, 2, " s") == 0 ? rest.substr(0, rest.size() - 2) : "";
    char* stop = nullptr;
    double limit = seconds.empty() ? 0 : std::strtod(seconds.c_str(), &stop);
    char printed[64];
    std::snprintf(printed, sizeof printed, "%g", limit);
    if (seconds.empty() || *stop != '\0' || !(limit > 0) || seconds != printed)
      return "a time limit the solver does not write (time limit %g s)";
    rec.st = status::timelimit;
    rec.reason = "the search reached its limit of " + seconds + " s of CPU time";
    return "";
  }
  for (const failure& f : failures) {
    std::string head = field + "    " + f.words;
    if (f.reason ? line.rfind(head, 0) != 0 : line != head) continue;
    rec.st = f.st;
    if (!f.reason) return "";
    // The solver's reasons are its own words: no control characters, and none begins like
    // a spreadsheet formula, which results.csv must never carry as text.
    rec.reason = line.substr(head.size());
    for (char c : rec.reason)
      if ((unsigned char)c < 0x20 || c == 0x7f) return "a reason with a control character, which the solver never writes";
    if (!rec.reason.empty() && std::strchr("=+-@", rec.reason[0]))
      return std::string("a reason that begins with '") + rec.reason[0] +
             "', which the solver never writes (a spreadsheet would read it as a formula)";
    return "";
  }
  std::string extra;
  if (!(in >> rec.passes >> rec.npv >> rec.seconds) || (in >> extra)) return "not a record the solver writes";
  long long passes = 0;
  if (!wholenumber(rec.passes, passes)) return "not a record the solver writes";
  if (!printedint(rec.passes, passes) || passes < 0)
    return "the pass count " + rec.passes + " is not one the solver writes (a whole number, 0 or more)";
  if (!printedfixed(rec.npv, 2)) return "the value " + rec.npv + " is not one the solver writes (fixed point, two decimals)";
  if (!printedfixed(rec.seconds, 4) || rec.seconds[0] == '-')
    return "the CPU time " + rec.seconds + " is not one the solver writes (fixed point, four decimals, not negative)";
  if (line != field + " " + padded(rec.passes, 5) + " " + padded(rec.npv, 8) + " " + padded(rec.seconds, 11))
    return "the fields do not stand in the solver's widths (%5d %5d %8.2f %11.4f)";
  rec.st = status::optimal;
  return "";
}

}  // namespace

const char* statusname(status s) {
  switch (s) {
    case status::optimal: return "optimal";
    case status::notfound: return "not found";
    case status::toomany: return "too many activities";
    case status::invalid: return "invalid instance";
    case status::infeasible: return "no feasible schedule";
    case status::timelimit: return "time limit";
    case status::timeout: return "timeout";
    case status::memorylimit: return "memory limit";
    case status::notrun: return "not run";
  }
  return "";
}

std::string readoutput(const std::string& text, outputfile& out) {
  out = outputfile{};
  std::istringstream in(text);
  std::string line;
  long long number = 0;
  bool stats = false;
  std::string bad;
  while (std::getline(in, line)) {
    ++number;
    // As maxnpv-verify reads it: a file that went through CR LF line ends reads the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trim(line).empty()) continue;
    std::string where = "line " + std::to_string(number) + ": ";
    if (stats) return where + "text after the statistics line";
    if (line.rfind(" Average", 0) == 0) {
      if (line.rfind(statsprefix, 0) != 0) return where + "the statistics line is cut short";
      // " Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)"
      std::string rest = line.substr(std::string(statsprefix).size());
      std::size_t open = rest.find("(standard deviation :"), close = rest.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open)
        return where + "the statistics line is cut short";
      out.avgtime = trim(rest.substr(0, open));
      out.stdev = trim(rest.substr(open + 21, close - open - 21));
      bool figures = printedfixed(out.avgtime, 3) && printedfixed(out.stdev, 3) && out.avgtime[0] != '-' &&
                     out.stdev[0] != '-';
      std::string written = " ";
      written += padded(out.avgtime, 8) + "  (standard deviation : " + padded(out.stdev, 8) + ")";
      if (!figures || rest != written)
        return where + "the statistics line is not the solver's";
      stats = true;
      continue;
    }
    record rec;
    std::string why = readrecord(line, rec);
    if (!why.empty() && bad.empty()) bad = where + why + ": " + shown(line);
    out.records.push_back(rec);
  }
  out.finished = stats;
  out.badline = bad;
  // A file cut short ends in a broken record, if it ends in one: say it was cut.
  if (!stats) return "no statistics line at the end: the run did not finish, or the file was cut short";
  return bad;
}

stats solverstats(const std::vector<const record*>& records) {
  // The solver's types: float elapsed and sum, double sum of squares.
  float sumtime = 0;
  double sumsq = 0;
  int n = 0;
  for (const record* rec : records) {
    if (rec->st != status::optimal) continue;
    float elapsed = std::strtof(rec->seconds.c_str(), nullptr);
    sumtime = sumtime + elapsed;
    sumsq = sumsq + (double)elapsed * (double)elapsed;
    n = n + 1;
  }
  stats s;
  s.solved = n;
  s.avgtime = n > 0 ? (float)((double)sumtime / n) : 0.0f;
  double spread = n * sumsq - (double)sumtime * (double)sumtime;
  if (spread < 0) spread = 0;
  s.stdev = n > 1 ? std::sqrt(spread / (double)((long long)n * (n - 1))) : 0.0;
  return s;
}

std::string figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string readanswers(const std::string& text, answers& out) {
  // As the dialogue takes them: a reply that is not a number is asked again, so it is
  // passed over here too.
  std::istringstream in(text);
  std::string reply;
  int* whole[4] = {&out.first, &out.last, &out.pctneg, &out.dlextra};
  int got = 0;
  while (got < 5 && in >> reply) {
    if (got < 4) {
      long long v = 0;
      if (wholenumber(reply, v) && v >= INT_MIN && v <= INT_MAX) *whole[got++] = int(v);
    } else if (decimal(reply)) {
      out.rate = reply;
      ++got;
    }
  }
  if (got < 5) return "it does not hold the five answers (first, last, pctneg, dlextra, rate)";
  return "";
}

std::set<int> degenerate(const std::string& stderrtext) {
  std::set<int> found;
  std::istringstream in(stderrtext);
  std::string line;
  const std::string head = "maxnpv: D", tail = ": degenerate mode";
  while (std::getline(in, line)) {
    if (line.rfind(head, 0) != 0) continue;
    std::size_t end = line.find(':', head.size());
    long long k = 0;
    if (end == std::string::npos || line.compare(end, tail.size(), tail) != 0) continue;
    if (wholenumber(line.substr(head.size(), end - head.size()), k)) found.insert(int(k));
  }
  return found;
}

}  // namespace collect
