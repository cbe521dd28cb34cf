// Reader of the .sch layout: a header "n K 0 0", n+2 precedence lines
// "j 1 s succ.. [lag]..", n+2 resource lines "j 1 duration r_1..r_K", one line of K
// availabilities. Fields are integers separated by blanks or tabs; lags stand in brackets.
#include "import/sch.h"

#include <cctype>
#include <sstream>

namespace sch {
namespace {

// Reads three project layouts into one common form and writes that form as .gpr text. The .sch and
// .rcp parsers let lex() cut the text into integer tokens and pull them through a reader, which
// ignores line breaks; the .sm parser works line by line through smreader, because its sections
// and job lines depend on them. Each parser returns an empty string or a message with the line,
// and fills its output argument only on success. Inside a project activities count from 0;
// dummyarcs() and gprtext() shift the numbers when they print them.
const int mostreal = 32766;  // 32768 activities with the dummies

// The line is kept with the value because the parsers read on across line breaks and would
// otherwise have no place to name in a message.
struct token {
  long long value;
  bool bracketed;
  int line;
};

// Cuts the text at white space and turns each word into a token; the first word that is no integer
// ends the work with a message. Only '\n' raises the line count, and a '\r' before it is skipped
// as white space. A lag has to be one word: "[-3]" is accepted, "[ -3 ]" falls apart into "[" and
// is refused.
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
    // At most nine digits, leading zeros included, so std::stoll cannot overflow and the later
    // casts to int lose nothing. A bare sign or "[]" leaves no digits and is refused here as well.
    bool number = d < digits.size() && digits.size() - d <= 9;
    for (std::size_t i = d; i < digits.size() && number; ++i) number = std::isdigit((unsigned char)digits[i]);
    if (!number) return "line " + std::to_string(line) + ": '" + word + "' is neither an integer nor a lag in brackets";
    out.push_back({std::stoll(digits), bracketed, line});
  }
  return "";
}

// A cursor over the tokens. Its methods return false after setting error, so a parser can chain
// calls with || and return the message of the first that failed.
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
    // The position moves on before the checks; fail() and the parsers rely on this and find the
    // field just read at tokens[at - 1].
    const token& t = tokens[at++];
    if (t.bracketed != lag) {
      error = "line " + std::to_string(t.line) + ": " + what + (lag ? " must stand in brackets" : " must not stand in brackets");
      return false;
    }
    v = t.value;
    return true;
  }
  bool fail(const std::string& why) {
    // Needs at least one field taken before the call, or at - 1 would wrap around.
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

// Reads the .sch layout. Since line breaks carry no meaning, the checks of running activity
// numbers and of brackets are what reveal a wrong count early. A header of "10 4 0 0" gives 12
// activities, 0 to 11, with 4 resources.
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
    // The reference stays valid through both loops because p.acts got its full size beforehand.
    std::vector<arc>& arcs = p.acts[j].arcs;
    for (long long e = 0; e < s; ++e) {
      long long to = 0;
      if (!r.take(to, false, "a successor of activity " + std::to_string(j), 0, total - 1)) return r.error;
      if (to == j) {
        r.fail("activity " + std::to_string(j) + " names itself as a successor");
        return r.error;
      }
      // The lag is a placeholder until the loop below; the line is that of the successor, kept for
      // dummyarcs().
      arcs.push_back({int(to), 0, r.tokens[r.at - 1].line});
    }
    // The lags follow after all successors and are paired by position: "1 1 2 3 4 [5] [-2]" gives
    // activity 1 an arc to 3 with lag 5 and one to 4 with lag -2. Were the count 1 instead of 2,
    // the 4 would stand where a lag is due and be refused for lacking brackets.
    for (long long e = 0; e < s; ++e) {
      long long lag = 0;
      if (!r.take(lag, true, "the lag towards successor " + std::to_string(arcs[e].to) + " of activity " + std::to_string(j),
                  -100000, 100000))
        return r.error;
      arcs[e].lag = int(lag);
    }
  }
  // The resource lines repeat the activities in the same order, so the number at the start of each
  // has to run from 0 again.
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
  // Fields left over mean that the header counts and the data disagree, so the whole file is
  // refused.
  if (r.at != r.tokens.size())
    return "line " + std::to_string(r.tokens[r.at].line) + ": unexpected data after the resource availabilities";
  out = p;
  return "";
}

namespace {

// Finish-to-start without lag: the successor starts once the predecessor has finished.
void finishtostart(project& p) {
  // Has to run once all durations are in place: in .sm files the arcs come first and the durations
  // in a later section. An activity of duration 4 gives each of its arcs the lag 4, counted from
  // start to start.
  for (activity& a : p.acts)
    for (arc& e : a.arcs) e.lag = a.dur;
}

// An integer field as the .sch lexer accepts one: a sign, at most nine digits.
bool integer(const std::string& word, long long& v) {
  std::size_t d = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
  if (d >= word.size() || word.size() - d > 9) return false;
  for (std::size_t i = d; i < word.size(); ++i)
    if (!std::isdigit((unsigned char)word[i])) return false;
  v = std::stoll(word);
  return true;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Also strips '\r', so labels match and blank lines are recognised in files with Windows line
// ends. The early return keeps substr from being called with npos, which would throw.
std::string trimmed(const std::string& line) {
  std::size_t from = line.find_first_not_of(" \t\r");
  if (from == std::string::npos) return "";
  return line.substr(from, line.find_last_not_of(" \t\r") - from + 1);
}

// Blank lines and the rules of asterisks or dashes between the sections.
bool filler(const std::string& line) {
  // A blank line trims to an empty string, for which the search finds nothing either. A line such
  // as "-5" holds a digit and is kept as data.
  std::string t = trimmed(line);
  return t.find_first_not_of("*-") == std::string::npos;
}

std::string range(long long lo, long long hi) {
  return lo == hi ? std::to_string(lo) : std::to_string(lo) + ".." + std::to_string(hi);
}

// A cursor over whole lines. After find(), row(), next() or heading() succeeds, the line it used
// is lines[at - 1]; value() and check() depend on that, both for the text they read and for the
// line they report.
struct smreader {
  std::vector<std::string> lines;
  std::size_t at = 0;  // the next line to read
  std::string error;

  explicit smreader(const std::string& text) {
    std::size_t from = 0;
    // A last line without a line end is kept, and a final line end adds no empty line: "a\nb" and
    // "a\nb\n" both give two lines.
    while (from < text.size()) {
      std::size_t to = text.find('\n', from);
      if (to == std::string::npos) to = text.size();
      lines.push_back(text.substr(from, to - from));
      from = to + 1;
    }
  }
  std::string where(std::size_t index) const { return "line " + std::to_string(index + 1) + ": "; }
  bool fail(std::size_t index, const std::string& why) {
    error = where(index) + why;
    return false;
  }
  bool ended(const std::string& what) {
    return fail(lines.empty() ? 0 : lines.size() - 1, "the file ends before " + what);
  }
  // Moves past the first line that starts with label; the header's free text lies between.
  bool find(const std::string& label) {
    while (at < lines.size() && trimmed(lines[at]).rfind(label, 0) != 0) ++at;
    // The search only moves forward, so labels have to be asked for in the order in which they
    // stand in the file.
    if (at == lines.size()) return ended("the line '" + label + "'");
    ++at;
    return true;
  }
  // The number after the colon of the line just found.
  bool value(const std::string& what, long long lo, long long hi, long long& v) {
    const std::string& line = lines[at - 1];
    std::size_t colon = line.find(':');
    // Only the first word after the colon is used, so a unit letter behind the number does no
    // harm: ":  4   R" gives 4.
    std::vector<std::string> w = words(colon == std::string::npos ? "" : line.substr(colon + 1));
    if (w.empty() || !integer(w[0], v)) return fail(at - 1, what + " is missing after the colon");
    if (v < lo || v > hi) return fail(at - 1, what + " is " + std::to_string(v) + ", expected " + range(lo, hi));
    return true;
  }
  // The next line that is no rule, split into integers.
  bool row(const std::string& what, std::vector<long long>& out) {
    while (at < lines.size() && filler(lines[at])) ++at;
    if (at == lines.size()) return ended(what);
    out.clear();
    for (const std::string& w : words(lines[at])) {
      long long v = 0;
      // The position has not moved yet, so the line at fault is at here, while check() reports at
      // - 1.
      if (!integer(w, v)) return fail(at, "'" + w + "' in " + what + " is not an integer");
      out.push_back(v);
    }
    ++at;
    return true;
  }
  // The title of the section that must follow: a job line too many is no free text to skip.
  bool next(const std::string& label) {
    while (at < lines.size() && filler(lines[at])) ++at;
    if (at == lines.size()) return ended("the line '" + label + "'");
    // Unlike find(), no other text may come before the title; only filler is skipped.
    if (trimmed(lines[at]).rfind(label, 0) != 0) return fail(at, "expected the line '" + label + "'");
    ++at;
    return true;
  }
  // The line of column names under a section's title.
  bool heading(const std::string& what) {
    while (at < lines.size() && filler(lines[at])) ++at;
    if (at == lines.size()) return ended(what);
    // The wording of the heading is not checked. If it were absent, the first job line would be
    // used up in its place, and the check of the job number would then fail on the second.
    ++at;
    return true;
  }
  bool check(const std::string& what, long long v, long long lo, long long hi) {
    if (v >= lo && v <= hi) return true;
    return fail(at - 1, what + " is " + std::to_string(v) + ", expected " + range(lo, hi));
  }
};

}  // namespace

// The PSPLIB single-mode layout: a header of "label: value" lines (jobs with the dummies,
// renewable, nonrenewable and doubly constrained resources), then the sections
// PRECEDENCE RELATIONS ("job modes #succ succ.."), REQUESTS/DURATIONS ("job mode duration
// r_1..r_K") and RESOURCEAVAILABILITIES (K numbers), each under a heading line of column
// names. Jobs are numbered from 1; one job a line.
std::string parsesm(const std::string& text, project& out) {
  smreader r(text);
  long long total = 0, k = 0, v = 0;
  // The calls run in the order of the header, and || stops at the first failure, so r.error
  // belongs to that one. The job count includes both dummies, hence the smallest value 2 and the
  // largest mostreal + 2.
  if (!r.find("jobs") || !r.value("the number of jobs", 2, mostreal + 2, total) || !r.find("- renewable") ||
      !r.value("the number of renewable resources", 0, 1000, k) || !r.find("- nonrenewable") ||
      !r.value("the number of nonrenewable resources", 0, 0, v) || !r.find("- doubly constrained") ||
      !r.value("the number of doubly constrained resources", 0, 0, v) || !r.find("PRECEDENCE RELATIONS:"))
    return r.error;
  project p;
  p.acts.resize(total);
  std::vector<long long> f;
  // For faults that span several fields and that check() cannot express. It takes r by reference
  // because the line must be the one read most recently at the time of the call.
  auto refuse = [&r](const std::string& why) { return r.where(r.at - 1) + why; };
  if (!r.heading("the heading of the precedence relations")) return r.error;
  for (long long j = 1; j <= total; ++j) {
    std::string of = " of job " + std::to_string(j);
    if (!r.row("the precedence line" + of, f)) return r.error;
    if (f.size() < 3) return refuse("the precedence line" + of + " needs its number, modes and number of successors");
    if (!r.check("the job number of a precedence line", f[0], j, j) || !r.check("the number of modes" + of, f[1], 1, 1) ||
        !r.check("the number of successors" + of, f[2], 0, total - 1))
      return r.error;
    // The list has to end with its line, so the field count must agree exactly: "2 1 2 4 6" has 3
    // + 2 fields and gives job 2 arcs to jobs 4 and 6, stored as indices 3 and 5 under index 1.
    if ((long long)f.size() != 3 + f[2])
      return refuse("job " + std::to_string(j) + " has " + std::to_string(f[2]) + " successors but " +
                    std::to_string(f.size() - 3) + " are listed");
    for (std::size_t e = 3; e < f.size(); ++e) {
      if (!r.check("a successor" + of, f[e], 1, total)) return r.error;
      if (f[e] == j) return refuse("job " + std::to_string(j) + " names itself as a successor");
      // row() has already stepped past the line, so r.at, an index from 0, equals the number of
      // that line counted from 1. The lag stays 0 until finishtostart().
      p.acts[j - 1].arcs.push_back({int(f[e] - 1), 0, int(r.at)});
    }
  }
  if (!r.next("REQUESTS/DURATIONS:") || !r.heading("the heading of the requests and durations")) return r.error;
  for (long long j = 1; j <= total; ++j) {
    std::string of = " of job " + std::to_string(j);
    if (!r.row("the request line" + of, f)) return r.error;
    // Checked before the fields are used, because f[3 + q] below reads up to index 2 + k.
    if ((long long)f.size() != 3 + k)
      return refuse("the request line" + of + " has " + std::to_string(f.size()) + " fields, expected " + std::to_string(3 + k));
    if (!r.check("the job number of a request line", f[0], j, j) || !r.check("the mode" + of, f[1], 1, 1) ||
        !r.check("the duration" + of, f[2], 0, 100000))
      return r.error;
    p.acts[j - 1].dur = int(f[2]);
    for (long long q = 0; q < k; ++q) {
      if (!r.check("a resource requirement" + of, f[3 + q], 0, 1000000000)) return r.error;
      p.acts[j - 1].req.push_back(int(f[3 + q]));
    }
  }
  if (!r.next("RESOURCEAVAILABILITIES:") || !r.heading("the heading of the resource availabilities") ||
      !r.row("the resource availabilities", f))
    return r.error;
  // The heading above was skipped unread, so the count from the file header decides how many
  // numbers are due.
  if ((long long)f.size() != k)
    return refuse(std::to_string(f.size()) + " resource availabilities, expected " + std::to_string(k));
  for (long long q = 0; q < k; ++q) {
    if (!r.check("the availability of resource " + std::to_string(q + 1), f[q], 0, 1000000000)) return r.error;
    p.avail.push_back(int(f[q]));
  }
  while (r.at < r.lines.size() && filler(r.lines[r.at])) ++r.at;
  // Closing rules and blank lines were passed over just before; what remains is data that no
  // section accounts for.
  if (r.at < r.lines.size()) return r.where(r.at) + "unexpected data after the resource availabilities";
  finishtostart(p);
  out = p;
  return "";
}

// The Patterson layout: "N K" (N with the dummies), K availabilities, then for every
// activity from 1 "duration r_1..r_K #succ succ..". Fields are integers separated by blanks
// or tabs; a long list of successors may go on over the next lines.
std::string parsercp(const std::string& text, project& out) {
  // Shares the token reader with .sch because a successor list may run over several lines. Passing
  // false for lag throughout refuses bracketed fields, which this layout does not have.
  reader r;
  std::string why = lex(text, r.tokens);
  if (!why.empty()) return why;
  long long total = 0, k = 0;
  if (!r.take(total, false, "the number of activities", 2, mostreal + 2) || !r.take(k, false, "the number of resources", 0, 1000))
    return r.error;
  project p;
  p.acts.resize(total);
  for (long long q = 0; q < k; ++q) {
    long long a = 0;
    if (!r.take(a, false, "the availability of resource " + std::to_string(q + 1), 0, 1000000000)) return r.error;
    p.avail.push_back(int(a));
  }
  // The activities carry no numbers in this layout; their position alone gives j, and the range
  // checks and the test for leftover fields have to reveal a wrong count.
  for (long long j = 1; j <= total; ++j) {
    std::string of = " of activity " + std::to_string(j);
    long long dur = 0, req = 0, s = 0, to = 0;
    if (!r.take(dur, false, "the duration" + of, 0, 100000)) return r.error;
    p.acts[j - 1].dur = int(dur);
    for (long long q = 0; q < k; ++q) {
      if (!r.take(req, false, "a resource requirement" + of, 0, 1000000000)) return r.error;
      p.acts[j - 1].req.push_back(int(req));
    }
    if (!r.take(s, false, "the number of successors" + of, 0, total - 1)) return r.error;
    for (long long e = 0; e < s; ++e) {
      if (!r.take(to, false, "a successor" + of, 1, total)) return r.error;
      if (to == j) {
        r.fail("activity " + std::to_string(j) + " names itself as a successor");
        return r.error;
      }
      // File numbers start at 1 and indices at 0. With one resource, "4 1 2 2 3" means duration 4,
      // requirement 1 and two successors, stored as 1 and 2, which both get lag 4 at the end.
      p.acts[j - 1].arcs.push_back({int(to - 1), 0, r.tokens[r.at - 1].line});
    }
  }
  if (r.at != r.tokens.size())
    return "line " + std::to_string(r.tokens[r.at].line) + ": unexpected data after the last activity";
  finishtostart(p);
  out = p;
  return "";
}

// Lists the arcs that lead into the first activity or leave the last, one message each; an empty
// result means the project may be written. first is the number the source file gives its first
// activity and affects only the printed text.
std::vector<std::string> dummyarcs(const project& p, int first) {
  std::vector<std::string> found;
  int end = int(p.acts.size()) - 1;
  for (int j = 0; j <= end; ++j)
    for (const arc& a : p.acts[j].arcs) {
      std::string what = "line " + std::to_string(a.line) + ": arc " + std::to_string(j + first) + " -> " +
                         std::to_string(a.to + first) + " [" + std::to_string(a.lag) + "]";
      // The target is tested first, so an arc from the dummy end to the dummy start is listed
      // once, as leading into the start.
      if (a.to == 0) found.push_back(what + " leads into the dummy start " + std::to_string(first));
      else if (j == end) found.push_back(what + " leaves the dummy end " + std::to_string(end + first));
    }
  return found;
}

// Writes one line per activity: duration, requirements, number of arcs, then each arc with its
// target counted from 1. Duration 4, requirement 2 and an arc to index 3 with lag 4 become "4 2 1
// 4 1 1 4".
std::string gprtext(const project& p) {
  std::ostringstream out;
  out << p.acts.size() << ' ' << p.avail.size() << '\n';
  // Without resources the line of availabilities is left out altogether rather than written empty.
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
