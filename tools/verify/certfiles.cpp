// Reading schedules.csv and instances.csv: RFC 4180 records, columns by header name.
#include <charconv>
#include <cstdlib>
#include <functional>
#include <set>

#include "common/cli.h"
#include "verify/certificate.h"

namespace verify {
namespace {

// A plain integer: an optional minus and decimal digits, nothing else.
bool tolong(const std::string& s, long long& out) {
  // from_chars takes no leading blank or plus sign and reports overflow as an error, and stop ==
  // end refuses anything after the digits. So "12 ", "+3", an empty field and a number too large
  // for the type all give false.
  const char* end = s.data() + s.size();
  auto [stop, err] = std::from_chars(s.data(), end, out);
  return err == std::errc() && stop == end;
}

// Fails on a value outside int instead of narrowing it, so an instance number such as 4294967297
// cannot turn into instance 1.
bool toint(const std::string& s, int& out) {
  const char* end = s.data() + s.size();
  auto [stop, err] = std::from_chars(s.data(), end, out);
  return err == std::errc() && stop == end;
}

// Start times and deadlines far inside a long long, so that sums of a few never overflow.
const long long widesttime = 1LL << 50;

// Quotes a field for a message, cut after 40 bytes so that a huge field cannot swamp it.
std::string shown(const std::string& s) { return "'" + (s.size() > 40 ? s.substr(0, 40) + "..." : s) + "'"; }

// One CSV file being read. The row callbacks find their fields through column and width, which
// read sets from the header before it calls row for the first time. column is only appended to, so
// each file needs a table of its own.
struct table {
  std::string name;         // the file's base name, for messages
  std::vector<int> column;  // index of each wanted column in the header
  std::size_t width = 0;    // fields of the header

  // Reads the file, finds the wanted columns in its first record and hands every further
  // record to row, which returns an empty string or why the file as a whole is unusable.
  std::string read(const std::string& path, const std::vector<const char*>& wanted,
                   const std::function<std::string(const csvrecord&)>& row) {
    std::size_t slash = path.find_last_of('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string text;
    std::string why = readregular(path, text);
    if (!why.empty()) return path + ": " + why;
    bool first = true;
    std::string fatal;
    why = eachcsv(text, [&](const csvrecord& r) {
      // eachcsv cannot be stopped from inside, so after a fatal error the remaining records are
      // passed over here and the first error is kept.
      if (!fatal.empty()) return;
      if (!first) {
        fatal = row(r);
        return;
      }
      first = false;
      // A repeated name would leave it open which column is meant, so it is refused, even for a
      // column nobody asked for.
      std::set<std::string> seen;
      for (const std::string& h : r.fields)
        if (!seen.insert(h).second) {
          fatal = name + ": the header names the column " + shown(h) + " twice";
          return;
        }
      width = r.fields.size();
      for (const char* w : wanted) {
        int at = -1;
        for (std::size_t i = 0; i < r.fields.size(); ++i)
          if (r.fields[i] == w) at = int(i);
        if (at < 0) {
          fatal = name + ": the header has no column '" + w + "'";
          return;
        }
        // Filled in the order of wanted, not of the file: with wanted {instance, activity} and the
        // header "activity,instance", column becomes {1, 0}.
        column.push_back(at);
      }
    });
    // Malformed CSV outranks an error from the header or a row. Rows before the malformed place
    // have already been handed to row by then.
    if (!why.empty()) return name + " " + why;
    // Also the result for a file of blank lines only, since those give no record.
    if (first) return name + " is empty: it has no header";
    return fatal;
  }

  std::string where(const csvrecord& r) const { return name + " line " + std::to_string(r.line); }
};

}  // namespace

// A single pass with at as the cursor: each turn of the outer loop reads one record, each turn of
// the inner one a field. Records before a malformed one have already been handed to each when the
// error is returned.
std::string eachcsv(const std::string& text, const std::function<void(const csvrecord&)>& each) {
  const char* t = text.data();
  std::size_t at = 0, n = text.size();
  long long line = 1;
  // A carriage return counts only together with the line feed after it; alone it is ordinary text
  // of a field. The caller makes sure that i < n.
  auto lineend = [&](std::size_t i) { return t[i] == '\n' || (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n'); };
  csvrecord r;  // reused, so that its fields keep their storage from record to record
  while (at < n) {
    // blank lines are no records
    if (lineend(at)) {
      at += t[at] == '\r' ? 2 : 1, ++line;
      continue;
    }
    r.line = line;
    // Fields in use for this record; r.fields may still be longer from the record before.
    std::size_t count = 0;
    for (;;) {
      if (r.fields.size() == count) r.fields.emplace_back();
      std::string& field = r.fields[count++];
      field.clear();
      if (at < n && t[at] == '"') {
        // Kept for the message, because line moves on with every line feed inside the quotes.
        long long opened = line;
        ++at;
        for (;;) {
          std::size_t from = at;
          while (at < n && t[at] != '"') line += t[at++] == '\n';
          if (at == n) return "line " + std::to_string(opened) + ": a quoted field is not closed";
          field.append(t + from, at - from);
          // A doubled quote stands for one, and the field goes on. For "a""b" the first piece is
          // a, then one quote is added and both are skipped, then the piece b follows, giving a"b.
          if (at + 1 < n && t[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        if (at < n && t[at] != ',' && !lineend(at)) return "line " + std::to_string(line) + ": text after the closing quote of a field";
      } else {
        std::size_t from = at;
        for (; at < n; ++at) {
          char c = t[at];
          if (c == ',' || c == '\n' || (c == '\r' && lineend(at))) break;
          if (c == '"') return "line " + std::to_string(line) + ": a quote inside a field that does not begin with one";
        }
        field.assign(t + from, at - from);
      }
      // A comma promises another field, even at the end of the text: "a," gives two fields, the
      // second empty.
      if (at < n && t[at] == ',') {
        ++at;
        continue;
      }
      break;
    }
    // the record ends at a line end or at the end of the text
    if (at < n) at += t[at] == '\r' ? 2 : 1, ++line;
    // Drops fields left over from a longer record before, so that the size is this record's own
    // width.
    r.fields.resize(count);
    // r is overwritten by the next record, so each must copy whatever it keeps.
    each(r);
  }
  return "";
}

std::string readcsv(const std::string& text, std::vector<csvrecord>& records) {
  records.clear();
  return eachcsv(text, [&records](const csvrecord& r) { records.push_back(r); });
}

std::string readcertificates(const std::string& schedules, const std::string& instances, std::map<int, certificate>& out) {
  out.clear();
  // The instance a bad record belongs to: the one it names, else the one before it.
  int previous = 0;
  // Rows of one instance usually follow each other, so of looks in the map only when the number
  // changes. The pointer stays valid because inserting into a std::map does not move its elements.
  certificate* last = nullptr;
  auto of = [&](int k) -> certificate& {
    if (!last || k != previous) last = &out[k], previous = k;
    return *last;
  };
  // Returns an empty string once the fault is noted on an instance, so that reading goes on, and a
  // message, which ends the use of the file, when there is no instance to blame. Only the first
  // fault of an instance is kept. column[0] must be the instance column, so both wanted lists
  // begin with it.
  auto blame = [&](const table& tab, const csvrecord& r, const std::string& what) -> std::string {
    int k = 0;
    bool named = r.fields.size() > std::size_t(tab.column[0]) && toint(r.fields[tab.column[0]], k);
    if (!named && !last) return tab.where(r) + ": " + what;
    certificate& c = named ? of(k) : *last;
    if (c.fault.empty()) c.fault = tab.where(r) + ": " + what;
    return "";
  };
  auto widthfault = [](const table& tab, const csvrecord& r) {
    return std::to_string(r.fields.size()) + " fields where the header has " + std::to_string(tab.width);
  };

  table s;
  std::string why = s.read(schedules, {"instance", "activity", "start", "parent", "arc"}, [&](const csvrecord& r) -> std::string {
    const auto& f = r.fields;
    if (f.size() != s.width) return blame(s, r, widthfault(s, r));
    const std::string &inst = f[s.column[0]], &act = f[s.column[1]], &start = f[s.column[2]], &parent = f[s.column[3]],
                      &arc = f[s.column[4]];
    int k = 0;
    treerow row;
    row.line = r.line;
    // The checks run in order and the first failure decides. An empty parent leaves row.parent at
    // 0, the mark for none, which is why a written 0 is refused.
    std::string bad;
    if (!toint(inst, k)) bad = "the instance " + shown(inst) + " is not an integer";
    else if (!toint(act, row.activity)) bad = "the activity " + shown(act) + " is not an integer";
    else if (!tolong(start, row.start)) bad = "the start " + shown(start) + " of activity " + act + " is not an integer";
    else if (row.start > widesttime || row.start < -widesttime)
      bad = "the start " + start + " of activity " + act + " is beyond +-2^50";
    else if (!parent.empty() && !toint(parent, row.parent)) bad = "the parent " + shown(parent) + " is not an integer";
    else if (!parent.empty() && row.parent == 0) bad = "the parent 0 is no activity";
    else if (arc == "root") row.arc = link::root;
    else if (arc == "in") row.arc = link::in;
    else if (arc == "out") row.arc = link::out;
    else if (arc == "deadline") row.arc = link::deadline;
    else bad = "the arc " + shown(arc) + " is none of root, in, out, deadline";
    if (!bad.empty()) return blame(s, r, bad);
    of(k).rows.push_back(row);
    return "";
  });
  if (!why.empty()) return why;

  // Otherwise an unreadable first record of instances.csv would be blamed on the last instance of
  // schedules.csv.
  last = nullptr;
  table t;
  why = t.read(instances, {"instance", "direction", "root", "deadline", "value", "passes"}, [&](const csvrecord& r) -> std::string {
    const auto& f = r.fields;
    if (f.size() != t.width) return blame(t, r, widthfault(t, r));
    const std::string &inst = f[t.column[0]], &dir = f[t.column[1]], &root = f[t.column[2]], &deadline = f[t.column[3]],
                      &value = f[t.column[4]], &passes = f[t.column[5]];
    int k = 0, rootof = 0, passesof = 0;
    long long deadlineof = 0;
    double valueof = 0.0;
    std::string bad;
    if (!toint(inst, k)) bad = "the instance " + shown(inst) + " is not an integer";
    else if (dir != "forward" && dir != "backward") bad = "the direction " + shown(dir) + " is neither forward nor backward";
    else if (!toint(root, rootof)) bad = "the root " + shown(root) + " is not an integer";
    else if (!tolong(deadline, deadlineof) || deadlineof > widesttime || deadlineof < -widesttime)
      bad = "the deadline " + shown(deadline) + " is not an integer within +-2^50";
    else if (!cli::todouble(value, valueof)) bad = "the value " + shown(value) + " is not a finite number";
    else if (!toint(passes, passesof) || passesof < 0) bad = "the passes " + shown(passes) + " are not a count";
    if (!bad.empty()) return blame(t, r, bad);
    certificate& c = of(k);
    // The first good row stays in force; a second one only adds a fault. A row refused above never
    // sets listed.
    if (c.listed) {
      if (c.fault.empty()) c.fault = t.where(r) + ": a second row for instance " + inst + " (the first on line " + std::to_string(c.line) + ")";
      return "";
    }
    c.listed = true;
    c.direction = dir;
    c.root = rootof;
    c.deadline = deadlineof;
    c.value = valueof;
    c.valuetext = value;
    c.passes = passesof;
    c.line = r.line;
    return "";
  });
  return why;
}

}  // namespace verify
