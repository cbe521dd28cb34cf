// The solver's output.txt records, the five dialogue answers, and the verdict on one
// instance.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "common/cli.h"
#include "verify/verify.h"

namespace verify {
namespace {

// A number in fixed notation with exactly the given count of decimals: what "%.2f" and
// "%.4f" print, and what a record cut short does not end with.
bool fixed(const std::string& s, std::size_t decimals, double& out) {
  // The sign is stepped over so that at least one digit must stand before the point: "-.50" gives
  // dot == at and fails. "-12.50" has at 1, dot 3 and size 6, so 6 - 3 - 1 = 2 decimals.
  std::size_t at = s[0] == '-' ? 1 : 0, dot = s.find('.');
  if (dot == std::string::npos || dot == at || s.size() - dot - 1 != decimals) return false;
  // Only the first point is exempt, so a second one, an exponent, a plus sign or "inf" is turned
  // away before the conversion.
  for (std::size_t i = at; i < s.size(); ++i)
    if (i != dot && !std::isdigit((unsigned char)s[i])) return false;
  return cli::todouble(s, out);
}

// Tries the three numbers first, then the solver's messages; a text that fits neither keeps the
// kind a new record starts with. The numbers count only when what is value, since a test failing
// late in the chain leaves the earlier fields already written.
record parse(const std::string& rest) {
  record r;
  std::size_t from = rest.find_first_not_of(' '), to = rest.find_last_not_of(' ');
  r.text = from == std::string::npos ? "" : rest.substr(from, to - from + 1);
  std::istringstream fields(r.text);
  std::string passes, npv, seconds, more;
  // Reading a fourth field has to fail, or a line with something appended would pass as a value.
  if ((fields >> passes >> npv >> seconds) && !(fields >> more) && cli::toint(passes, r.passes) && r.passes >= 0 &&
      fixed(npv, 2, r.npv) && fixed(seconds, 4, r.seconds) && r.seconds >= 0) {
    r.what = record::value;
    return r;
  }
  // The text must go on after the head: a message that stops at its colon gives no reason and is
  // not recognised.
  auto follows = [&](const std::string& head) { return r.text.size() > head.size() && r.text.rfind(head, 0) == 0; };
  if (r.text == "problem not found" || r.text == "too many activities" || follows("invalid instance: "))
    r.what = record::refused;
  else if (follows("no feasible schedule: "))
    r.what = record::infeasible;
  else if (follows("time limit ") && r.text.size() > 13 && r.text.compare(r.text.size() - 2, 2, " s") == 0) {
    // "time limit " takes 11 characters and " s" 2, so "time limit 60 s", 15 long, leaves 15 - 13
    // = 2 characters: "60". The size test above keeps this count at 1 or more.
    double limit = 0;
    if (cli::todouble(r.text.substr(11, r.text.size() - 13), limit) && limit > 0) r.what = record::timelimit;
  }
  return r;
}

// Refusals that name a limit of the solver's search, not a fault of the file: where one
// stops it, an optimum may still exist.
bool bylimit(const record& r) {
  // Matched anywhere in the refusal, so these must follow the solver's wording: a phrase that no
  // longer matches makes judge report DIFFER where it should say not compared.
  const char* limits[] = {"the limit of the latest starts", "or its latest start would pass",
                          "or its earliest start is held at -999", "the search did not finish within",
                          "beyond the range of a double", "where the backward search cannot see its cash flow"};
  if (r.what != record::refused) return false;
  for (const char* limit : limits)
    if (r.text.find(limit) != std::string::npos) return true;
  return false;
}

std::string quoted(const std::string& text) { return "'" + (text.size() > 200 ? text.substr(0, 200) + "..." : text) + "'"; }

}  // namespace

// Returns "" on success, otherwise the reason the file could not be read. The map is not cleared,
// so a number already in it counts as a duplicate.
std::string readoutput(const std::string& path, std::map<int, record>& out) {
  std::string all;
  std::string why = readregular(path, all);
  if (!why.empty()) return why;
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t from = line.find_first_not_of(' ');
    if (from == std::string::npos) continue;
    std::size_t end = line.find(' ', from);
    int k = 0;
    // the statistics record and blank lines have no leading instance number
    if (!cli::toint(line.substr(from, end == std::string::npos ? std::string::npos : end - from), k)) continue;
    // A line holding only a number still makes a record, with empty text, so the instance does not
    // pass for one without a record.
    record r = parse(end == std::string::npos ? "" : line.substr(end));
    auto [it, fresh] = out.emplace(k, r);
    if (!fresh) {
      // Neither of two records is preferred: judge reports the instance as not compared, even if
      // both say the same.
      it->second.what = record::unreadable;
      it->second.text = "a second record for the instance";
    }
  }
  return "";
}

// Formats twice, first to measure and then to write. The first pass uses up args, so the second
// needs its own copy. A formatting error gives an empty string.
std::string print(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? std::size_t(length) : 0, '\0');
  // The extra 1 is for the closing null, which falls on the string's own terminator.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// Expects five fields separated by whitespace and ignores what follows them. On false the answers
// may be partly filled; ranges are not checked here.
bool readanswers(const std::string& text, answers& a) {
  std::istringstream in(text);
  std::string f[5];
  for (std::string& s : f)
    if (!(in >> s)) return false;
  return cli::toint(f[0], a.first) && cli::toint(f[1], a.last) && cli::toint(f[2], a.pctneg) && cli::toint(f[3], a.dlextra) &&
         cli::todouble(f[4], a.rate);
}

// The order matters: a missing, unreadable or timed-out record, or a failure on this side, settles
// nothing and must leave as unchecked before the outcomes are compared.
verdict judge(const optimum& mine, const record* theirs, double tolerance) {
  auto make = [](verdict::kind what, const std::string& text) { return verdict{what, text}; };
  if (!theirs) return make(verdict::unchecked, "not compared: no record in the result file");
  const record& r = *theirs;
  if (r.what == record::unreadable) return make(verdict::unchecked, "not compared: the record " + quoted(r.text) + " cannot be read");
  if (r.what == record::timelimit) return make(verdict::unchecked, "not compared: the solver stopped at its " + r.text);
  if (mine.status == outcome::failed) return make(verdict::unchecked, "not compared: " + mine.note);
  std::string says = "the solver reports " + quoted(r.text);
  switch (mine.status) {
    case outcome::optimal:
      if (r.what == record::value) {
        double d = r.npv - mine.npv;
        // The relative part lets the slack grow with the value: at 5000000 it adds 5 to the
        // tolerance, and below 1 it stays at 0.000001. The solver's figure has two decimals, so
        // rounding alone can account for 0.005.
        bool differs = std::fabs(d) > tolerance + 1e-6 * std::max(1.0, std::fabs(mine.npv));
        return make(differs ? verdict::differ : verdict::agree, differs ? "DIFFER" : "agree");
      }
      // A search stopped by its own limit does not contradict an optimum found here; any other
      // message without a value does.
      if (bylimit(r)) return make(verdict::unchecked, "not compared: " + says + ", a limit of its search");
      return make(verdict::differ, "DIFFER: " + says + ", but there is an optimal schedule");
    case outcome::infeasible:
      if (r.what == record::value) return make(verdict::differ, "DIFFER: the solver reports a value, but there is " + mine.note);
      if (r.what == record::infeasible) return make(verdict::agree, "agree: " + mine.note + "; " + says);
      // no value either way, but the solver's reason is not this one
      return make(verdict::unchecked, "not compared: " + says + ", and there is " + mine.note);
    case outcome::refused:
      if (r.what == record::refused) return make(verdict::agree, "agree: both refuse the file: " + mine.note + "; " + says);
      if (r.what == record::value) return make(verdict::differ, "DIFFER: the solver reports a value for a file refused here: " + mine.note);
      return make(verdict::differ, "DIFFER: " + says + " for a file refused here: " + mine.note);
    case outcome::unlinked:
      // refused before the search, whatever the cash flows: a value may stand for an
      // instance that has no optimum, and the cycle and the deadline's range came first
      if (r.what == record::refused) return make(verdict::agree, "agree: both refuse the instance: " + mine.note + "; " + says);
      if (r.what == record::value) return make(verdict::differ, "DIFFER: the solver reports a value, but " + mine.note);
      return make(verdict::differ, "DIFFER: " + says + ", but the instance is refused before the search: " + mine.note);
    case outcome::failed:
      break;
  }
  return make(verdict::unchecked, "not compared: " + mine.note);
}

}  // namespace verify
