// The manifest of a generated set: how to make it again, and what its parameters were.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "gen/gen.h"

namespace gen {

namespace {

std::string quoted(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\')
      s += '\\', s += char(c);
    else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      s += esc;
    } else
      s += char(c);
  }
  return s + "\"";
}

std::string shown(range r) { return quoted(std::to_string(r.lo) + ".." + std::to_string(r.hi)); }

std::string number(double v) {
  char text[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  std::string s = text;
  // A TOML float needs a point or an exponent: 2 would read back as an integer.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string manifesttext(const params& p, int first, int last, const std::string& command, const std::string& version) {
  std::ostringstream t;
  t << "# Made by maxnpv-gen: the set D" << first << ".gpr .. D" << last
    << ".gpr of this folder, and how to make it again.\n";
  t << "command = " << quoted(command) << "\nversion = " << quoted(version) << "\n";
  t << "first = " << first << "\nlast = " << last << "\nacts = " << shown(p.acts) << "\n";
  // The parameters of the mode that made the set, and no others: a reader takes every
  // key as one the set was made with.
  if (p.comps.hi > 0)
    t << "comps = " << shown(p.comps) << "\ncomp_share = " << number(p.compshare) << "\narcs = " << number(p.arcs)
      << "\ninside = " << number(p.inside) << "\nback = " << number(p.back) << "\n";
  else if (p.os != -1.0)
    t << "os = " << number(p.os) << "\n";
  else
    t << "succ = " << number(p.succ) << "\n";
  if (p.comps.hi <= 0) t << "max_share = " << number(p.maxshare) << "\n";
  t << "max_as_min = " << number(p.maxasmin) << "\n";
  t << "kinds = "
    << quoted(std::to_string(p.kinds[0]) + "," + std::to_string(p.kinds[1]) + "," + std::to_string(p.kinds[2]) + "," +
              std::to_string(p.kinds[3]))
    << "\n";
  t << "dur = " << shown(p.dur) << "\nlag = " << shown(p.lag) << "\nslack = " << shown(p.slack) << "\nres = " << p.res
    << "\navail = " << shown(p.avail) << "\nreq = " << shown(p.req) << "\n";
  // The seed is unsigned 64-bit; TOML integers stop at 2^63 - 1.
  if (p.seed <= 9223372036854775807ULL)
    t << "seed = " << p.seed << "\n";
  else
    t << "seed = " << quoted(std::to_string(p.seed)) << "\n";
  std::string faults;
  const std::pair<unsigned, const char*> names[] = {{fault_cycle, "cycle"},     {fault_unreached, "unreached"},
                                                    {fault_deadend, "deadend"}, {fault_loosemax, "loosemax"},
                                                    {fault_badsucc, "badsucc"}, {fault_truncated, "truncated"}};
  for (const auto& [bit, name] : names) {
    if (!(p.faults & bit)) continue;
    if (!faults.empty()) faults += ',';
    faults += name;
  }
  t << "faults = " << quoted(faults) << "\n";
  return t.str();
}

}  // namespace gen
