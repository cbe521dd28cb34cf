// The files beside a run's output.txt that the solver's flags and the sweep add, and a
// set's manifest: each read by name, each optional.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <toml++/toml.h>

#include "collect/collect.h"
#include "common/sha256.h"

namespace collect {
namespace {

// A TOML value as text: strings as they are, other scalars as TOML writes them, arrays
// as their items joined by commas.
std::string astext(const toml::node& node) {
  // Tried first because streaming a TOML string would print it with its quotes. Only an exact
  // string node matches, so a number falls through to the cases below.
  if (auto s = node.value_exact<std::string>()) return *s;
  // Items go through this same function, so nested arrays flatten into one list: [1, [2, 3]]
  // becomes "1,2,3".
  if (const toml::array* a = node.as_array()) {
    std::string joined;
    for (const toml::node& item : *a) {
      if (!joined.empty()) joined += ',';
      joined += astext(item);
    }
    return joined;
  }
  // A number as it was most likely written: the shortest text that reads back the same.
  if (auto d = node.value_exact<double>()) {
    char text[64];
    // to_chars writes no terminating null, so the string is built from the two pointers.
    auto end = std::to_chars(text, text + sizeof text, *d).ptr;
    std::string shortest(text, end);
    // TOML writes a whole float with its point ("2.0"); keep it, so it reads as a float still.
    if (shortest.find_first_not_of("-0123456789") == std::string::npos) shortest += ".0";
    return shortest;
  }
  std::ostringstream shown;
  node.visit([&](const auto& v) {
    if constexpr (toml::is_table<decltype(v)>) shown << "";
    else shown << v;
  });
  return shown.str();
}

// The scalar keys of a TOML text, nested tables flattened as a_b; "" or why not TOML.
std::string flatkeys(const std::string& text, const std::string& name, bool arrays, std::map<std::string, std::string>& out,
                     std::vector<std::string>& unsafe) {
  // Parsing comes before anything is stored, so a text that fails to parse leaves out and unsafe
  // as they were. The work list below points into root, which must therefore live until the loop
  // ends.
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return name + " cannot be read as TOML: " + std::string(e.description());
  }
  std::vector<std::pair<std::string, const toml::table*>> todo{{"", &root}};
  while (!todo.empty()) {
    // Taken as a copy, since pop_back destroys the element and a later push_back may move the
    // list.
    auto [prefix, table] = todo.back();
    todo.pop_back();
    for (const auto& [key, node] : *table) {
      // The key commit inside [solver] becomes "solver_commit". The root's own scalars are stored
      // before any nested table is popped, so where both give the same flattened name the nested
      // value replaces the root's.
      std::string k = prefix + std::string(key.str());
      if (const toml::table* t = node.as_table()) {
        todo.push_back({k + "_", t});
        continue;
      }
      if (node.is_array() && !arrays) continue;
      std::string value = astext(node);
      // A refused value leaves its key in unsafe and nothing in out, and the reading goes on with
      // the next key.
      if (!unsafetext(value).empty()) {
        unsafe.push_back(k);
        continue;
      }
      out[k] = value;
    }
  }
  return "";
}

}  // namespace

std::string sha256hex(const std::string& text) { return sha256::oftext(text); }

// Splits the text in one pass, character by character, and returns "" or the reason it stopped. On
// failure header and rows may hold what was read so far, so callers must look at the result first.
std::string readcsv(const std::string& text, std::vector<std::string>& header, std::vector<std::vector<std::string>>& rows) {
  header.clear();
  rows.clear();
  std::vector<std::string> fields;
  std::string field;
  // quoted is true between an opening and a closing quote, fresh while the current field has no
  // character yet (where a quote may open it), and any once the header has been taken.
  bool quoted = false, fresh = true, any = false;
  long long line = 1;
  auto endrecord = [&] {
    fields.push_back(field);
    field.clear();
    if (header.empty() && rows.empty() && fields.size() >= 1 && !any) {
      header = fields;
      // The first record becomes the header whatever it holds. After it, a record of one empty
      // field counts as a blank line and is dropped.
      any = true;
    } else if (!(fields.size() == 1 && fields[0].empty())) {
      rows.push_back(fields);
    }
    fields.clear();
    fresh = true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote stands for one, and the extra step skips its second half: "a""b" in
        // quotes reads as a"b.
        if (i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
        else {
          quoted = false;
          if (i + 1 < text.size() && !std::strchr(",\r\n", text[i + 1]))
            return "line " + std::to_string(line) + ": text after a closing quote";
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      if (!fresh) return "line " + std::to_string(line) + ": a quote inside a field";
      quoted = true;
      fresh = false;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
      fresh = true;
    } else if (c == '\n' || c == '\r') {
      // CR LF is taken as one line end. Otherwise the LF would end a second, blank record and the
      // line numbers in messages would run ahead.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endrecord();
      ++line;
    } else {
      field += c;
      fresh = false;
    }
  }
  if (quoted) return "line " + std::to_string(line) + ": a quote left open";
  // A last line without a line end still counts. After a final line end both are empty and no
  // record is added.
  if (!field.empty() || !fields.empty()) endrecord();
  if (header.empty()) return "no header line";
  // Every row is as wide as the header once this passes. The readers below index rows by header
  // position without a bounds check and depend on it.
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (rows[r].size() != header.size())
      return "a row of " + std::to_string(rows[r].size()) + " fields under a header of " + std::to_string(header.size());
  return "";
}

// Returns the reason a text is refused, or "" for none. The cast to unsigned char keeps UTF-8
// bytes above 0x7f from comparing as negative numbers below 0x20. "-5..10" and "-1e5" pass, "-x"
// does not.
std::string unsafetext(const std::string& text) {
  for (char ch : text)
    if ((unsigned char)ch < 0x20 || ch == 0x7f) return "a control character";
  // Must come before the strchr below, which would find its own terminating null for an empty text
  // and report a match.
  if (text.empty()) return "";
  if (std::strchr("=+@", text[0])) return std::string("it begins with '") + text[0] + "' (a spreadsheet would read it as a formula)";
  // A number or a range of numbers ("-5..10", as maxnpv-gen's manifest writes one) holds no
  // name a formula could call; anything else after a '-' might.
  if (text[0] == '-' && text.find_first_not_of("0123456789.+-eE") != std::string::npos)
    return "it begins with '-' (a spreadsheet would read it as a formula)";
  return "";
}

const char* digestname(digest d) {
  switch (d) {
    case digest::unknown: return "";
    case digest::same: return "same";
    case digest::changed: return "changed";
    case digest::missing: return "missing";
    case digest::added: return "added";
  }
  return "";
}

// Differs from readmanifest in the flag: arrays are left out here and joined by commas there.
std::string readprovenance(const std::string& text, std::map<std::string, std::string>& out, std::vector<std::string>& unsafe) {
  return flatkeys(text, "provenance.toml", false, out, unsafe);
}

std::string readmanifest(const std::string& text, std::map<std::string, std::string>& out, std::vector<std::string>& unsafe) {
  return flatkeys(text, "manifest.toml", true, out, unsafe);
}

std::string readdigests(const std::string& text, std::map<std::string, std::string>& out) {
  return sha256::readsums(text, out);
}

// Checks every row against the records of output.txt before it stores anything, so a failure
// leaves the run unchanged. The columns repeats and cpu_ns_median may be missing.
std::string readinstancescsv(const std::string& text, run& r) {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string why = readcsv(text, header, rows);
  if (!why.empty()) return why;
  auto column = [&](const char* name) {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return int(i);
    return -1;
  };
  int inst = column("instance"), passes = column("passes"), ns = column("cpu_ns"), reps = column("repeats"),
      median = column("cpu_ns_median");
  if (inst < 0 || passes < 0 || ns < 0) return "it has no columns instance, passes and cpu_ns";
  auto whole = [](const std::string& s, long long& v) {
    // Eighteen digits fit a long long whatever they are, so atoll cannot overflow. A sign, a point
    // or a space is refused.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::atoll(s.c_str());
    return true;
  };
  std::map<int, record*> byinstance;
  // Pointers into r.out.records, which must not grow or shrink while they are in use.
  for (record& rec : r.out.records) byinstance[rec.instance] = &rec;
  std::set<int> seen;
  struct times {
    record* rec;
    std::string first, count, median;
  };
  std::vector<times> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& f = rows[i];
    std::string where = "row " + std::to_string(i + 2) + ": ";
    // Without the optional columns an instance counts as searched once, and its median is its one
    // cpu_ns.
    long long k = 0, n = 0, times = 1, mid = 0;
    if (!whole(f[inst], k) || k > 2147483647) return where + "the instance " + f[inst] + " is not a number";
    if (!whole(f[ns], n)) return where + "the cpu_ns " + f[ns] + " is not a whole number of nanoseconds";
    if (reps >= 0 && (!whole(f[reps], times) || times < 1)) return where + "the repeats " + f[reps] + " is not 1 or more";
    if (median >= 0 && !whole(f[median], mid)) return where + "the cpu_ns_median " + f[median] + " is not a whole number";
    if (median < 0) mid = n;
    auto it = byinstance.find(int(k));
    if (it == byinstance.end() || it->second->st != status::optimal)
      return where + "instance " + f[inst] + " has no solved record in output.txt";
    if (!seen.insert(int(k)).second) return where + "instance " + f[inst] + " a second time";
    record& rec = *it->second;
    // Compared as text, so "07" and "7" would count as different.
    if (f[passes] != rec.passes) return where + "instance " + f[inst] + " made " + f[passes] + " passes, output.txt says " + rec.passes;
    // output.txt prints the median (the one search) to four decimals, from a float.
    double printed = std::strtod(rec.seconds.c_str(), nullptr), fine = double(mid) / 1e9;
    // The allowed gap is 0.0001 s for the printed decimals plus a millionth of the time for the
    // float. A median of 1234567 ns is 0.001234567 s; against a printed 0.0012 it is off by about
    // 0.000035 and passes.
    if (std::fabs(printed - fine) > 1e-4 + 1e-6 * fine)
      return where + "instance " + f[inst] + " took " + std::to_string(mid) + " ns, output.txt says " + rec.seconds + " s";
    // The repeats and the median are written anew from their numbers, which drops leading zeros.
    // readtimescsv compares the repeats as text and needs that.
    found.push_back({&rec, f[ns], std::to_string(times), std::to_string(mid)});
  }
  // The other direction of the check: each solved record must have had its row.
  for (const record& rec : r.out.records)
    if (rec.st == status::optimal && !seen.count(rec.instance))
      return "instance " + std::to_string(rec.instance) + " is solved in output.txt but has no row";
  for (const times& t : found) t.rec->cpuns = t.first, t.rec->repeats = t.count, t.rec->cpunsmedian = t.median;
  r.finetimes = true;
  return "";
}

// Reads every single search time. Where readinstancescsv has already filled in the repeats, the
// number of searches must match them, so that one has to run first for the comparison to happen;
// an empty repeats skips it.
std::string readtimescsv(const std::string& text, run& r) {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string why = readcsv(text, header, rows);
  if (!why.empty()) return why;
  int inst = -1, rep = -1, ns = -1;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "instance") inst = int(i);
    if (header[i] == "repeat") rep = int(i);
    if (header[i] == "cpu_ns") ns = int(i);
  }
  if (inst < 0 || rep < 0 || ns < 0) return "it has no columns instance, repeat and cpu_ns";
  std::map<int, std::vector<long long>> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& f = rows[i];
    std::string where = "row " + std::to_string(i + 2) + ": ";
    for (int c : {inst, rep, ns})
      if (f[c].empty() || f[c].size() > 18 || f[c].find_first_not_of("0123456789") != std::string::npos)
        return where + header[c] + " " + f[c] + " is not a whole number";
    long long k = std::atoll(f[inst].c_str()), at = std::atoll(f[rep].c_str());
    if (k > 2147483647) return where + "the instance " + f[inst] + " is not a number";
    std::vector<long long>& times = found[int(k)];
    // The solver writes an instance's searches in order, 1 to K.
    if (at != (long long)times.size() + 1)
      return where + "instance " + f[inst] + " has search " + f[rep] + " out of order";
    times.push_back(std::atoll(f[ns].c_str()));
  }
  // All instances are checked here before the loop below hands over the times, so a failure
  // changes no record.
  for (auto& [k, times] : found) {
    record* rec = nullptr;
    for (record& x : r.out.records)
      if (x.instance == k) rec = &x;
    if (!rec || rec->st != status::optimal)
      return "instance " + std::to_string(k) + " has no solved record in output.txt";
    if (!rec->repeats.empty() && rec->repeats != std::to_string(times.size()))
      return "instance " + std::to_string(k) + " has " + std::to_string(times.size()) +
             " searches, instances.csv says " + rec->repeats;
  }
  for (record& rec : r.out.records) {
    auto it = found.find(rec.instance);
    if (it != found.end()) rec.repeatns = std::move(it->second);
  }
  return "";
}

}  // namespace collect
