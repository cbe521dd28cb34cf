// Parameter checks and the .gpr text of a generated instance.
#include "gen/gen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace gen {
namespace {

// Half the deadlines that maxnpv-verify answers (its starts are ints), leaving the other half
// for the deadline's extra units; the solver's starts are 64-bit.
const long long mostlonglarge = 500000000;

std::string show(range r) { return std::to_string(r.lo) + ".." + std::to_string(r.hi); }

std::string inrange(const char* name, range r, int lo, int hi) {
  if (r.lo > r.hi) return std::string(name) + " " + show(r) + ": the lower end is above the upper end";
  if (r.lo < lo || r.hi > hi)
    return std::string(name) + " " + show(r) + ": values must lie in " + std::to_string(lo) + ".." + std::to_string(hi);
  return "";
}

std::string share(const char* name, double v) {
  if (!(v >= 0.0 && v <= 1.0)) return std::string(name) + ": a share must lie in 0..1";
  return "";
}

}  // namespace

std::string check(const params& p) {
  std::string why;
  if (!(why = inrange("--acts", p.acts, 1, 32766)).empty())
    return why + " (non-dummy activities; with the two dummies an instance has 3..32768)";
  if (!(why = inrange("--dur", p.dur, 0, 10000)).empty()) return why;
  if (!(why = inrange("--lag", p.lag, -10000, 10000)).empty()) return why;
  if (!(why = inrange("--slack", p.slack, 0, 10000)).empty()) return why;
  if (p.res < 0 || p.res > 100) return "--res " + std::to_string(p.res) + ": the number of resource types must lie in 0..100";
  if (!(why = inrange("--avail", p.avail, 0, 1000000)).empty()) return why;
  if (!(why = inrange("--req", p.req, 0, 1000000)).empty()) return why;
  if (!(why = share("--max-share", p.maxshare)).empty()) return why;
  if (!(why = share("--max-as-min", p.maxasmin)).empty()) return why;
  if (p.comps.hi > 0) {
    if (!(why = inrange("--comps", p.comps, 1, 16383)).empty()) return why;
    if (!(why = share("--comp-share", p.compshare)).empty()) return why;
    if (!(why = share("--inside", p.inside)).empty()) return why;
    if (!(why = share("--back", p.back)).empty()) return why;
    if (!(p.arcs >= 1.0 && p.arcs <= 100.0)) return "--arcs: the distinct arcs per activity must lie in 1..100";
    if (p.faults & (fault_unreached | fault_deadend | fault_loosemax))
      return "--comps: the faults unreached, deadend and loosemax are not made in the component shape";
  } else if (p.os != -1.0) {
    if (!(p.os >= 0.0 && p.os <= 1.0)) return "--os: the order strength must lie in 0..1";
  } else {
    if (!(p.succ >= 0.0 && std::isfinite(p.succ))) return "--succ: the average number of successors must be 0 or more";
    // n activities in a precedence order hold at most n(n-1)/2 pairs; the smaller
    // instances of a range are capped, but the largest must hold the average.
    double most = (p.acts.hi - 1) / 2.0;
    if (p.succ > most + 1e-9) {
      std::ostringstream msg;
      msg << "--succ " << p.succ << ": an instance of " << p.acts.hi << " non-dummy activities has at most " << most
          << " successors per activity on average; lower --succ or raise --acts";
      return msg.str();
    }
  }
  int weights = 0;
  for (int w : p.kinds) {
    if (w < 0) return "--kinds: weights must be 0 or more";
    weights += w;
  }
  if (weights == 0) return "--kinds: at least one relation kind needs a positive weight";
  // The solver marks unreached latest starts with 99999 up to 1000 activities; keep every
  // schedule well below it. Above that its marker lies beyond every deadline, and the
  // project and its deadline need only stay within what the verifier answers (10^9).
  long long step = std::max(p.lag.hi, 0) + (long long)p.dur.hi;
  long long longest = (long long)p.acts.hi * step + p.slack.hi + 3LL * p.dur.hi + std::abs(p.lag.lo) + 10;
  if (p.acts.hi <= 998 && longest > 50000)
    return "--acts, --dur, --lag and --slack together allow projects of " + std::to_string(longest) +
           " time units; keep them below 50000 (the solver's markers start at 99999)";
  if (longest > mostlonglarge)
    return "--acts, --dur, --lag and --slack together allow projects of " + std::to_string(longest) +
           " time units; keep them below " + std::to_string(mostlonglarge) +
           " (maxnpv-verify answers deadlines up to 1000000000)";
  return "";
}

std::string gprtext(const instance& inst, const params& p) {
  int total = int(inst.acts.size());
  // badsucc damages the first entry of the longest record.
  int damaged = -1;
  if (p.faults & fault_badsucc) {
    std::size_t most = 0;
    for (int i = 0; i < total; ++i)
      if (inst.acts[i].entries.size() > most) most = inst.acts[i].entries.size(), damaged = i;
  }
  int cut = (p.faults & fault_truncated) ? std::max(1, total / 2) : -1;

  std::ostringstream out;
  out << total << ' ' << inst.avail.size() << '\n';
  if (!inst.avail.empty()) {
    for (std::size_t q = 0; q < inst.avail.size(); ++q) out << (q ? " " : "") << inst.avail[q];
    out << '\n';
  }
  for (int i = 0; i < total; ++i) {
    const activity& act = inst.acts[i];
    out << act.dur;
    if (i == cut) {
      out << '\n';  // the record breaks off after its duration
      break;
    }
    for (int r : act.req) out << ' ' << r;
    out << ' ' << act.entries.size();
    for (std::size_t e = 0; e < act.entries.size(); ++e) {
      const entry& en = act.entries[e];
      int number = (i == damaged && e == 0) ? total + 1 : en.succ + 1;
      out << "  " << number << ' ' << en.type << ' ' << en.kind << ' ' << en.value;
    }
    out << '\n';
  }
  return out.str();
}

}  // namespace gen
