// The verifier's own reader of .gpr files and the solver's cash-flow recurrence.
// It converts the relations itself: a fault in the solver's reader must show as a difference.
// It refuses the files the solver refuses (in its own words), so that a refusal on both
// sides is agreement: fields are read as the solver reads them, a sign and digits that end
// at the first other character, and the same bounds apply.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "verify/verify.h"

namespace verify {
namespace {

const int maxvalue = 100000;  // largest magnitude of a duration or a lag value

std::string kindof(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file of data";
}

struct fields {
  const std::string& text;
  std::size_t at = 0;
  long long line = 1;  // a file of whitespace may hold more line ends than an int counts
  std::string where = "the header";

  enum status { read, noint, end, toolarge };

  // Skips blanks and line ends, then reads an optional sign and the digits after it; what
  // follows the digits is left for the next field.
  status next(int& v) {
    while (at < text.size() && std::isspace((unsigned char)text[at])) line += text[at++] == '\n';
    if (at == text.size()) return end;
    std::size_t from = at;
    bool negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-') ++at;
    if (at == text.size() || !std::isdigit((unsigned char)text[at])) {
      at = from;
      return noint;
    }
    long long magnitude = 0;
    for (; at < text.size() && std::isdigit((unsigned char)text[at]); ++at)
      if (magnitude <= 2147483648LL) magnitude = magnitude * 10 + (text[at] - '0');
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX || value < INT_MIN) return toolarge;
    v = int(value);
    return read;
  }

  std::string word() const {
    std::size_t to = at;
    while (to < text.size() && !std::isspace((unsigned char)text[to])) ++to;
    return text.substr(at, std::min<std::size_t>(to - at, 40));
  }
};

bool setslag(int type, int kind) { return (type == 1 || type == 2) && kind >= 1 && kind <= 4; }

}  // namespace

std::string readregular(const std::string& path, std::string& text) {
  // O_NONBLOCK: opening a named pipe without a writer would wait for one
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  if (fd < 0) {
    int err = errno;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "not a regular file but " + kindof(st.st_mode);
    if (err == ENOENT) return "no such file";
    return std::string("cannot be opened: ") + std::strerror(err);
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file but " + kindof(st.st_mode);
  }
  text.clear();
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int err = errno;
      ::close(fd);
      return std::string("cannot be read: ") + std::strerror(err);
    }
    text.append(buf, std::size_t(got));
  }
  ::close(fd);
  return "";
}

std::string readgpr(const std::string& path, problem& p, int most) {
  std::string text;
  std::string why = readregular(path, text);
  if (!why.empty()) return why;
  fields f{text};

  std::string bad;
  auto get = [&](int& out, const char* what) -> bool {
    switch (f.next(out)) {
      case fields::read: return true;
      case fields::end: bad = f.where + ": the file ends before " + what; break;
      case fields::noint: bad = f.where + " (line " + std::to_string(f.line) + "): '" + f.word() + "' is not an integer"; break;
      case fields::toolarge: bad = f.where + " (line " + std::to_string(f.line) + "): " + what + " does not fit an int"; break;
    }
    return false;
  };
  auto within = [&](int v, const char* what) -> bool {
    if (v >= -maxvalue && v <= maxvalue) return true;
    bad = f.where + " (line " + std::to_string(f.line) + "): " + what + " " + std::to_string(v) + " is beyond +-" +
          std::to_string(maxvalue);
    return false;
  };

  int n = 0, k = 0, v = 0;
  if (!get(n, "the number of activities") || !get(k, "the number of resource types")) return bad;
  if (k < 0) return "the number of resource types is " + std::to_string(k);
  for (int r = 0; r < k; ++r)
    if (!get(v, "the resource availabilities")) return bad;
  if (n > most) return "more than " + std::to_string(most) + " activities";
  if (n < 2) return "the number of activities is " + std::to_string(n) + "; an instance needs at least the two dummies";

  // successor entries of a record, and entries naming one activity: as many as activities
  const int maxentries = most;
  p = problem{};
  p.n = n;
  p.dur.assign(n, 0);
  p.cf.assign(n, 0);
  p.suc.assign(n, {});

  struct relation {
    int i, j, type, kind, value;
  };
  std::vector<relation> relations;
  std::vector<int> named(n, 0);
  // Entries that set no lag yet make a relation into the dummy start or out of the dummy
  // end, together with a maximal relation of the other record: line numbers, 0 for none.
  std::vector<long long> namesstart(n, 0), maxfromstart(n, 0), endnames(n, 0), maxtoend(n, 0);
  const int last = n - 1;
  for (int i = 0; i < n; ++i) {
    f.where = "activity " + std::to_string(i + 1);
    int d = 0, s = 0;
    if (!get(d, "its duration") || !within(d, "duration")) return bad;
    p.dur[i] = d;
    for (int r = 0; r < k; ++r)
      if (!get(v, "its resource requirements")) return bad;
    if (!get(s, "its number of successors")) return bad;
    if (s < 0 || s > maxentries)
      return f.where + ": " + std::to_string(s) + " successors (0.." + std::to_string(maxentries) + " allowed)";
    for (int e = 0; e < s; ++e) {
      int succ = 0, type = 0, kind = 0, value = 0;
      if (!get(succ, "a successor entry")) return bad;
      long long line = f.line;
      if (succ < 1 || succ > n) return f.where + ": successor " + std::to_string(succ) + " outside 1.." + std::to_string(n);
      if (++named[succ - 1] > maxentries)
        return "activity " + std::to_string(succ) + " is named by more than " + std::to_string(maxentries) + " successor entries";
      if (!get(type, "a successor entry") || !get(kind, "a successor entry") || !get(value, "a successor entry") ||
          !within(value, "lag value"))
        return bad;
      // said only where a file is refused: spelt out for every entry it cost most of the reading
      auto relation = [&] { return "a relation of type " + std::to_string(type) + ", kind " + std::to_string(kind); };
      // The search fixes the dummy start at 0 and replaces the dummy end's record by the
      // deadline arc: a lag into the one or out of the other would not be kept.
      if (setslag(type, kind) && i == last)
        return f.where + " (line " + std::to_string(line) + "): the dummy end has " + relation() + " to activity " +
               std::to_string(succ) + "; the dummy end's record can hold no relation";
      if (setslag(type, kind) && succ == 1)
        return f.where + " (line " + std::to_string(line) + "): " + relation() +
               " into the dummy start; no relation can lead into it";
      int j = succ - 1;
      bool maximal = type == 2 && setslag(type, kind);
      if (j == 0 && !namesstart[i]) namesstart[i] = line;
      if (i == last && !endnames[j]) endnames[j] = line;
      if (maximal && i == 0 && !maxfromstart[j]) maxfromstart[j] = line;
      if (maximal && j == last && !maxtoend[i]) maxtoend[i] = line;
      p.suc[i].push_back(j);
      relations.push_back({i, j, type, kind, value});
    }
  }
  // A maximal relation lands in the reverse pair's cell, which is an arc as soon as the
  // other record lists the pair, whatever the codes of that entry.
  for (int j = 1; j < n; ++j)
    if (namesstart[j] && maxfromstart[j])
      return "activity " + std::to_string(j + 1) + " (line " + std::to_string(namesstart[j]) +
             ") names the dummy start, whose record has a maximal relation to it (line " + std::to_string(maxfromstart[j]) +
             "): a relation into the dummy start";
  for (int j = 0; j < last; ++j)
    if (endnames[j] && maxtoend[j])
      return "the dummy end (line " + std::to_string(endnames[j]) + ") names activity " + std::to_string(j + 1) +
             ", whose record has a maximal relation to it (line " + std::to_string(maxtoend[j]) +
             "): a relation in the dummy end's record";

  // The durations of later records are needed, so the relations are converted afterwards.
  p.cells.reserve(relations.size() + 2 * std::size_t(n));
  for (const relation& r : relations) {
    long long di = p.dur[r.i], dj = p.dur[r.j], val = r.value, cand = 0;
    switch (r.kind) {
      case 1: cand = val; break;
      case 2: cand = val - dj; break;
      case 3: cand = val + di; break;
      case 4: cand = val - dj + di; break;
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
    if (cand > cell) cell = int(cand);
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
