// The verifier's own reader of .gpr files and the solver's cash-flow recurrence.
// It converts the relations itself: a fault in the solver's reader must show as a difference.
#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>

#include "verify/verify.h"

namespace verify {
namespace {

struct fields {
  std::string text;
  std::size_t at = 0;
  std::string where = "the header";

  // false at the end of the file; malformed is set for a field that is no integer.
  bool next(long long& v, std::string& malformed) {
    while (at < text.size() && std::isspace((unsigned char)text[at])) ++at;
    if (at == text.size()) return false;
    std::size_t from = at;
    if (text[at] == '+' || text[at] == '-') ++at;
    std::size_t digits = at;
    while (at < text.size() && std::isdigit((unsigned char)text[at])) ++at;
    bool bad = at == digits || (at < text.size() && !std::isspace((unsigned char)text[at])) || at - digits > 12;
    if (bad) {
      while (at < text.size() && !std::isspace((unsigned char)text[at])) ++at;
      malformed = where + ": '" + text.substr(from, at - from) + "' is not an integer";
      return false;
    }
    v = std::stoll(text.substr(from, at - from));
    return true;
  }
};

}  // namespace

std::string readgpr(const std::string& path, problem& p) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "no such file";
  fields f;
  std::ostringstream all;
  all << in.rdbuf();
  f.text = all.str();

  std::string bad;
  long long v = 0;
  auto get = [&](long long& out, const char* what) -> bool {
    if (f.next(out, bad)) return true;
    if (bad.empty()) bad = f.where + ": the file ends before " + what;
    return false;
  };

  long long n = 0, k = 0;
  if (!get(n, "the number of activities") || !get(k, "the number of resource types")) return bad;
  if (n > 1000) return "more than 1000 activities";
  if (n < 1) return "the number of activities is " + std::to_string(n);
  if (k < 0) return "the number of resource types is " + std::to_string(k);
  for (long long r = 0; r < k; ++r)
    if (!get(v, "the resource availabilities")) return bad;

  p = problem{};
  p.n = int(n);
  p.dur.assign(n, 0);
  p.cf.assign(n, 0);
  p.suc.assign(n, {});
  p.lags.assign(std::size_t(n) * n, nolag);
  for (int i = 0; i < n; ++i) p.lag(i, i) = 0;

  struct relation {
    int i, j, type, kind, value;
  };
  std::vector<relation> relations;
  for (int i = 0; i < n; ++i) {
    f.where = "activity " + std::to_string(i + 1);
    long long d = 0, s = 0;
    if (!get(d, "its duration")) return bad;
    if (d < INT_MIN / 4 || d > INT_MAX / 4) return f.where + ": duration " + std::to_string(d) + " out of range";
    p.dur[i] = int(d);
    for (long long r = 0; r < k; ++r)
      if (!get(v, "its resource requirements")) return bad;
    if (!get(s, "its number of successors")) return bad;
    if (s < 0 || s > 1000) return f.where + ": " + std::to_string(s) + " successors (0..1000 allowed)";
    for (long long e = 0; e < s; ++e) {
      long long succ = 0, type = 0, kind = 0, value = 0;
      if (!get(succ, "a successor entry") || !get(type, "a successor entry") || !get(kind, "a successor entry") ||
          !get(value, "a successor entry"))
        return bad;
      if (succ < 1 || succ > n)
        return f.where + ": successor " + std::to_string(succ) + " outside 1.." + std::to_string(n);
      if (value < INT_MIN / 4 || value > INT_MAX / 4) return f.where + ": lag value " + std::to_string(value) + " out of range";
      p.suc[i].push_back(int(succ - 1));
      relations.push_back({i, int(succ - 1), int(std::clamp(type, -9LL, 9LL)), int(std::clamp(kind, -9LL, 9LL)), int(value)});
    }
  }

  // The durations of later records are needed, so the relations are converted afterwards.
  for (const relation& r : relations) {
    long long di = p.dur[r.i], dj = p.dur[r.j], v = r.value, cand = 0;
    switch (r.kind) {
      case 1: cand = v; break;
      case 2: cand = v - dj; break;
      case 3: cand = v + di; break;
      case 4: cand = v - dj + di; break;
      default: continue;
    }
    int from = r.i, to = r.j;
    if (r.type == 2) {
      // "at most v after" is the minimal distance -v the other way round
      cand = -cand;
      from = r.j, to = r.i;
    } else if (r.type != 1) {
      continue;
    }
    int& cell = p.lag(from, to);
    if (cand > cell) cell = int(std::min<long long>(cand, INT_MAX / 4));
  }
  return "";
}

void drawcashflows(problem& p, int pctneg) {
  unsigned int state = 0;
  auto draw = [&state]() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  };
  for (int i = 0; i < p.n; ++i) {
    int cf = draw() % 500 + 1;
    if (draw() % 100 < pctneg) cf = -cf;
    p.cf[i] = (i == 0 || i == p.n - 1) ? 0 : cf;
  }
}

}  // namespace verify
