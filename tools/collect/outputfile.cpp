// The solver's own files read back: output.txt, the answers of its dialogue, and the
// degenerate-mode lines of its error stream.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// "    7    12   123.45      0.0012", "    3    problem not found", ...
std::string readrecord(const std::string& line, record& rec) {
  std::istringstream in(line);
  std::string first;
  in >> first;
  long long number = 0;
  if (!wholenumber(first, number) || number < INT_MIN || number > INT_MAX) return "no instance number";
  rec.instance = int(number);
  std::string rest = line.substr(line.find(first) + first.size());
  std::string text = trim(rest);
  // The words of a failure follow four spaces; a reason keeps its own spaces, even at its end.
  std::string lead = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
  struct failure {
    const char* words;
    status st;
    bool reason;
  } failures[] = {{"problem not found", status::notfound, false},
                  {"too many activities", status::toomany, false},
                  {"invalid instance: ", status::invalid, true},
                  {"no feasible schedule: ", status::infeasible, true}};
  for (const failure& f : failures) {
    std::string words = f.words;
    if (f.reason ? lead.rfind(words, 0) == 0 : text == words) {
      rec.st = f.st;
      if (f.reason) rec.reason = lead.substr(words.size());
      return "";
    }
  }
  std::istringstream fields(text);
  std::string extra;
  fields >> rec.passes >> rec.npv >> rec.seconds;
  long long passes = 0;
  if (!wholenumber(rec.passes, passes) || !decimal(rec.npv) || !decimal(rec.seconds) || (fields >> extra))
    return "not a record the solver writes";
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
  }
  return "";
}

std::string readoutput(const std::string& text, outputfile& out) {
  out = outputfile{};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool stats = false;
  std::string bad;
  while (std::getline(in, line)) {
    ++number;
    if (trim(line).empty()) continue;
    std::string where = "line " + std::to_string(number) + ": ";
    if (stats) return where + "text after the statistics line";
    if (line.rfind(" Average", 0) == 0) {
      if (line.rfind(statsprefix, 0) != 0) return where + "the statistics line is cut short";
      // " Average computation time (seconds)    :    0.001  (standard deviation :    0.000)"
      std::string rest = line.substr(std::string(statsprefix).size());
      std::size_t open = rest.find("(standard deviation :"), close = rest.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open)
        return where + "the statistics line is cut short";
      out.avgtime = trim(rest.substr(0, open));
      out.stdev = trim(rest.substr(open + 21, close - open - 21));
      if (!decimal(out.avgtime) || !decimal(out.stdev) || !trim(rest.substr(close + 1)).empty())
        return where + "the statistics line is not the solver's";
      stats = true;
      continue;
    }
    record rec;
    std::string why = readrecord(line, rec);
    if (!why.empty() && bad.empty()) bad = where + why + ": '" + line + "'";
    out.records.push_back(rec);
  }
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
