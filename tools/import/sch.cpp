// Reader of the .sch layout: a header "n K 0 0", n+2 precedence lines
// "j 1 s succ.. [lag]..", n+2 resource lines "j 1 duration r_1..r_K", one line of K
// availabilities. Fields are integers separated by blanks or tabs; lags stand in brackets.
#include "import/sch.h"

#include <cctype>
#include <sstream>

namespace sch {
namespace {

const int mostreal = 32766;  // 32768 activities with the dummies

struct token {
  long long value;
  bool bracketed;
  int line;
};

std::string lex(const std::string& text, std::vector<token>& out) {
  int line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '\n') {
      ++line, ++at;
      continue;
    }
    if (std::isspace((unsigned char)c)) {
      ++at;
      continue;
    }
    std::size_t from = at;
    while (at < text.size() && !std::isspace((unsigned char)text[at])) ++at;
    std::string word = text.substr(from, at - from);
    bool bracketed = word.size() >= 2 && word.front() == '[' && word.back() == ']';
    std::string digits = bracketed ? word.substr(1, word.size() - 2) : word;
    std::size_t d = (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) ? 1 : 0;
    bool number = d < digits.size() && digits.size() - d <= 9;
    for (std::size_t i = d; i < digits.size() && number; ++i) number = std::isdigit((unsigned char)digits[i]);
    if (!number) return "line " + std::to_string(line) + ": '" + word + "' is neither an integer nor a lag in brackets";
    out.push_back({std::stoll(digits), bracketed, line});
  }
  return "";
}

struct reader {
  std::vector<token> tokens;
  std::size_t at = 0;
  std::string error;

  int lastline() const { return tokens.empty() ? 1 : tokens.back().line; }

  // Next field; lag says whether it must stand in brackets.
  bool take(long long& v, bool lag, const std::string& what) {
    if (at == tokens.size()) {
      error = "line " + std::to_string(lastline()) + ": the file ends before " + what;
      return false;
    }
    const token& t = tokens[at++];
    if (t.bracketed != lag) {
      error = "line " + std::to_string(t.line) + ": " + what + (lag ? " must stand in brackets" : " must not stand in brackets");
      return false;
    }
    v = t.value;
    return true;
  }
  bool fail(const std::string& why) {
    error = "line " + std::to_string(tokens[at - 1].line) + ": " + why;
    return false;
  }
  bool take(long long& v, bool lag, const std::string& what, long long lo, long long hi) {
    if (!take(v, lag, what)) return false;
    if (v < lo || v > hi)
      return fail(what + " is " + std::to_string(v) + ", expected " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + ".." + std::to_string(hi)));
    return true;
  }
};

}  // namespace

std::string parse(const std::string& text, project& out) {
  reader r;
  std::string why = lex(text, r.tokens);
  if (!why.empty()) return why;
  long long n = 0, k = 0, v = 0;
  // with the two dummies, the most activities the solver can be sized for (--max-activities)
  if (!r.take(n, false, "the number of real activities", 0, mostreal) ||
      !r.take(k, false, "the number of resources", 0, 1000) ||
      !r.take(v, false, "the number of non-renewable resources", 0, 0) ||
      !r.take(v, false, "the number of doubly constrained resources", 0, 0))
    return r.error;
  project p;
  int total = int(n) + 2;
  p.acts.resize(total);
  for (int j = 0; j < total; ++j) {
    long long id = 0, modes = 0, s = 0;
    if (!r.take(id, false, "the activity number", j, j) || !r.take(modes, false, "the number of modes of activity " + std::to_string(j), 1, 1) ||
        !r.take(s, false, "the number of successors of activity " + std::to_string(j), 0, total - 1))
      return r.error;
    std::vector<arc>& arcs = p.acts[j].arcs;
    for (long long e = 0; e < s; ++e) {
      long long to = 0;
      if (!r.take(to, false, "a successor of activity " + std::to_string(j), 0, total - 1)) return r.error;
      if (to == j) {
        r.fail("activity " + std::to_string(j) + " names itself as a successor");
        return r.error;
      }
      arcs.push_back({int(to), 0, r.tokens[r.at - 1].line});
    }
    for (long long e = 0; e < s; ++e) {
      long long lag = 0;
      if (!r.take(lag, true, "the lag towards successor " + std::to_string(arcs[e].to) + " of activity " + std::to_string(j),
                  -100000, 100000))
        return r.error;
      arcs[e].lag = int(lag);
    }
  }
  for (int j = 0; j < total; ++j) {
    long long id = 0, mode = 0, dur = 0, req = 0;
    if (!r.take(id, false, "the activity number of a resource line", j, j) ||
        !r.take(mode, false, "the mode of activity " + std::to_string(j), 1, 1) ||
        !r.take(dur, false, "the duration of activity " + std::to_string(j), 0, 100000))
      return r.error;
    p.acts[j].dur = int(dur);
    for (long long q = 0; q < k; ++q) {
      if (!r.take(req, false, "a resource requirement of activity " + std::to_string(j), 0, 1000000000)) return r.error;
      p.acts[j].req.push_back(int(req));
    }
  }
  for (long long q = 0; q < k; ++q) {
    long long a = 0;
    if (!r.take(a, false, "the availability of resource " + std::to_string(q + 1), 0, 1000000000)) return r.error;
    p.avail.push_back(int(a));
  }
  if (r.at != r.tokens.size())
    return "line " + std::to_string(r.tokens[r.at].line) + ": unexpected data after the resource availabilities";
  out = p;
  return "";
}

std::vector<std::string> dummyarcs(const project& p) {
  std::vector<std::string> found;
  int end = int(p.acts.size()) - 1;
  for (int j = 0; j <= end; ++j)
    for (const arc& a : p.acts[j].arcs) {
      std::string what = "line " + std::to_string(a.line) + ": arc " + std::to_string(j) + " -> " + std::to_string(a.to) + " [" +
                         std::to_string(a.lag) + "]";
      if (a.to == 0) found.push_back(what + " leads into the dummy start 0");
      else if (j == end) found.push_back(what + " leaves the dummy end " + std::to_string(end));
    }
  return found;
}

std::string gprtext(const project& p) {
  std::ostringstream out;
  out << p.acts.size() << ' ' << p.avail.size() << '\n';
  if (!p.avail.empty()) {
    for (std::size_t q = 0; q < p.avail.size(); ++q) out << (q ? " " : "") << p.avail[q];
    out << '\n';
  }
  for (const activity& a : p.acts) {
    out << a.dur;
    for (int r : a.req) out << ' ' << r;
    out << ' ' << a.arcs.size();
    for (const arc& e : a.arcs) out << "  " << e.to + 1 << " 1 1 " << e.lag;
    out << '\n';
  }
  return out.str();
}

}  // namespace sch
