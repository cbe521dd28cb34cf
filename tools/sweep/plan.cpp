// Reading and checking a plan, and the definition of a results folder it resolves to.
// All of the TOML reading of the tool lives here.
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "common/cli.h"
#include "sweep/layout.h"
#include "sweep/sweep.h"

namespace sweep {

namespace {

// The settings a plan may hold, by table; anything else is a typo worth a clear error.
const std::map<std::string, std::set<std::string>> known = {
    {"", {"out", "set", "grid", "run", "ssh", "slurm", "collect"}},  // collect: read by collect
    {"set",
     {"folder", "name", "first", "last", "part", "repeat", "instance_time_limit", "memory_limit", "max_activities"}},
    {"grid", {"pctneg", "dlextra", "rate"}},
    {"run", {"engine", "jobs", "time_bound", "solver", "repeat", "instance_time_limit", "memory_limit", "schedules",
             "max_activities"}},
    {"ssh", {"sshloginfile"}},
    {"slurm", {"partition", "time", "cpus_per_task", "tasks", "throttle", "options"}},
};

// The solver's own bounds: --repeat takes 1 to 10000 searches, --time-limit 1e-9 to 1e9
// seconds. A memory limit is whole MiB, as many as an int counts (2 PiB), whose bytes
// fit RLIMIT_AS with room.
constexpr int mostrepeats = 10000;
// The lower bound also refuses 0: a plan says "no limit" by leaving the setting out, and 0 is what
// stands for that inside the program.
constexpr double leasttimelimit = 1e-9, mosttimelimit = 1e9;
// The largest 32-bit int, so that a plan's limit and --memory-limit, which is read into an int,
// share one upper end.
constexpr long long mostmemorymib = 2147483647;
// --max-activities takes 1 to 32768 activities per instance, both dummies included.
constexpr int mostactivities = 32768;

// Where a set names no instance time limit of its own while the sets are read: no
// limit the solver takes is negative. Replaced by [run]'s before the plan is returned.
constexpr double notgiven = -1;
// Differs from 0 on purpose: while the sets are read, -1 means "take the value of [run] or the
// flag", and 0 afterwards means that nobody gave one. Values a plan may give start at 1, so
// neither can be mistaken for a setting.
constexpr int nolimitgiven = -1;  // the same for max_activities

// The plan's text kept beside the parsed tree, so that messages can name a line and numbers can be
// quoted in their own digits. The lines must come from the very text that was parsed, or the
// positions stored in the nodes point at the wrong places.
struct reader {
  std::string file;  // the plan's name in messages
  std::string text;
  std::vector<std::string> lines;

  // The prefix of a message about one node, such as "plan.toml:12: ".
  std::string at(const toml::node& n) const {
    return file + ":" + std::to_string(n.source().begin.line) + ": ";
  }
  // The node's text exactly as the plan writes it (a number keeps its digits).
  std::string written(const toml::node& n) const {
    // Positions in toml++ count from 1 and the end column lies one past the last character. In
    // "pctneg = [10, 50]" the value 10 runs from column 11 to 13, which becomes substr(10, 2).
    const auto& r = n.source();
    if (r.begin.line != r.end.line || r.begin.line == 0 || r.begin.line > lines.size()) return "";
    const std::string& line = lines[r.begin.line - 1];
    // Keeps the subtraction below from wrapping and the start within the line, since substr throws
    // when it begins past the end.
    if (r.end.column < r.begin.column || r.end.column - 1 > line.size()) return "";
    return line.substr(r.begin.column - 1, r.end.column - r.begin.column);
  }
};

// Returns a message for the first key that the table named by where may not hold, or an empty
// string. The name must be a key of known, with "" for the top level, because at() throws on any
// other. A new setting has to be added to known before its reader can see it.
std::string unknownkeys(const reader& rd, const toml::table& t, const std::string& where) {
  const std::set<std::string>& allowed = known.at(where);
  for (const auto& [key, node] : t)
    if (!allowed.count(std::string(key.str())))
      return rd.at(node) + "unknown setting " + (where.empty() ? "" : where + ".") + std::string(key.str()) +
             " (see maxnpv-sweep --help for the plan's settings)";
  return "";
}

// The text as a message can show it on one line: control characters and bytes that are
// not UTF-8 as \n, \t or \xNN.
std::string shown(const std::string& text) {
  // Used for names and paths that were just refused, so the text may hold anything, line breaks
  // included, and would otherwise split or garble the message.
  std::string out;
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters in
  // the comparison with 0x20.
  for (unsigned char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      // An escape such as \x1b takes four characters and the closing zero, so eight bytes are
      // enough.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else out += char(c);
  }
  // Depends on the wording of unsafetext: the mark appears when its answer contains "UTF-8".
  // Rewording that answer would drop the mark without any error.
  return unsafetext(text).find("UTF-8") != std::string::npos ? "(not UTF-8) " + out : out;
}

// A set's name is a folder of the results and a column of collect's tables: a leading
// '-' or '+' reads as a formula there (collect leaves such a set out), a leading '.' hides
// the folder. Folders made so far rely on no more than this, so it stays as narrow.
bool goodname(const std::string& name) {
  // The test for an empty name comes first because name[0] is read after it. Beginning with a
  // letter or digit also rules out "." and "..", and with no slash allowed below, a name stays one
  // folder directly under cells/. The casts matter because isalnum is undefined for negative char
  // values.
  if (name.empty() || name.size() > 100 || !std::isalnum((unsigned char)name[0])) return false;
  for (char c : name)
    if (!std::isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-' && c != '+') return false;
  // Neither ',' nor '=' can occur in a name that passes, which settingtext and pervalue rely on
  // when they join names and values with those two signs.
  return true;
}

// A whole number from a node, with a message naming the setting when it is not one.
std::string wholenumber(const reader& rd, const toml::node& n, const std::string& what, int& out) {
  // value_exact takes integer nodes alone, so 10.0 and "10" are refused and not converted. The
  // bounds are checked on the 64-bit value, before the cast, so the cast cannot change the number.
  // When the check fails, out keeps what it held.
  if (auto v = n.value_exact<int64_t>(); v && *v >= -2147483647LL && *v <= 2147483647LL) {
    out = int(*v);
    return "";
  }
  // This local hides the function of the same name. It holds the plan's own spelling, so that the
  // message quotes 1.50 and not 1.5; "the value" stands in when the spelling cannot be cut from
  // one line.
  std::string shown = rd.written(n);
  return rd.at(n) + what + ": " + (shown.empty() ? "the value" : shown) + " is not a whole number";
}

// The settings a solver run is given, from [run] or a [[set]] (where names the table).
std::string readrepeat(const reader& rd, const toml::node& n, const std::string& where, int& out) {
  // The number is in out before its range is checked, so after a message the caller must give up
  // on out and not go on with it. The readers below that go through wholenumber share this.
  if (std::string e = wholenumber(rd, n, where + ".repeat", out); !e.empty()) return e;
  if (out < 1 || out > mostrepeats)
    return rd.at(n) + where + ".repeat must be a number of searches per instance from 1 to " + std::to_string(mostrepeats);
  return "";
}

std::string readtimelimit(const reader& rd, const toml::node& n, const std::string& where, double& out) {
  // value<double> also converts an integer node, so both 10 and 0.5 are accepted.
  auto v = n.value<double>();
  // TOML has nan and inf as numbers. A nan compares false with both bounds and would slip through
  // them, hence the test with isfinite.
  if (!n.is_number() || !v || !std::isfinite(*v) || *v < leasttimelimit || *v > mosttimelimit)
    return rd.at(n) + where + ".instance_time_limit must be a number of CPU seconds per instance from 1e-9 to 1e9";
  out = *v;
  return "";
}

// The same reader serves the [run] table and the sets; where is "run" or "set" and does no more
// than name the setting in the message.
std::string readmaxactivities(const reader& rd, const toml::node& n, const std::string& where, int& out) {
  if (std::string e = wholenumber(rd, n, where + ".max_activities", out); !e.empty()) return e;
  if (out < 1 || out > mostactivities)
    return rd.at(n) + where +
           ".max_activities must be a number of activities per instance (both dummies included) from 1 to " +
           std::to_string(mostactivities);
  return "";
}

std::string readmemorylimit(const reader& rd, const toml::node& n, const std::string& where, long long& out) {
  // An exact integer is asked for, so 4096.0 is refused here, although a time limit may be written
  // either way.
  auto v = n.value_exact<int64_t>();
  if (!v || *v < 1 || *v > mostmemorymib)
    return rd.at(n) + where + ".memory_limit must be a whole number of MiB per solver run, 1 or more (for example 4096)";
  out = *v;
  return "";
}

// Hands back a pointer into the parsed tree, so the list lives no longer than the root table in
// readplan. A missing key, a value that is no list and an empty list each get a message of their
// own; on success the list has at least one element.
std::string readlist(const reader& rd, const toml::table& grid, const char* key, toml::array*& out) {
  const toml::node* n = grid.get(key);
  if (!n) return rd.file + ": the plan has no grid." + key + " (a list, for example " + key + " = [" +
                 (std::string(key) == "rate" ? "0.01" : "10") + "])";
  // The cast drops a const that this function's parameter added; the tree itself is not const in
  // readplan, and readgrid does no more than read through the pointer.
  out = const_cast<toml::node*>(n)->as_array();
  if (!out) return rd.at(*n) + "grid." + key + " is not a list";
  if (out->empty()) return rd.at(*n) + "grid." + key + " is empty: it needs at least one value";
  return "";
}

// Appends the three lists to def in the order of the plan, which later is the order of the runs.
// It expects them to be empty, because the search for duplicates goes through what def already
// holds.
std::string readgrid(const reader& rd, const toml::table& root, definition& def) {
  const toml::node* g = root.get("grid");
  if (!g || !g->is_table()) return rd.file + ": the plan has no [grid] table with pctneg, dlextra and rate";
  const toml::table& grid = *g->as_table();
  if (std::string e = unknownkeys(rd, grid, "grid"); !e.empty()) return e;
  toml::array* list = nullptr;
  for (const char* key : {"pctneg", "dlextra"}) {
    if (std::string e = readlist(rd, grid, key, list); !e.empty()) return e;
    // One loop serves both integer lists; the reference picks which vector of def this pass fills.
    std::vector<int>& values = std::string(key) == "pctneg" ? def.pctneg : def.dlextra;
    for (const toml::node& n : *list) {
      int v = 0;
      if (std::string e = wholenumber(rd, n, std::string("grid.") + key, v); !e.empty()) return e;
      if (std::string(key) == "pctneg" && (v < 0 || v > 100))
        return rd.at(n) + "grid.pctneg: " + std::to_string(v) + " is outside 0..100";
      // A value listed twice would give two runs the same cell name, and so the same folder.
      if (std::find(values.begin(), values.end(), v) != values.end())
        return rd.at(n) + "grid." + key + ": " + std::to_string(v) + " is listed twice";
      values.push_back(v);
    }
  }
  if (std::string e = readlist(rd, grid, "rate", list); !e.empty()) return e;
  std::vector<double> seen;
  for (const toml::node& n : *list) {
    // Numbers keep the plan's own digits; a string must hold a number the solver reads.
    std::string text = n.is_string() ? std::string(*n.value<std::string_view>()) : rd.written(n);
    // TOML also reads 1_000, 0x10 and inf as numbers, but this spelling becomes part of a folder
    // name and an answer for the solver, so it is held to 40 characters of plain decimal notation.
    // That keeps a slash in a quoted rate out of the path as well.
    bool plain = !text.empty() && text.size() <= 40 &&
                 std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit((unsigned char)c) || std::strchr("+-.eE", c); });
    double v = 0;
    if ((!n.is_number() && !n.is_string()) || !plain || !cli::todouble(text, v))
      return rd.at(n) + "grid.rate: " + (text.empty() ? "this value" : "\"" + text + "\"") +
             " is not a number (write it as 0.01, 1e-3 or \"0.01\")";
    if (v == 0) v = 0;  // -0 is the rate 0, as the solver takes it
    if (v < 0 || std::signbit(v)) return rd.at(n) + "grid.rate: " + text + " is negative";
    // Compared by value and not by spelling: after 0.01, a rate of 1e-2 is refused, although the
    // two would get different folder names.
    if (std::find(seen.begin(), seen.end(), v) != seen.end())
      return rd.at(n) + "grid.rate: " + text + " is listed twice";
    seen.push_back(v);
    // The spelling is kept and not v, because printing the double again could change the digits
    // that the cell's name has to carry.
    def.rates.push_back(text);
  }
  return "";
}

// Turns each [[set]] into a setdef, in plan order. What defines the results folder (range, part,
// time limit, max_activities) goes into the setdef; repeat and memory_limit, which may change
// between runs, go into maps of the settings keyed by the set's name.
std::string readsets(const reader& rd, const toml::table& root, const fs::path& base, definition& def, settings& sets) {
  const toml::node* s = root.get("set");
  const toml::array* list = s ? s->as_array() : nullptr;
  if (!list || list->empty())
    return rd.file + ": the plan names no instance set (a [[set]] table with folder = \"...\")";
  for (const toml::node& n : *list) {
    const toml::table* t = n.as_table();
    if (!t) return rd.at(n) + "set must be a table ([[set]])";
    if (std::string e = unknownkeys(rd, *t, "set"); !e.empty()) return e;
    setdef d;
    auto folder = t->get_as<std::string>("folder");
    if (!folder) return rd.at(n) + "a [[set]] without folder = \"...\"";
    std::string named = folder->get();
    // An absolute folder in the plan replaces base in this join; a relative one is taken from the
    // plan's folder.
    d.folder = (base / named).lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(d.folder, ec)) return rd.at(*folder) + "set folder " + named + " does not exist (" + d.folder.string() + ")";
    // Resolving links makes two spellings of one folder give the same definition. It also drops a
    // trailing slash, without which filename() below would be empty for "sets/j30/".
    d.folder = fs::canonical(d.folder, ec);
    // Checked after resolving, because a link with a plain name may lead to a folder whose real
    // name is not.
    if (std::string why = unsafetext(d.folder.string()); !why.empty())
      return rd.at(*folder) + "set folder \"" + shown(d.folder.string()) + "\" " + why + "; rename it";
    auto name = t->get_as<std::string>("name");
    d.name = name ? name->get() : d.folder.filename().string();
    if (!goodname(d.name))
      return rd.at(n) + "set name \"" + shown(d.name) + "\"" + (name ? "" : " (the folder's name)") +
             " must begin with a letter or digit and hold at most 100 letters, digits, . _ + - (give one with name = \"...\")";
    // The name is both a folder under cells/ and the key of the per-set maps, so two sets sharing
    // it would mix their runs and overwrite each other's settings.
    for (const setdef& other : def.sets)
      if (other.name == d.name) return rd.at(n) + "two sets are named " + d.name + " (give one another name = \"...\")";
    // .gpr files win: psp<k>.sch files count when the folder holds no usable D<k>.gpr at all, so
    // in a mixed folder the .sch files are ignored.
    std::vector<int> found = instancenumbers(d.folder, false);
    if (found.empty()) {
      found = instancenumbers(d.folder, true);
      d.sch = !found.empty();
    }
    if (found.empty()) return rd.at(*folder) + "set folder " + named + " holds no D<k>.gpr or psp<k>.sch files";
    // instancenumbers returns a sorted list, so its ends are the default range. The loop below
    // replaces either end, or both, when the plan gives them.
    d.first = found.front();
    d.last = found.back();
    for (const char* key : {"first", "last", "part"}) {
      const toml::node* v = t->get(key);
      if (!v) continue;
      int value = 0;
      if (std::string e = wholenumber(rd, *v, std::string("set.") + key, value); !e.empty()) return e;
      if (std::string(key) == "part") {
        if (value < 1) return rd.at(*v) + "set.part: " + std::to_string(value) + " instances per part; it must be 1 or more";
        d.part = value;
      } else {
        if (value < 0) return rd.at(*v) + "set." + key + ": " + std::to_string(value) + " is not an instance number";
        (std::string(key) == "first" ? d.first : d.last) = value;
      }
    }
    // Set before the plan's value is read, so that readplan can tell a set without a limit from
    // one that has its own.
    d.instancetimelimit = notgiven;
    // The map is keyed by the name, so this has to come after the name is settled and found
    // unique.
    if (auto v = t->get("repeat")) {
      int k = 0;
      if (std::string e = readrepeat(rd, *v, "set", k); !e.empty()) return e;
      sets.setrepeat[d.name] = k;
    }
    if (auto v = t->get("instance_time_limit"))
      if (std::string e = readtimelimit(rd, *v, "set", d.instancetimelimit); !e.empty()) return e;
    d.maxactivities = nolimitgiven;
    if (auto v = t->get("max_activities"))
      if (std::string e = readmaxactivities(rd, *v, "set", d.maxactivities); !e.empty()) return e;
    if (auto v = t->get("memory_limit")) {
      long long mib = 0;
      if (std::string e = readmemorylimit(rd, *v, "set", mib); !e.empty()) return e;
      sets.setmemorylimit[d.name] = mib;
    }
    // Checked after the loop, because the plan may give one end of the range while the other comes
    // from the files found.
    if (d.first > d.last)
      return rd.at(n) + "set " + d.name + ": first " + std::to_string(d.first) + " lies above last " + std::to_string(d.last);
    // Gaps are allowed as long as one instance lies in the range. With files 1, 2 and 5, the range
    // 2..4 passes and 3..4 is refused.
    if (std::none_of(found.begin(), found.end(), [&](int k) { return k >= d.first && k <= d.last; }))
      return rd.at(n) + "set " + d.name + ": no instance in " + std::to_string(d.first) + ".." + std::to_string(d.last) +
             " (the folder holds " + std::to_string(found.front()) + ".." + std::to_string(found.back()) + ")";
    // An imported set is stored as a path relative to the results folder, such as sets/j30, and a
    // .gpr set as the absolute folder it was read from. instancesof tells the two apart by that.
    d.instances = d.sch ? fs::path(layout::setsdir) / d.name : d.folder;
    def.sets.push_back(d);
  }
  return "";
}

// Each of the three tables may be missing, and what the plan leaves out keeps the value it came in
// with. The time limit and max_activities come back apart from st because they belong to the sets,
// and readplan fills them in after the flags.
std::string readsettings(const reader& rd, const toml::table& root, const fs::path& base, settings& st,
                         double& timelimit, int& maxactivities) {
  if (const toml::node* r = root.get("run")) {
    const toml::table* t = r->as_table();
    if (!t) return rd.at(*r) + "run must be a table ([run])";
    if (std::string e = unknownkeys(rd, *t, "run"); !e.empty()) return e;
    if (auto e = t->get("engine")) {
      if (!e->is_string()) return rd.at(*e) + "run.engine must be \"local\", \"ssh\" or \"slurm\"";
      // Any string is taken here; readplan checks the word after --engine has had its chance to
      // replace it.
      st.engine = *e->value<std::string>();
    }
    if (auto j = t->get("jobs")) {
      if (std::string e = wholenumber(rd, *j, "run.jobs", st.jobs); !e.empty()) return e;
      if (st.jobs < 1) return rd.at(*j) + "run.jobs must be 1 or more";
    }
    if (auto b = t->get("time_bound")) {
      auto v = b->value<double>();
      if (!b->is_number() || !v || !std::isfinite(*v) || *v <= 0)
        return rd.at(*b) + "run.time_bound must be a number of seconds above 0";
      st.timebound = *v;
    }
    if (auto s = t->get("solver")) {
      if (!s->is_string()) return rd.at(*s) + "run.solver must be the path of the solver, in quotes";
      // Taken from the plan's folder, unlike the path of --solver, which counts from the current
      // folder.
      st.solver = (base / *s->value<std::string>()).lexically_normal();
    }
    if (auto v = t->get("repeat"))
      if (std::string e = readrepeat(rd, *v, "run", st.repeat); !e.empty()) return e;
    if (auto v = t->get("instance_time_limit"))
      if (std::string e = readtimelimit(rd, *v, "run", timelimit); !e.empty()) return e;
    if (auto v = t->get("max_activities"))
      if (std::string e = readmaxactivities(rd, *v, "run", maxactivities); !e.empty()) return e;
    if (auto v = t->get("memory_limit"))
      if (std::string e = readmemorylimit(rd, *v, "run", st.memorylimit); !e.empty()) return e;
    if (auto v = t->get("schedules")) {
      if (!v->is_boolean()) return rd.at(*v) + "run.schedules must be true or false";
      st.schedules = *v->value<bool>();
    }
  }
  if (const toml::node* s = root.get("ssh")) {
    const toml::table* t = s->as_table();
    if (!t) return rd.at(*s) + "ssh must be a table ([ssh])";
    if (std::string e = unknownkeys(rd, *t, "ssh"); !e.empty()) return e;
    if (auto f = t->get("sshloginfile")) {
      if (!f->is_string()) return rd.at(*f) + "ssh.sshloginfile must be a path, in quotes";
      st.sshloginfile = (base / *f->value<std::string>()).lexically_normal();
    }
  }
  if (const toml::node* s = root.get("slurm")) {
    const toml::table* t = s->as_table();
    if (!t) return rd.at(*s) + "slurm must be a table ([slurm])";
    if (std::string e = unknownkeys(rd, *t, "slurm"); !e.empty()) return e;
    for (const char* key : {"partition", "time"})
      if (auto v = t->get(key)) {
        // A value that is not a string becomes an empty word, so it gets the same message as ""
        // does.
        std::string word = v->is_string() ? *v->value<std::string>() : "";
        if (word.empty() || word.find_first_of(" '\"\\") != std::string::npos || !unsafetext(word).empty())
          return rd.at(*v) + "slurm." + key + " must be a word in quotes, for example " +
                 (std::string(key) == "time" ? "\"02:00:00\"" : "\"batch\"");
        (std::string(key) == "time" ? st.time : st.partition) = word;
      }
    for (const char* key : {"cpus_per_task", "tasks", "throttle"})
      if (auto v = t->get(key)) {
        // A reference to the setting itself, so the number is stored before it is found to be 1 or
        // more; the message returned then makes the whole plan fail.
        int& into = std::string(key) == "tasks" ? st.tasks : std::string(key) == "throttle" ? st.throttle : st.cpuspertask;
        if (std::string e = wholenumber(rd, *v, std::string("slurm.") + key, into); !e.empty()) return e;
        if (into < 1) return rd.at(*v) + "slurm." + key + " must be 1 or more";
      }
    if (auto o = t->get("options")) {
      const toml::array* a = o->as_array();
      if (!a) return rd.at(*o) + "slurm.options must be a list of sbatch options, for example [\"--mem=4G\"]";
      for (const toml::node& v : *a) {
        // rfind with position 0 tests for a leading dash. An option and its value must share one
        // entry: "--mem=8G" passes, while the second of "-p", "batch" is refused.
        if (!v.is_string() || v.value<std::string>()->rfind("-", 0) != 0 || !unsafetext(*v.value<std::string>()).empty())
          return rd.at(v) + "slurm.options: each entry is one sbatch option in quotes, for example \"--mem=4G\"";
        st.sbatchoptions.push_back(*v.value<std::string>());
      }
    }
  }
  return "";
}

}  // namespace

// Lists the instance numbers found in a folder, ascending and without repeats. A folder that
// cannot be opened gives an empty list and no error, so the caller sees it as one without
// instances.
std::vector<int> instancenumbers(const fs::path& folder, bool sch) {
  std::vector<int> found;
  std::error_code ec;
  const std::string head = sch ? "psp" : "D", tail = sch ? ".sch" : ".gpr";
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    // The length test comes first: it drops "D.gpr", which has no digits, and keeps the
    // subtractions here and below from wrapping on short names.
    if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    // For "D12.gpr" this takes 7 - 1 - 4 = 2 characters from position 1, "12".
    std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    // At most seven digits, so stoi below cannot overflow an int.
    if (digits.size() > 7 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit((unsigned char)c); }))
      continue;
    int k = std::stoi(digits);
    // The solver opens D<k>.gpr with k printed plainly; the importer reads leading zeros.
    if (!sch && digits != std::to_string(k)) continue;
    // Follows links, so a link to an instance file counts while a folder named like one does not.
    std::error_code fe;
    if (fs::is_regular_file(e.path(), fe)) found.push_back(k);
  }
  // psp7.sch and psp07.sch both read as 7. unique removes neighbours alone, so the sort has to
  // come before it.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// Returns an empty string for text fit for messages, scripts and paths, or the first thing wrong
// with it as a phrase that callers put after the quoted text, as in "... holds a control
// character; rename it". Spaces, quotes and backslashes pass; callers that cannot take them check
// for them on their own.
std::string unsafetext(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    if (c < 0x20 || c == 0x7f) return "holds a control character";
    if (c < 0x80) {
      ++i;
      continue;
    }
    // One UTF-8 sequence: its length from the lead byte, continuation bytes 10xxxxxx, no
    // overlong form, no surrogate, nothing past U+10FFFF.
    std::size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 0;
    // A length of 0 marks a byte that cannot begin a sequence: a continuation byte, 0xc0 or 0xc1.
    // Bytes above 0xf4 come out of the choice above as 3, so they need their own test. The last
    // test stops a sequence cut off by the end of the text before its bytes are read.
    if (n == 0 || c > 0xf4 || i + n > text.size()) return "is not UTF-8";
    // The mask keeps the payload of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07 for
    // four. For the bytes c3 a9 this gives 3, and the loop makes it 3 << 6 | 0x29 = 0xe9.
    unsigned long code = c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char t = (unsigned char)text[i + k];
      if ((t & 0xc0) != 0x80) return "is not UTF-8";
      code = code << 6 | (t & 0x3f);
    }
    // No test for two bytes is needed, since the overlong forms there would begin with 0xc0 or
    // 0xc1, refused above.
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10ffff)) || (code >= 0xd800 && code <= 0xdfff))
      return "is not UTF-8";
    // The C1 controls: a terminal takes some of them for commands.
    if (code >= 0x80 && code <= 0x9f) return "holds a control character";
    i += n;
  }
  return "";
}

// Reads the file, then lays the flags over it, then fills in defaults, and checks the values that
// a flag may replace after that step. Returns an empty string on success; after a message, out may
// be half filled and must not be used. The solver comes last, because its identity belongs to the
// definition.
std::string readplan(const fs::path& file, const overrides& flags, const fs::path& tooldir, plan& out) {
  // Every path the engines are handed (the plan's own too: its name stands in the Slurm
  // job script) is checked before anything is read from it or written.
  if (std::string why = unsafetext(fs::absolute(file).string()); !why.empty())
    return "the plan's path \"" + shown(fs::absolute(file).string()) + "\" " + why + "; rename it";
  if (std::string why = unsafetext(tooldir.string()); !why.empty())
    return "the folder of maxnpv-sweep \"" + shown(tooldir.string()) + "\" " + why + "; install it elsewhere";
  reader rd;
  rd.file = file.string();
  bool ok = false;
  rd.text = slurp(file, ok);
  if (!ok) return rd.file + ": cannot read the plan";
  std::istringstream split(rd.text);
  for (std::string line; std::getline(split, line);) rd.lines.push_back(line);
  toml::table root;
  try {
    // Parses the text already read and does not open the file again, so the node positions match
    // rd.lines even if the plan is edited meanwhile.
    root = toml::parse(rd.text, rd.file);
  } catch (const toml::parse_error& e) {
    return rd.file + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
  }
  // Comes before the tables are read, so a misspelt [gird] is reported by name and not as a
  // missing [grid].
  if (std::string e = unknownkeys(rd, root, ""); !e.empty()) return e;
  out.file = file;
  out.text = rd.text;
  fs::path base = fs::absolute(file).parent_path();
  if (std::string e = readsets(rd, root, base, out.def, out.set); !e.empty()) return e;
  if (std::string e = readgrid(rd, root, out.def); !e.empty()) return e;
  // Zero means no limit from [run]. The two stay apart from the sets until the flags are read,
  // since a flag replaces both these and the sets' own values.
  double timelimit = 0;
  int maxactivities = 0;
  if (std::string e = readsettings(rd, root, base, out.set, timelimit, maxactivities); !e.empty()) return e;

  // A path from a flag counts from the current folder, one in the plan from the plan's folder.
  if (!flags.out.empty()) out.out = fs::absolute(flags.out).lexically_normal();
  else if (auto o = root.get_as<std::string>("out")) out.out = (base / o->get()).lexically_normal();
  else return rd.file + ": no results folder: give out = \"...\" in the plan, or --out";
  if (std::string why = unsafetext(out.out.string()); !why.empty())
    return "results folder \"" + shown(out.out.string()) + "\" " + why + "; give it another name";
  // Slurm reads a backslash in the path of a job's output as "expand nothing" and drops
  // it, so no engine gets a results folder with one: any engine may run it later.
  if (out.out.string().find('\\') != std::string::npos)
    return "results folder \"" + shown(out.out.string()) + "\" holds a backslash, which Slurm cannot keep in the path of "
           "a job's output; give it another name";
  if (!flags.engine.empty()) out.set.engine = flags.engine;
  // Comes after the flag is applied, so one test covers the word from either source.
  if (out.set.engine != "local" && out.set.engine != "ssh" && out.set.engine != "slurm")
    return "engine " + out.set.engine + " is not one of local, ssh, slurm";
  if (!flags.jobs.empty() && (!cli::toint(flags.jobs, out.set.jobs) || out.set.jobs < 1))
    return "--jobs " + flags.jobs + ": expected a number of jobs, 1 or more";
  if (!flags.timebound.empty() && (!cli::todouble(flags.timebound, out.set.timebound) || out.set.timebound <= 0))
    return "--time-bound " + flags.timebound + ": expected a number of seconds above 0";
  // A flag holds for every set, whatever a set gives.
  if (!flags.repeat.empty()) {
    if (!cli::toint(flags.repeat, out.set.repeat) || out.set.repeat < 1 || out.set.repeat > mostrepeats)
      return "--repeat " + flags.repeat + ": expected a number of searches per instance from 1 to " +
             std::to_string(mostrepeats);
    // Without this, a set's own repeat would still win over the flag.
    out.set.setrepeat.clear();
  }
  if (!flags.instancetimelimit.empty()) {
    if (!cli::todouble(flags.instancetimelimit, timelimit) || timelimit < leasttimelimit || timelimit > mosttimelimit)
      return "--instance-time-limit " + flags.instancetimelimit + ": expected CPU seconds per instance from 1e-9 to 1e9";
    // Puts the sets back to "not given", so that the loop below hands them the flag's value. With
    // 20 in [run] and 10 in one set, that set gets 10 and the others 20; with the flag at 5, all
    // get 5.
    for (setdef& s : out.def.sets) s.instancetimelimit = notgiven;
  }
  if (!flags.maxactivities.empty()) {
    if (!cli::toint(flags.maxactivities, maxactivities) || maxactivities < 1 || maxactivities > mostactivities)
      return "--max-activities " + flags.maxactivities +
             ": expected a number of activities per instance (both dummies included) from 1 to " +
             std::to_string(mostactivities);
    for (setdef& s : out.def.sets) s.maxactivities = nolimitgiven;
  }
  if (!flags.memorylimit.empty()) {
    // toint fills an int, so the flag goes through this one before it is stored in the wider
    // setting.
    int mib = 0;
    if (!cli::toint(flags.memorylimit, mib) || mib < 1)
      return "--memory-limit " + flags.memorylimit + ": expected a whole number of MiB, 1 or more";
    out.set.memorylimit = mib;
    out.set.setmemorylimit.clear();
  }
  if (!flags.schedules.empty()) out.set.schedules = flags.schedules == "on";
  // From here on a limit is either the number to apply or 0 for none, and the -1 marks are gone.
  // definitiontext and the code that uses the sets count on that.
  for (setdef& s : out.def.sets) {
    if (s.instancetimelimit == notgiven) s.instancetimelimit = timelimit;
    if (s.maxactivities == nolimitgiven) s.maxactivities = maxactivities;
  }
  if (!flags.sshloginfile.empty()) out.set.sshloginfile = fs::absolute(flags.sshloginfile).lexically_normal();
  if (!flags.solver.empty()) out.set.solver = fs::absolute(flags.solver).lexically_normal();
  // Plan and flag both refuse anything below 1, so a 0 here means that neither gave a number.
  if (out.set.engine == "local" && out.set.jobs == 0) out.set.jobs = cli::usablecpus();
  if (out.set.engine == "ssh") {
    std::error_code ec;
    // Looked at for the ssh engine alone, so a plan may keep an [ssh] table whose host list does
    // not exist while it runs on another engine.
    if (out.set.sshloginfile.empty())
      return "the ssh engine needs a host list: sshloginfile = \"...\" in [ssh], or --sshloginfile";
    if (std::string why = unsafetext(out.set.sshloginfile.string()); !why.empty())
      return "host list \"" + shown(out.set.sshloginfile.string()) + "\" " + why + "; rename it";
    if (!fs::is_regular_file(out.set.sshloginfile, ec))
      return "host list " + out.set.sshloginfile.string() + " does not exist";
  }

  // The solver: a plan or flag setting, else the one built beside this tool.
  if (out.set.solver.empty()) {
    // The first file found wins, the one in the folder above before the one beside the tool.
    // Whether it can be executed is tested further down, together with a solver that was named.
    for (const fs::path& p : {tooldir / ".." / "maxnpv", tooldir / "maxnpv"}) {
      std::error_code ec;
      if (fs::is_regular_file(p, ec)) {
        out.set.solver = fs::canonical(p, ec);
        break;
      }
    }
    if (out.set.solver.empty())
      return "no solver beside " + tooldir.string() + ": give its path with solver = \"...\" in [run], or --solver";
  }
  std::error_code ec;
  if (std::string why = unsafetext(out.set.solver.string()); !why.empty())
    return "solver \"" + shown(out.set.solver.string()) + "\" " + why + "; rename it";
  if (!fs::is_regular_file(out.set.solver, ec) || access(out.set.solver.c_str(), X_OK) != 0)
    return "solver " + out.set.solver.string() + " is not an executable file";
  out.set.solver = fs::canonical(out.set.solver, ec);
  // Tested again because resolving links may have led to a path that the first test did not see.
  if (std::string why = unsafetext(out.set.solver.string()); !why.empty())
    return "solver \"" + shown(out.set.solver.string()) + "\" " + why + "; rename it";
  out.def.solver = solverid(out.set.solver);
  return "";
}

// Writes the definition as TOML that readdefinition reads back, so the two must agree on keys and
// formats. The same definition gives the same text, since lists and sets keep their order and
// nothing such as a time goes in.
std::string definitiontext(const definition& def) {
  std::ostringstream t;
  t << "# What defines this results folder, as maxnpv-sweep resolved it from the plan. A plan\n"
       "# that resolves to anything else is refused here unless --force; engine, jobs and time\n"
       "# bound may change. Instances of imported sets lie in this folder.\n";
  t << "solver = " << tomlstring(def.solver) << "\n\n[grid]\n";
  auto ints = [&](const char* key, const std::vector<int>& v) {
    t << key << " = [";
    for (std::size_t i = 0; i < v.size(); ++i) t << (i ? ", " : "") << v[i];
    t << "]\n";
  };
  ints("pctneg", def.pctneg);
  ints("dlextra", def.dlextra);
  t << "rate = [";
  // Written as strings and not as numbers, so that a rate such as 0.010 comes back with its digits
  // and leads to the same cell folder.
  for (std::size_t i = 0; i < def.rates.size(); ++i) t << (i ? ", " : "") << tomlstring(def.rates[i]);
  t << "]\n";
  for (const setdef& s : def.sets) {
    t << "\n[[set]]\nname = " << tomlstring(s.name) << "\nfolder = " << tomlstring(s.folder.string())
      << "\nformat = " << (s.sch ? "\"sch\"" : "\"gpr\"") << "\ninstances = " << tomlstring(s.instances.string())
      << "\nfirst = " << s.first << "\nlast = " << s.last << "\npart = " << s.part << "\n";
    // Only when given: folders made before the limit existed read the same.
    if (s.instancetimelimit > 0) t << "instance_time_limit = " << numbertext(s.instancetimelimit) << "\n";
    // It decides which instances the solver reads: given, it defines the folder too.
    if (s.maxactivities > 0) t << "max_activities = " << s.maxactivities << "\n";
  }
  return t.str();
}

// Appends to the lists of out, so it must be handed an empty definition. Missing or mistyped
// values turn into 0 or an empty string and are not reported one by one; the check at the end is
// for whole lists that are empty.
std::string readdefinition(const fs::path& results, definition& out) {
  fs::path file = results / layout::definitionfile;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    return results.string() + " is not a results folder of maxnpv-sweep (it holds no " + layout::definitionfile + ")";
  try {
    toml::table root = toml::parse_file(file.string());
    out.solver = root["solver"].value_or(std::string());
    for (const char* key : {"pctneg", "dlextra"})
      if (const toml::array* a = root["grid"][key].as_array())
        for (const toml::node& n : *a) (std::string(key) == "pctneg" ? out.pctneg : out.dlextra).push_back(n.value_or(0));
    if (const toml::array* a = root["grid"]["rate"].as_array())
      for (const toml::node& n : *a) out.rates.push_back(n.value_or(std::string()));
    if (const toml::array* a = root["set"].as_array())
      for (const toml::node& n : *a) {
        const toml::table& t = *n.as_table();
        setdef s;
        s.name = t["name"].value_or(std::string());
        s.folder = t["folder"].value_or(std::string());
        s.sch = t["format"].value_or(std::string()) == "sch";
        s.instances = t["instances"].value_or(std::string());
        s.first = t["first"].value_or(0);
        s.last = t["last"].value_or(0);
        s.part = t["part"].value_or(0);
        // The writer leaves both limits out when there is none, so a missing key has to read as 0.
        s.instancetimelimit = t["instance_time_limit"].value_or(0.0);
        s.maxactivities = t["max_activities"].value_or(0);
        out.sets.push_back(s);
      }
  } catch (const toml::parse_error& e) {
    return file.string() + ": " + std::string(e.description());
  }
  if (out.sets.empty() || out.pctneg.empty() || out.dlextra.empty() || out.rates.empty())
    return file.string() + " does not define a sweep";
  return "";
}

// Whether the file could be read is not passed on: the caller gets a map and no message.
std::map<std::string, std::string> readflat(const fs::path& file) {
  bool ok = false;
  return flattext(slurp(file, ok));
}

// Turns the top level of a TOML text into plain strings by key. A string comes without its quotes,
// a list as its strings with a line break after each, so ["x", "y"] becomes "x\ny\n", and a number
// as it prints.
std::map<std::string, std::string> flattext(const std::string& text) {
  std::map<std::string, std::string> values;
  try {
    // Parsing ends before the first value is stored, so a text with a syntax error gives an empty
    // map and not the part before the error.
    toml::table root = toml::parse(text);
    for (const auto& [key, node] : root) {
      std::string text;
      // Strings are handled apart because printing the node, as the last branch does, would put
      // them in quotes.
      if (auto s = node.value_exact<std::string>()) text = *s;
      else if (const toml::array* a = node.as_array()) {
        for (const toml::node& item : *a) text += item.value_or(std::string()) + "\n";
      } else {
        std::ostringstream shown;
        node.visit([&](const auto& v) { shown << v; });
        text = shown.str();
      }
      values[std::string(key.str())] = text;
    }
  } catch (const toml::parse_error&) {
  }
  return values;
}

// Undoes the choice made in readsets: an absolute path is used as it stands, a relative one is
// looked up inside the results folder, so imported instances are still found after that folder is
// moved.
fs::path instancesof(const setdef& s, const fs::path& results) {
  return s.instances.is_absolute() ? s.instances : results / s.instances;
}

// Lists the runs of the whole grid in a fixed order: by set, pctneg, dlextra, rate and then part.
// The folders in it are relative to the results folder, and the set is stored as its index in
// def.sets, so a run makes sense only beside the definition it came from.
std::vector<run> runs(const definition& def) {
  std::vector<run> all;
  for (std::size_t i = 0; i < def.sets.size(); ++i) {
    const setdef& s = def.sets[i];
    for (int pctneg : def.pctneg)
      for (int dlextra : def.dlextra)
        for (const std::string& rate : def.rates) {
          fs::path cell = fs::path(layout::cellsdir) / s.name / layout::cellname(pctneg, dlextra, rate);
          // Without parts the step is the whole range, so the loop below runs once. The widening
          // to long long comes before the subtraction and the + 1, which could overflow an int for
          // a range from 0 to the largest int.
          long long step = s.part > 0 ? s.part : (long long)s.last - s.first + 1;
          for (long long first = s.first; first <= s.last; first += step) {
            // The last part takes what is left: 1..270 in parts of 100 gives 1-100, 101-200 and
            // 201-270.
            int last = int(std::min<long long>(first + step - 1, s.last));
            // A set with part given gets a part folder even when a single part covers its range,
            // so the path depends on the setting and not on the count.
            run r{s.part > 0 ? cell / layout::partname(int(first), last) : cell, int(i), pctneg, dlextra, rate, int(first), last};
            all.push_back(r);
          }
        }
  }
  return all;
}

// Writes a setting and its exceptions on one line, such as "5,j30=10" for 5 everywhere but 10 in
// j30. Sets whose value equals the general one are left out, and the map keeps the names sorted,
// so equal settings give equal text. pervalue reads it back.
std::string settingtext(const std::string& all, const std::map<std::string, std::string>& perset) {
  std::string text = all;
  for (const auto& [set, value] : perset)
    if (value != all) text += "," + set + "=" + value;
  return text;
}

// Finds the value that holds for one set in a text from settingtext: from "5,j30=10" it takes 10
// for j30 and 5 for j60. On false, value may already have been changed.
bool pervalue(const std::string& text, const std::string& set, std::string& value) {
  std::stringstream items(text);
  std::string item;
  // The general value must come first and stand without a name; a text that begins with "j30=10"
  // is refused.
  if (!std::getline(items, value, ',') || value.empty() || value.find('=') != std::string::npos) return false;
  while (std::getline(items, item, ',')) {
    std::size_t eq = item.find('=');
    // Refuses an item without a name, without '=' or without a value. The loop goes on after a
    // match, so a malformed item later in the text still makes the result false.
    if (eq == 0 || eq == std::string::npos || eq + 1 == item.size()) return false;
    if (item.compare(0, eq, set) == 0 && eq == set.size()) value = item.substr(eq + 1);
  }
  return true;
}

// Shares the runs among the tasks by their number of instances: largest first, each to the task
// with the least so far. Sizes 90, 90, 90, 30 on two tasks give loads of 180 and 120. The result
// holds a task for each index of left, while order receives those indices from largest to
// smallest.
std::vector<int> deal(const std::vector<run>& left, int tasks, std::vector<std::size_t>& order) {
  order.resize(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) order[i] = i;
  auto count = [&](std::size_t i) { return (long long)left[i].last - left[i].first + 1; };
  // Stable, so runs of equal size keep the order of left and the same input is dealt the same way
  // again.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return count(a) > count(b); });
  std::vector<int> taskof(left.size(), 0);
  // At least one task, even for 0 or less: with an empty load, min_element would return the end
  // and the index below would lie outside the vector.
  std::vector<long long> load(std::size_t(std::max(1, tasks)), 0);
  for (std::size_t i : order) {
    // On a tie min_element returns the first, so the task with the lowest number gets the run.
    std::size_t least = std::size_t(std::min_element(load.begin(), load.end()) - load.begin());
    taskof[i] = int(least);
    load[least] += count(i);
  }
  return taskof;
}

}  // namespace sweep
