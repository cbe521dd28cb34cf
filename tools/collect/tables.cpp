// results.csv, summary.csv, and the summary table as Markdown and as LaTeX (booktabs).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "collect/collect.h"

namespace collect {
namespace {

// The names a table layout may use. checkshape validates against this list, and makegrid reports
// the pooled factors in its order.
const char* factors[] = {"set", "pctneg", "dlextra", "rate"};

// One CSV record, each field quoted by csvfield where it needs it.
std::string join(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += csvfield(fields[i]);
  }
  return line + "\r\n";  // RFC 4180 ends its lines with CR LF
}

// At whatever length it takes: a mean near the largest double has 309 digits.
std::string fixed(double v, int decimals) {
  // The first call only measures. The second writes its terminating null onto the one std::string
  // already keeps after its last character, hence size() + 1. A formatting error gives "".
  int length = std::snprintf(nullptr, 0, "%.*f", decimals, v);
  std::string text(length > 0 ? std::size_t(length) : 0, '\0');
  if (length > 0) std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, v);
  return text;
}

// A number as %g would print it, with every digit it needs to read back the same.
std::string shortest(double v) {
  char text[64];
  // Tries one digit more each time until the text reads back as v: 0.5 stops at the first.
  // Seventeen digits are enough for any finite double; a NaN never equals itself and simply leaves
  // the loop at the end.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

// A number in fixed point, to six decimals at most, without trailing zeros.
std::string decimal(double v) {
  // Six decimals guarantee a point in a finite number, and the stripping stops there, so zeros of
  // the whole part survive: 10 goes from "10.000000" over "10." to "10".
  std::string text = fixed(v, 6);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// The search times of a group's solved records in seconds, and where they come from.
struct timestats {
  // n counts the solved records, fine those of them with a time in nanoseconds, below those under
  // the resolution of output.txt.
  int n = 0, fine = 0, below = 0;
  double mean = 0, sd = 0, median = 0;
  bool coarse = false;
  // n == 0 is asked first, since fine == n would hold there too.
  std::string source() const { return n == 0 ? "" : fine == n ? "instances.csv" : fine == 0 ? "output.txt" : "mixed"; }
};

// Records that are not solved are passed over, so a group without a solved one returns all zeros
// and n == 0. Callers test n before they print a time.
timestats timesof(const std::vector<const record*>& records) {
  timestats t;
  std::vector<double> all;
  for (const record* rec : records) {
    if (rec->st != status::optimal) continue;
    bool fine = false;
    double s = searchseconds(*rec, fine);
    all.push_back(s);
    t.fine += fine;
    t.below += s < resolution;
  }
  t.n = int(all.size());
  if (t.n == 0) return t;
  double sum = 0;
  for (double s : all) sum += s;
  t.mean = sum / t.n;
  double squares = 0;
  for (double s : all) squares += (s - t.mean) * (s - t.mean);
  // The sample deviation, over n - 1: times of 1, 2 and 3 s have squares summing to 2, which gives
  // 1 s. A single time has no spread and gets 0 instead of a division by zero.
  t.sd = t.n > 1 ? std::sqrt(squares / (t.n - 1)) : 0.0;
  std::sort(all.begin(), all.end());
  // An even count takes the mean of the two middle values, with four times those at 1 and 2.
  t.median = t.n % 2 ? all[t.n / 2] : (all[t.n / 2 - 1] + all[t.n / 2]) / 2;
  t.coarse = coarsetimes(records);
  return t;
}

// What a group of runs adds up to. The CPU figures of a single run are those of its own
// statistics line; over several runs (or a run stopped before it), they are the solver's
// formula over all their records.
struct groupstats {
  int instances = 0, solved = 0, degenerate = 0;
  int count[nstatus] = {};
  // Turns false when one run of the group kept no stderr. summary.csv then leaves the count of
  // degenerate instances empty instead of giving a partial one.
  bool degenerateknown = true;
  // Already in the form they are printed; "" where the group has no such figure.
  std::string cpumean, cpustdev, passesmean, passesmax, npvmean, peakmemory;
  timestats times;
  // Indexed like verdictwords, so the array must stay at least nverdicts long.
  int verdicts[16] = {};
  // Over every timed instance, the censored at their limit (k times it for PAR-k).
  int timed = 0, censored = 0, unlimited = 0;  // unlimited: censored with no limit known
  int refused = 0;                             // not found, too many activities, invalid
  double limit = 0;                            // the runs' limit where they share one, else 0
  bool par = false, sgm = false;
  double parmean = 0, sgmmean = 0;             // seconds
  int cvs = 0;                                 // instances with a spread of their repeats
  double cvmedian = 0;
  interval ci;                                 // of the solved times, when asked for
};

// The verdict words, in the order of summary.csv's counts.
const char* verdictwords[] = {"proved", "agree", "gap", "differ", "refuted", "not compared", "not checked"};
// Must equal the number of words above. The words are matched letter for letter against each
// verdict's word, and summary.csv makes its headings from them.
const int nverdicts = 7;

// Both the printed tables and summary.csv take their figures from here, so they agree. Each run is
// walked twice: first for the timed figures (PAR, SGM, spread of repeats), then for the counts,
// passes, npv and verdicts, which need a record's index.
groupstats summarize(const std::vector<const run*>& runs, const shape& s, bool intervals) {
  groupstats g;
  std::vector<const record*> all;
  double passes = 0, npv = 0, parsum = 0, logsum = 0;
  // A memory of -1 means no run has recorded a peak yet.
  long long most = 0, memory = -1;
  std::set<double> limits;
  std::vector<double> cvs, solvedtimes;
  for (const run* r : runs) {
    double limit = censorlimit(*r);
    limits.insert(limit);
    for (const record& rec : r->out.records) {
      if (!timed(rec.st)) {
        // Untimed records stay out of PAR and SGM. Infeasible ones have a count of their own and
        // are not added to the refused.
        g.refused += rec.st != status::infeasible;
        continue;
      }
      ++g.timed;
      bool fine = false;
      double t = rec.st == status::optimal ? searchseconds(rec, fine) : limit;
      if (rec.st == status::optimal) {
        solvedtimes.push_back(t);
        // A negative result means the record has no spread to report, and it does not enter the
        // median of the CVs.
        double cv = repeatcv(rec);
        if (cv >= 0) cvs.push_back(cv);
      } else {
        ++g.censored;
        // With no limit known, the two sums below take in a meaningless value for this record.
        // Counting it here makes both means be dropped at the end.
        if (limit <= 0) ++g.unlimited;
      }
      // With park = 10 and a limit of 60 s, one solved in 3 s and one unsolved add 3 + 600, a
      // PAR10 of 301.5 s.
      parsum += rec.st == status::optimal ? t : s.park * limit;
      // Logarithms are summed instead of multiplying the times, which could overflow. A shift
      // above zero also keeps a time of 0 from giving minus infinity.
      logsum += std::log(t + s.shift);
    }
    if (!r->stderrkept) g.degenerateknown = false;
    auto peak = r->provenance.find("peak_memory_kib");
    // The group's figure is the highest peak of its runs, not their sum.
    if (peak != r->provenance.end()) memory = std::max(memory, std::atoll(peak->second.c_str()));
    for (std::size_t i = 0; i < r->out.records.size(); ++i) {
      const record& rec = r->out.records[i];
      all.push_back(&rec);
      ++g.instances;
      ++g.count[int(rec.st)];
      if (r->degenerate.count(rec.instance)) ++g.degenerate;
      if (rec.st == status::optimal) {
        long long p = std::atoll(rec.passes.c_str());
        passes += double(p);
        // The first solved record sets the maximum. This reads g.solved before it is raised, so
        // the increment has to stay at the end of the block.
        most = g.solved == 0 ? p : std::max(most, p);
        npv += std::strtod(rec.npv.c_str(), nullptr);
        ++g.solved;
      }
      // Empty when the run was not checked; otherwise verdicts run parallel to the records and
      // share their index.
      if (!r->verdicts.empty())
        for (int w = 0; w < nverdicts; ++w)
          if (r->verdicts[i].word == verdictwords[w]) ++g.verdicts[w];
    }
  }
  // The solver's own text is passed on unchanged, so a single finished run shows exactly what its
  // output says.
  if (runs.size() == 1 && runs[0]->out.finished) {
    g.cpumean = runs[0]->out.avgtime;
    g.cpustdev = runs[0]->out.stdev;
  } else {
    stats s = solverstats(all);
    g.cpumean = figure(s.avgtime);
    g.cpustdev = figure(s.stdev);
  }
  if (g.solved > 0) {
    g.passesmean = fixed(passes / g.solved, 2);
    g.passesmax = std::to_string(most);
    g.npvmean = fixed(npv / g.solved, 2);
  }
  if (memory >= 0) g.peakmemory = std::to_string(memory);
  g.times = timesof(all);
  // A run without a known limit puts its own value in the set, so mixing it with limited runs also
  // leaves the limit at 0.
  if (limits.size() == 1) g.limit = *limits.begin();
  // A censored instance without a limit has no place in either: both are left empty.
  g.par = g.sgm = g.timed > 0 && g.unlimited == 0;
  // The shift is taken off again after the mean. With a shift of 1 s, times of 1 and 7 s give the
  // root of 2 times 8, which is 4, and so 3 s.
  if (g.par) g.parmean = parsum / g.timed, g.sgmmean = std::exp(logsum / g.timed) - s.shift;
  g.cvs = int(cvs.size());
  if (g.cvs) g.cvmedian = quantile7(cvs, 0.5);
  // Resampling is the costly part, so the tables ask for it only with --spread. Instances not
  // solved have no part in the intervals.
  if (intervals) g.ci = bootstrap(solvedtimes);
  return g;
}

// Any name other than the first three gives the rate, so the layout has to pass checkshape before
// it gets here.
std::string factorvalue(const cell& c, const std::string& factor) {
  if (factor == "set") return c.set;
  if (factor == "pctneg") return std::to_string(c.pctneg);
  if (factor == "dlextra") return std::to_string(c.dlextra);
  return c.rate;
}

// The table's groups: keys of row and column factors in the order of the cells, which
// come sorted by set, pctneg, dlextra and rate.
struct grid {
  // Each distinct key once, its values in the order the layout names the factors.
  std::vector<std::vector<std::string>> rowkeys, colkeys;
  // Pointers into the collection, which must outlive the grid. A pair of keys that no cell has is
  // absent, and the tables print dashes for it.
  std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, std::vector<const run*>> runs;
  std::vector<std::string> pooled;
};

std::vector<std::string> keyof(const cell& c, const std::vector<std::string>& fs) {
  std::vector<std::string> key;
  for (const std::string& f : fs) key.push_back(factorvalue(c, f));
  return key;
}

// Cells that agree in every factor of the layout fall into the same group, so their runs are
// pooled. The factors left out are noted for the caption.
grid makegrid(const collection& col, const shape& s) {
  grid g;
  std::map<std::string, int> setorder;
  // emplace keeps the first number a set gets, so sets stay in the order in which they appear in
  // the collection.
  for (const cell& c : col.cells) setorder.emplace(c.set, int(setorder.size()));
  // Builds a comparison for one list of factors. The list is captured by value, the set order by
  // reference, so the comparison may not outlive this function.
  auto less = [&](const std::vector<std::string>& fs) {
    return [&, fs](const std::vector<std::string>& a, const std::vector<std::string>& b) {
      for (std::size_t i = 0; i < fs.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (fs[i] == "set") return setorder[a[i]] < setorder[b[i]];
        // Compared as numbers, since as text "10" would come before "5". Two spellings of one
        // number, such as "0.1" and "0.10", fall back to text order, so they remain distinct keys
        // with a fixed order.
        double x = std::strtod(a[i].c_str(), nullptr), y = std::strtod(b[i].c_str(), nullptr);
        return x != y ? x < y : a[i] < b[i];
      }
      return false;
    };
  };
  for (const cell& c : col.cells) {
    std::vector<std::string> rk = keyof(c, s.rows), ck = keyof(c, s.columns);
    if (std::find(g.rowkeys.begin(), g.rowkeys.end(), rk) == g.rowkeys.end()) g.rowkeys.push_back(rk);
    if (std::find(g.colkeys.begin(), g.colkeys.end(), ck) == g.colkeys.end()) g.colkeys.push_back(ck);
    // Done for every cell, also where its keys are already listed; this is where the pooling
    // happens.
    for (const run& r : c.runs) g.runs[{rk, ck}].push_back(&r);
  }
  std::sort(g.rowkeys.begin(), g.rowkeys.end(), less(s.rows));
  std::sort(g.colkeys.begin(), g.colkeys.end(), less(s.columns));
  for (const char* f : factors)
    if (std::find(s.rows.begin(), s.rows.end(), f) == s.rows.end() &&
        std::find(s.columns.begin(), s.columns.end(), f) == s.columns.end())
      g.pooled.push_back(f);
  return g;
}

// from skips the leading factors that a table's caption already states. With columns dlextra and
// rate, the key 0, 0.01 reads "dlextra 0, rate 0.01", and from 1 on "rate 0.01". A layout without
// column factors has one group, "all".
std::string collabel(const shape& s, const std::vector<std::string>& key, std::size_t from = 0) {
  if (key.size() <= from) return "all";
  std::string label;
  for (std::size_t i = from; i < key.size(); ++i) label += (i > from ? ", " : "") + s.columns[i] + " " + key[i];
  return label;
}

// Works character by character, so the braces and backslashes it adds are not escaped again. Text
// that already holds LaTeX markup must not pass through here.
std::string texescape(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&': case '%': case '$': case '#': case '_': case '{': case '}': out += '\\', out += ch; break;
      case '~': out += "\\textasciitilde{}"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '\\': out += "\\textbackslash{}"; break;
      default: out += ch;
    }
  }
  return out;
}

// An unescaped bar would end the table cell early; the others would change the formatting.
std::string mdescape(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '|' || ch == '\\' || ch == '*' || ch == '_' || ch == '`') out += '\\';
    out += ch;
  }
  return out;
}

// A unit of the times: its name in Markdown and in LaTeX, and seconds per unit.
struct unit {
  const char *md, *tex;
  double seconds;
};
// unitfor picks from these by index, so the order matters.
const unit units[] = {{"s", "s", 1.0}, {"ms", "ms", 1e-3}, {"µs", "$\\mu$s", 1e-6}};

// The unit of the tables: the largest in which the smallest mean is 1 or more, so that
// every mean keeps three digits in at most two decimals, unless one is asked for.
unit unitfor(const std::string& asked, double smallest) {
  // Any other request, "auto" included, goes by the smallest mean: 0.0032 s is shown in ms, as
  // 3.2. A smallest of 0, where no group has a mean above zero, ends at µs.
  if (asked == "s") return units[0];
  if (asked == "ms") return units[1];
  if (asked == "us" || asked == "µs") return units[2];
  return smallest >= 1 ? units[0] : smallest >= 1e-3 ? units[1] : units[2];
}

// Every entry of the table: its groups' statistics, computed once.
struct entry {
  bool any = false;
  groupstats st;
};

// The row key and the column key are joined into one, row first. layoutof, tablesof and both
// writers build the same joined key for their lookups, so a change here must be made there too.
std::map<std::vector<std::string>, entry> entriesof(const grid& g, const shape& s) {
  std::map<std::vector<std::string>, entry> entries;
  for (const auto& [key, runs] : g.runs) {
    std::vector<std::string> k = key.first;
    k.insert(k.end(), key.second.begin(), key.second.end());
    entry& e = entries[k];
    e.any = true;
    e.st = summarize(runs, s, s.spread);
  }
  return entries;
}

// Each mark has a Markdown and a LaTeX form. printed lists the LaTeX ones to measure widths and
// texcaption swaps one form for the other, so a new mark must be added there as well.
const char* coarsemark = "†";
const char* coarsetex = "$^\\dagger$";
const char* unsolvedmark = "*";
const char* unsolvedtex = "$^*$";

// The columns of a group, in order; the last three with --spread only.
enum class kind { solved, mean, median, par, sgm, passes, cv, meanci, medianci };
// This order is the order of the printed columns. The decimals and texts of a layout hold one item
// per kind at the same index.
std::vector<kind> kindsof(const shape& s) {
  std::vector<kind> k = {kind::solved, kind::mean, kind::median, kind::par, kind::sgm, kind::passes};
  if (s.spread) k.insert(k.end(), {kind::cv, kind::meanci, kind::medianci});
  return k;
}

std::string kindname(kind k, const shape& s) {
  switch (k) {
    case kind::solved: return "solved";
    case kind::mean: return "mean";
    case kind::median: return "median";
    case kind::par: return "PAR" + std::to_string(s.park);
    case kind::sgm: return "SGM";
    case kind::passes: return "passes";
    case kind::cv: return "CV";
    case kind::meanci: return "mean CI";
    case kind::medianci: return "median CI";
  }
  return "";
}

// The time of an entry's column in seconds, false where it has none.
bool timeof(const entry& e, kind k, double& v) {
  const groupstats& g = e.st;
  // Mean and median need a solved instance. PAR and SGM do not, since a group with nothing solved
  // still has its limits to average.
  if ((k == kind::mean || k == kind::median || k == kind::meanci || k == kind::medianci) && g.times.n == 0)
    return false;
  if (k == kind::mean || k == kind::meanci) v = g.times.mean;
  else if (k == kind::median || k == kind::medianci) v = g.times.median;
  else if (k == kind::par && g.par) v = g.parmean;
  else if (k == kind::sgm && g.sgm) v = g.sgmmean;
  else return false;
  return true;
}

// "2L 1T 1R": the instances not solved, by why (see the caption's key).
std::string unsolvedcounts(const groupstats& g) {
  // Searches cut off by the run's bound and instances never started share the letter T. Two at
  // their time limit and one refused read "2L 1R"; a count of zero is not shown.
  int t = g.count[int(status::timeout)] + g.count[int(status::notrun)];
  std::pair<int, const char*> parts[] = {{g.count[int(status::timelimit)], "L"}, {t, "T"},
                                         {g.count[int(status::memorylimit)], "M"}, {g.refused, "R"},
                                         {g.count[int(status::infeasible)], "I"}};
  std::string text;
  for (auto [n, letter] : parts)
    if (n > 0) text += (text.empty() ? "" : " ") + std::to_string(n) + letter;
  return text;
}

// Everything the two tables print, computed once: the unit, the decimals of each time
// column (fixed per column, so that the points line up), and each entry's texts.
struct layout {
  unit u = units[0];
  std::vector<kind> kinds;
  // The two maps have different keys: decimals go by column key alone, so that they hold for the
  // whole column, texts by the joined row and column key.
  std::map<std::vector<std::string>, std::vector<int>> decimals;  // by column key, per kind
  std::map<std::vector<std::string>, std::vector<std::string>> texts;  // by row and column key
  bool coarse = false, unsolved = false, anycensored = false;
  std::set<double> limits;  // of the groups with censored instances; 0 for a mixed group
};

// Goes through the entries for the unit first, because the decimals depend on it. Then each column
// group gets its decimals from all its rows before any of its texts is written. tex chooses the
// LaTeX marks and dashes.
layout layoutof(const grid& g, const shape& s, const std::map<std::vector<std::string>, entry>& entries, bool tex) {
  layout l;
  l.kinds = kindsof(s);
  // Zero means none found yet. Means of zero are passed over, as they say nothing about a unit.
  double smallest = 0;
  for (const auto& [k, e] : entries) {
    if (e.st.times.n > 0 && e.st.times.mean > 0 && (smallest == 0 || e.st.times.mean < smallest))
      smallest = e.st.times.mean;
    l.coarse = l.coarse || e.st.times.coarse;
    l.unsolved = l.unsolved || e.st.solved < e.st.instances;
    // Only groups with censored instances bring in a limit, so the caption names no limit that did
    // not matter.
    if (e.st.censored > 0) l.anycensored = true, l.limits.insert(e.st.limit);
  }
  l.u = unitfor(s.units, smallest);
  auto keyof = [](const std::vector<std::string>& rk, const std::vector<std::string>& ck) {
    std::vector<std::string> key = rk;
    key.insert(key.end(), ck.begin(), ck.end());
    return key;
  };
  for (const auto& ck : g.colkeys) {
    // Three significant digits for the column's smallest time, never more than three decimals.
    std::vector<int>& d = l.decimals[ck];
    for (kind k : l.kinds) {
      double least = 0;
      for (const auto& rk : g.rowkeys) {
        auto it = entries.find(keyof(rk, ck));
        double v = 0;
        // A combination without runs, or a kind without a time, has no say in the decimals.
        if (it == entries.end() || !timeof(it->second, k, v)) continue;
        v /= l.u.seconds;
        if (v > 0 && (least == 0 || v < least)) least = v;
      }
      // In the chosen unit, a smallest value of 5.27 gets 2 places, 12.3 gets 1 and 250 gets 0.
      // For 1234 the sum is -1 and for 0.0123 it is 4; the clamp below makes these 0 and 3.
      int places = least > 0 ? 2 - int(std::floor(std::log10(least))) : 0;
      // CV is a ratio that timeof gives no value for, so its places are set here.
      if (k == kind::cv) places = 2;
      d.push_back(std::clamp(places, 0, 3));
    }
    for (const auto& rk : g.rowkeys) {
      auto it = entries.find(keyof(rk, ck));
      if (it == entries.end()) continue;
      const entry& e = it->second;
      std::vector<std::string>& out = l.texts[keyof(rk, ck)];
      for (std::size_t i = 0; i < l.kinds.size(); ++i) {
        kind k = l.kinds[i];
        double v = 0;
        // The dash stays wherever the branches below find no figure, so an entry has a text for
        // every kind.
        std::string text = tex ? "--" : "–";
        if (k == kind::solved) {
          text = std::to_string(e.st.solved) + "/" + std::to_string(e.st.instances);
          if (e.st.solved < e.st.instances)
            text += (tex ? unsolvedtex : unsolvedmark) + std::string(" ") + unsolvedcounts(e.st);
        } else if (k == kind::passes) {
          if (e.st.solved > 0) text = e.st.passesmean;
        } else if (k == kind::cv) {
          if (e.st.cvs > 0) text = fixed(e.st.cvmedian, 2);
        } else if (k == kind::meanci || k == kind::medianci) {
          if (e.st.ci.any) {
            // The interval in the decimals of the figure it brackets.
            int places =
                d[std::size_t(std::find(l.kinds.begin(), l.kinds.end(), k == kind::meanci ? kind::mean : kind::median) -
                              l.kinds.begin())];
            // The places were looked up at the position of mean or median, which kindsof includes
            // in every layout, and not at the interval's own.
            double lo = k == kind::meanci ? e.st.ci.meanlo : e.st.ci.medianlo;
            double hi = k == kind::meanci ? e.st.ci.meanhi : e.st.ci.medianhi;
            text = fixed(lo / l.u.seconds, places) + (tex ? "--" : "–") + fixed(hi / l.u.seconds, places);
          }
        } else if (timeof(e, k, v)) {
          text = fixed(v / l.u.seconds, d[i]);
          // Only the mean carries the mark, though the whole entry is coarse; the caption explains
          // it once.
          if (k == kind::mean && e.st.times.coarse) text += tex ? coarsetex : coarsemark;
        }
        // One text per kind without exception, since readers index this list by the position of
        // the kind.
        out.push_back(text);
      }
    }
  }
  return l;
}


// The caption as plain text; the LaTeX table sets its marks and units (texcaption).
std::string caption(const collection& col, const grid& g, const shape& s, const layout& l) {
  // Uses the Markdown marks in both tables. texcaption later looks for the exact texts "µs", the
  // dagger and "(*:", so a change of wording here has to keep them or change both.
  std::string text = "Search times in ";
  text += l.u.md;
  text += "; solved/total instances";
  if (l.unsolved) text += std::string(" (") + unsolvedmark + ": not all solved)";
  text +=
      ", then the unsolved by why: L at the instance's time limit, T left by the run's time bound (in progress or not "
      "run), "
      "M at the memory limit, R refused (not found, too many activities, invalid), I no feasible schedule. "
      "Mean, median and passes over the solved instances; PAR" +
      std::to_string(s.park) + " the mean over every timed instance (solved, L, T, M) with each unsolved one at " +
      std::to_string(s.park) + " times its limit, SGM their geometric mean shifted by " + decimal(s.shift * 1e6) +
      " µs with each unsolved one at its limit";
  if (l.anycensored) {
    std::set<double> known(l.limits);
    // A 0 stands for a group without one shared, known limit. It is not printed as a number but
    // makes the caption point to summary.csv further down.
    known.erase(0);
    text += "; limit ";
    std::size_t i = 0;
    for (double v : known) text += (i++ ? ", " : "") + shortest(v) + " s";
    if (known.empty()) text += "mixed";
    if (known.size() > 1 || l.limits.count(0)) text += " (each cell's in summary.csv)";
    text += "; a run without a limit per instance shares its time bound among its instances, and where it has neither "
            "PAR and SGM are left out";
  }
  if (s.spread)
    text += "; CV the median over the solved instances of the coefficient of variation of their searches after the "
            "first, CI 95 % percentile bootstrap intervals over the instances (" +
            std::to_string(bootstrapresamples) + " resamples, mt19937_64 seed " + std::to_string(bootstrapseed) + ")";
  if (!g.pooled.empty()) {
    text += "; pooled over ";
    for (std::size_t i = 0; i < g.pooled.size(); ++i) text += (i ? " and " : "") + g.pooled[i];
  }
  text += ". " + runsnote(col);
  if (l.coarse)
    text += std::string(" ") + coarsemark +
            ": most times lie below 0.1 ms, the resolution of output.txt, and the run has no finer ones "
            "(instances.csv): the figure says little.";
  return text;
}

// The tables of summary.tex, each as wide as fits the text: column groups side by side
// while their estimated width stays within textwidth, the groups of one value of the first
// column factor kept together where they fit.
struct table {
  // The column groups printed side by side in this table. Every table repeats the row factors.
  std::vector<std::vector<std::string>> colkeys;
  std::string title;          // what the columns have in common ("dlextra 0"), or ""
  // Set at the end of tablesof, once all tables exist. Pieces counts the tables with this title,
  // and piece is this one's place among them, from 1.
  int piece = 0, pieces = 0;  // which of the tables of the same title
  std::string heading() const {
    // A title alone if it is the only such table, otherwise "dlextra 0 (1 of 2)", or "Part 1 of 2"
    // where there is no title.
    if (pieces < 2) return title;
    std::string which = std::to_string(piece) + " of " + std::to_string(pieces);
    return title.empty() ? "Part " + which : title + " (" + which + ")";
  }
};

// Widths in points at \small: a character of about half an em, each column padded by
// two \tabcolsep of 3pt; the text width of a journal's page of one column (16.5 cm).
const double charpt = 4.6, padpt = 6, textwidthpt = 468;

// The width of text as printed: what LaTeX sets of it, a mark or a dash as one character.
std::size_t printed(const std::string& text) {
  // Expects text in its LaTeX form. "1.20--1.45" counts 4 + 1 + 4 = 9, and "3.25" with a dagger
  // mark counts 5.
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t skip = 0;
    for (const char* markup : {"$^*$", "$^\\dagger$", "$\\mu$", "--"})
      if (text.compare(i, std::strlen(markup), markup) == 0) skip = std::strlen(markup);
    if (skip) {
      ++n, i += skip;
      continue;
    }
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a character of
    // several bytes adds one.
    n += ((unsigned char)text[i] & 0xc0) != 0x80;
    ++i;
  }
  return n;
}

// Fills the tables from left to right by estimated width. A block of groups with the same first
// column factor joins the last table if it fits whole; otherwise it opens tables of its own.
std::vector<table> tablesof(const grid& g, const shape& s, const layout& l) {
  std::vector<table> out;
  // The width of the row factor columns, each as wide as its name or its longest value. It is
  // charged to every table.
  double lead = 0;
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    std::size_t w = s.rows[i].size();
    for (const auto& rk : g.rowkeys) w = std::max(w, printed(texescape(rk[i])));
    lead += double(w) * charpt + padpt;
  }
  // The width of one column group: the widest text of each kind over all rows, or the group's
  // label where that is longer. Entries that do not exist add nothing beyond the column's name.
  auto width = [&](const std::vector<std::string>& ck, std::size_t shared) {
    double sum = 0;
    for (std::size_t i = 0; i < l.kinds.size(); ++i) {
      std::size_t w = kindname(l.kinds[i], s).size();
      for (const auto& rk : g.rowkeys) {
        std::vector<std::string> key = rk;
        key.insert(key.end(), ck.begin(), ck.end());
        auto it = l.texts.find(key);
        if (it != l.texts.end()) w = std::max(w, printed(it->second[i]));
      }
      sum += double(w) * charpt + padpt;
    }
    return std::max(sum, double(collabel(s, ck, shared).size()) * charpt + padpt);
  };
  // Blocks of the same first factor, each kept whole where it fits.
  std::vector<std::vector<std::vector<std::string>>> blocks;
  for (const auto& ck : g.colkeys) {
    // Relies on the column keys being sorted, so that equal first factors stand next to each
    // other. With fewer than two column factors each group is a block by itself.
    if (blocks.empty() || ck.size() < 2 || blocks.back().back()[0] != ck[0]) blocks.emplace_back();
    blocks.back().push_back(ck);
  }
  double used = 0;  // the width of the last table, its row factors included
  for (const auto& block : blocks) {
    double whole = 0;
    for (const auto& ck : block) whole += width(ck, 0);
    if (!out.empty() && used + whole <= textwidthpt) {
      out.back().colkeys.insert(out.back().colkeys.end(), block.begin(), block.end());
      // The table now holds more than one value of the first factor, so a title naming one would
      // be wrong. With no title, summarytex writes the full labels over the groups again.
      out.back().title.clear();
      used += whole;
      continue;
    }
    // A block in tables of its own, in as many pieces as its width needs.
    std::string title = block[0].size() > 1 ? s.columns[0] + " " + block[0][0] : "";
    bool fresh = true;
    for (const auto& ck : block) {
      double w = width(ck, 0);
      // fresh makes the first group open a table even if it is too wide by itself. With a lead of
      // 60 pt and groups of 180 pt, two groups reach 420 pt; a third would reach 600, above 468,
      // and starts the next table.
      if (fresh || used + w > textwidthpt) {
        table t;
        t.title = title;
        out.push_back(t);
        used = lead, fresh = false;
      }
      out.back().colkeys.push_back(ck);
      used += w;
    }
  }
  // A table of several pieces of the same title says which piece it is.
  for (std::size_t i = 0; i < out.size(); ++i)
    for (std::size_t j = 0; j < out.size(); ++j)
      if (out[j].title == out[i].title) ++out[i].pieces, out[i].piece += j <= i;
  return out;
}

std::string label(const std::string& text) {
  std::string out;
  // "dlextra 0" becomes "dlextra-0". The cast matters: isalnum is undefined for negative values,
  // which a plain char may have for bytes above 0x7f.
  for (char c : text) out += std::isalnum((unsigned char)c) || c == '.' ? c : '-';
  return out;
}

}  // namespace

// Sums up where and how the runs were made, for the caption. A property that some runs lack is
// reported with the number of those runs and not passed over in silence.
std::string runsnote(const collection& col) {
  std::size_t instances = 0, runs = 0;
  std::set<std::string> hosts, repeats, cores;
  std::size_t nohost = 0, norepeat = 0, noload = 0;
  double lo = 0, hi = 0;
  bool anyload = false;
  for (const cell& c : col.cells)
    for (const run& r : c.runs) {
      ++runs;
      instances += r.out.records.size();
      auto at = [&](const char* key) {
        auto it = r.provenance.find(key);
        return it == r.provenance.end() ? std::string() : it->second;
      };
      std::string host = at("host"), repeat = at("repeat"), load = at("load_average");
      // Without a repeat in the provenance, the count that readinstancescsv stored in the records
      // is used.
      if (repeat.empty())
        for (const record& rec : r.out.records)
          if (!rec.repeats.empty()) repeat = rec.repeats;
      if (host.empty()) ++nohost;
      else hosts.insert(host);
      if (repeat.empty()) ++norepeat;
      else repeats.insert(repeat);
      if (!at("cores").empty()) cores.insert(at("cores"));
      if (load.empty()) {
        ++noload;
      } else {
        double v = std::strtod(load.c_str(), nullptr);
        // The first load sets both ends of the range, so the starting zeros never count as a
        // minimum.
        lo = anyload ? std::min(lo, v) : v, hi = anyload ? std::max(hi, v) : v;
        anyload = true;
      }
    }
  // Names at most the given number of items, in sorted order, and then writes ", ..." for the
  // rest.
  auto list = [](const std::set<std::string>& items, std::size_t most) {
    std::string text;
    std::size_t i = 0;
    for (const std::string& v : items) {
      if (i == most) return text + ", ...";
      text += (i++ ? ", " : "") + v;
    }
    return text;
  };
  auto missing = [&](std::size_t n) {
    // If no run has the value, the words follow the property directly: "host not recorded".
    // Otherwise they follow the list, as in "; not recorded for 2 of 5 runs".
    return n == runs ? std::string(" not recorded")
                     : "; not recorded for " + std::to_string(n) + " of " + std::to_string(runs) + " runs";
  };
  std::string text = std::to_string(instances) + " instances in " + std::to_string(col.cells.size()) +
                     (col.cells.size() == 1 ? " cell" : " cells") + " (" + std::to_string(runs) +
                     (runs == 1 ? " run" : " runs") + ")";
  text += "; repeat";
  text += repeats.empty() ? "" : (repeats.size() == 1 ? " " : "s ") + list(repeats, 6);
  if (norepeat) text += missing(norepeat);
  // Left out when the only value is 1, where there is no median to speak of.
  if (repeats.size() > 1 || (repeats.size() == 1 && *repeats.begin() != "1"))
    text += " (the median of each instance's searches)";
  text += "; host";
  text += hosts.empty() ? "" : (hosts.size() == 1 ? " " : "s (" + std::to_string(hosts.size()) + ") ") + list(hosts, 4);
  if (nohost) text += missing(nohost);
  text += "; load at the start";
  if (anyload) {
    char range[96];
    if (lo == hi) std::snprintf(range, sizeof range, " %.2f", lo);
    else std::snprintf(range, sizeof range, " %.2f to %.2f", lo, hi);
    text += range;
    if (!cores.empty()) text += " on " + list(cores, 4) + " CPUs";
  }
  if (noload) text += missing(noload);
  return text + ".";
}

// 50 itself counts as forward.
const char* direction(int pctneg) { return pctneg <= 50 ? "forward" : "backward"; }

// Prefers the median in nanoseconds and falls back on the seconds printed in output.txt. fine
// tells the caller which it was, whatever it held before.
double searchseconds(const record& rec, bool& fine) {
  fine = !rec.cpunsmedian.empty();
  if (fine) return double(std::atoll(rec.cpunsmedian.c_str())) / 1e9;
  return std::strtod(rec.seconds.c_str(), nullptr);
}

bool coarsetimes(const std::vector<const record*>& records) {
  int solved = 0, coarse = 0;
  for (const record* rec : records) {
    if (rec->st != status::optimal) continue;
    ++solved;
    bool fine = false;
    // A time in nanoseconds is never coarse, however short it is.
    if (searchseconds(*rec, fine) < resolution && !fine) ++coarse;
  }
  // More than half must be coarse: 2 of 4 is not enough, 3 of 4 is. A group with nothing solved is
  // not coarse.
  return solved > 0 && 2 * coarse > solved;
}

// Three significant digits: 0.01234 has a magnitude of -2, so it gets 4 decimals and reads
// "0.0123".
std::string significant(double v) {
  // Zero and values that are not finite leave here, since their logarithm gives no usable
  // magnitude.
  if (v == 0 || !std::isfinite(v)) return v == 0 ? "0" : fixed(v, 0);
  int magnitude = int(std::floor(std::log10(std::fabs(v))));
  std::string text = fixed(v, std::max(0, 2 - magnitude));
  // Rounding may carry into the next power of ten: 9.996 is 10.0, not 10.00.
  double back = std::fabs(std::strtod(text.c_str(), nullptr));
  if (back >= std::pow(10.0, magnitude + 1)) text = fixed(v, std::max(0, 1 - magnitude));
  // Beyond three digits before the point the rest are zeros: 12345 is 12300.
  if (magnitude > 2) {
    // For 12345 the magnitude is 4 and the scale 100: 123.45 rounds to 123, which gives 12300.
    double scale = std::pow(10.0, magnitude - 2);
    text = fixed(std::round(v / scale) * scale, 0);
  }
  return text;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles its quotes;
// readcsv undoes both.
std::string csvfield(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

// One row per record, made of pointers into the collection, which must outlive the result
// unchanged. The networks are indexed like the records, and so are the verdicts where there are
// any; without them the pointer is null.
std::vector<row> rows(const collection& col) {
  std::vector<row> out;
  for (const cell& c : col.cells)
    for (const run& r : c.runs)
      for (std::size_t i = 0; i < r.out.records.size(); ++i) {
        const record& rec = r.out.records[i];
        out.push_back({&c, &r, &rec, &r.networks[i], r.verdicts.empty() ? nullptr : &r.verdicts[i],
                       r.degenerate.count(rec.instance) > 0});
      }
  return out;
}

// One line per instance. Heading and fields are built separately and matched by position alone, so
// a column added to one must be added to the other at the same place.
std::string resultscsv(const collection& col) {
  std::vector<std::string> head = {"set",         "part",   "instance", "activities", "arcs",          "order_strength",
                                   "pctneg",      "dlextra", "rate",    "direction",  "status",        "npv",
                                   "passes",      "cpu_seconds", "cpu_ns", "repeats", "cpu_ns_median", "degenerate",
                                   "reason",      "peak_memory_kib", "digest"};
  if (col.verified)
    head.insert(head.end(), {"verify_method", "verify", "verify_npv", "verify_bound", "verify_gap", "verify_note"});
  for (const std::string& k : col.genkeys) head.push_back("gen_" + k);
  std::string text = join(head);
  for (const cell& c : col.cells)
    for (const run& r : c.runs) {
      auto peak = r.provenance.find("peak_memory_kib");
      std::string memory = peak == r.provenance.end() ? "" : peak->second;
      std::vector<std::string> gen;
      for (const std::string& k : col.genkeys) {
        auto it = r.gen.find(k);
        // A run whose manifest lacks the key still gets its empty field, or the columns after it
        // would shift.
        gen.push_back(it == r.gen.end() ? "" : it->second);
      }
      for (std::size_t i = 0; i < r.out.records.size(); ++i) {
        const record& rec = r.out.records[i];
        const network& net = r.networks[i];
        std::vector<std::string> f = {c.set, r.part, std::to_string(rec.instance)};
        // Three empty fields stand in for a network that was not read, again to keep the columns
        // in place.
        if (net.read) f.insert(f.end(), {std::to_string(net.activities), std::to_string(net.arcs), fixed(net.os, 4)});
        else f.insert(f.end(), {"", "", ""});
        // The degenerate column has three answers: yes, no, and empty where the run kept no stderr
        // and nobody can tell. The digest is empty as well if the run has none.
        f.insert(f.end(), {std::to_string(c.pctneg), std::to_string(c.dlextra), c.rate, direction(c.pctneg),
                           statusname(rec.st), rec.npv, rec.passes, rec.seconds, rec.cpuns, rec.repeats, rec.cpunsmedian,
                           r.stderrkept ? (r.degenerate.count(rec.instance) ? "yes" : "no") : "", rec.reason, memory,
                           digestname(r.digests.empty() ? digest::unknown : r.digests[i])});
        if (col.verified) {
          const verdict& v = r.verdicts[i];
          f.insert(f.end(), {v.method, v.word, v.npv, v.bound, v.gap, v.note});
        }
        f.insert(f.end(), gen.begin(), gen.end());
        text += join(f);
      }
    }
  return text;
}

// One line for each cell over all its runs and, where a cell has several, one more for each run.
// The level column tells them apart, so sums over the file should take one level only.
std::string summarycsv(const collection& col, const shape& s) {
  std::vector<std::string> head = {"set",        "part",      "level",    "pctneg",      "dlextra",   "rate",
                                   "direction",  "instances", "solved",   "not_found",   "too_many_activities",
                                   "invalid_instance", "no_feasible_schedule", "time_limit", "timeout", "memory_limit",
                                   "not_run",    "degenerate", "cpu_mean", "cpu_stdev",  "time_source", "time_mean_ns",
                                   "time_sd_ns", "time_median_ns", "below_resolution", "coarse_times", "passes_mean",
                                   "passes_max", "npv_mean",  "peak_memory_kib"};
  if (col.verified)
    for (const char* w : verdictwords) head.push_back(std::string("verify_") + w);
  // Appended after every column of before, so that scripts reading by position still work.
  head.insert(head.end(), {"timed", "censored", "par_k", "par_limit_s", "par_ns", "sgm_shift_ns", "sgm_ns",
                           "repeat_cv_median", "repeat_cv_instances", "time_mean_ci_lo_ns", "time_mean_ci_hi_ns",
                           "time_median_ci_lo_ns", "time_median_ci_hi_ns"});
  // Turns verdict words of two parts into one name, such as verify_not_compared.
  for (std::string& h : head) std::replace(h.begin(), h.end(), ' ', '_');
  std::string text = join(head);
  auto ns = [](double seconds) { return fixed(seconds * 1e9, 1); };
  auto line = [&](const cell& c, const std::string& part, const char* level, const std::vector<const run*>& runs) {
    // Intervals are always computed here, also without --spread, so the file has the same columns
    // with any options.
    groupstats g = summarize(runs, s, true);
    std::vector<std::string> f = {c.set, part, level, std::to_string(c.pctneg), std::to_string(c.dlextra), c.rate,
                                  direction(c.pctneg), std::to_string(g.instances), std::to_string(g.solved)};
    // Fills the columns from not_found to not_run in the order of the status values, so the enum
    // and the heading must stay in step. Status 0 is skipped. Inside this loop s is the counter
    // and hides the shape.
    for (int s = 1; s < nstatus; ++s) f.push_back(std::to_string(g.count[s]));
    const timestats& t = g.times;
    f.insert(f.end(), {g.degenerateknown ? std::to_string(g.degenerate) : "", g.cpumean, g.cpustdev, t.source(),
                       t.n ? ns(t.mean) : "", t.n ? ns(t.sd) : "", t.n ? ns(t.median) : "", std::to_string(t.below),
                       t.coarse ? "yes" : "no", g.passesmean, g.passesmax, g.npvmean, g.peakmemory});
    if (col.verified)
      for (int w = 0; w < nverdicts; ++w) f.push_back(std::to_string(g.verdicts[w]));
    f.insert(f.end(), {std::to_string(g.timed), std::to_string(g.censored), std::to_string(s.park),
                       g.limit > 0 ? shortest(g.limit) : "", g.par ? ns(g.parmean) : "", ns(s.shift),
                       g.sgm ? ns(g.sgmmean) : "", g.cvs ? fixed(g.cvmedian, 4) : "", std::to_string(g.cvs)});
    for (double v : {g.ci.meanlo, g.ci.meanhi, g.ci.medianlo, g.ci.medianhi}) f.push_back(g.ci.any ? ns(v) : "");
    text += join(f);
  };
  for (const cell& c : col.cells) {
    std::vector<const run*> all;
    for (const run& r : c.runs) all.push_back(&r);
    // A cell in one piece keeps the part name of its only run; several runs together go under
    // wholepart.
    line(c, c.runs.size() > 1 ? wholepart : c.runs[0].part, "cell", all);
    if (c.runs.size() > 1)
      for (const run& r : c.runs) line(c, r.part, "part", {&r});
  }
  return text;
}

// One line per run, with an empty field for each key its provenance lacks. The known keys come
// first in their fixed order, then the others in alphabetical order.
std::string provenancecsv(const collection& col) {
  // The keys the sweep writes, in an order that reads well; any other scalar key follows.
  std::vector<std::string> keys = {"host",       "cpu_model",      "load_average",  "cores",          "host_jobs",
                                   "engine",     "jobs",           "start",         "end",            "wall_seconds",
                                   "exit_status", "signal",        "outcome",       "stopped_at",     "peak_memory_kib",
                                   "memory_limit_mib", "instance_time_limit", "time_bound", "repeat", "schedules",
                                   "solver",     "solver_version", "solver_commit", "solver_id",      "slurm_job_id",
                                   "slurm_array_job_id", "slurm_array_task_id", "parallel_seq"};
  // Kept apart from keys, because the loop below adds names to it that must not become columns a
  // second time.
  std::set<std::string> known(keys.begin(), keys.end());
  // Those that are the run's own columns already.
  for (const char* k : {"set", "first", "last", "pctneg", "dlextra", "rate"}) known.insert(k);
  std::set<std::string> more;
  for (const cell& c : col.cells)
    for (const run& r : c.runs)
      for (const auto& [k, v] : r.provenance)
        if (!known.count(k)) more.insert(k);
  keys.insert(keys.end(), more.begin(), more.end());
  std::vector<std::string> head = {"set", "part", "pctneg", "dlextra", "rate", "first", "last"};
  head.insert(head.end(), keys.begin(), keys.end());
  std::string text = join(head);
  for (const cell& c : col.cells)
    for (const run& r : c.runs) {
      std::vector<std::string> f = {c.set, r.part, std::to_string(c.pctneg), std::to_string(c.dlextra), c.rate,
                                    std::to_string(r.ans.first), std::to_string(r.ans.last)};
      for (const std::string& k : keys) {
        auto it = r.provenance.find(k);
        f.push_back(it == r.provenance.end() ? "" : it->second);
      }
      text += join(f);
    }
  return text;
}

// Returns "" or what is wrong with the layout. It has to come before the table functions, which
// take the factor names as given.
std::string checkshape(const shape& s) {
  std::vector<std::string> seen;
  // Both lists share one record of names seen, so a factor cannot serve the rows and the columns
  // at once.
  for (const auto* list : {&s.rows, &s.columns})
    for (const std::string& f : *list) {
      if (std::find(std::begin(factors), std::end(factors), f) == std::end(factors))
        return "'" + f + "' is not a factor of the table (set, pctneg, dlextra, rate)";
      if (std::find(seen.begin(), seen.end(), f) != seen.end()) return "'" + f + "' is named twice in the table's layout";
      seen.push_back(f);
    }
  if (s.rows.empty()) return "the table needs at least one factor for its rows";
  std::vector<std::string> seenfamily;
  for (const std::string& f : s.families) {
    // Families may also name the direction, which is derived from pctneg and is no factor of the
    // table. They are checked for repeats among themselves only.
    if (f != "direction" && std::find(std::begin(factors), std::end(factors), f) == std::end(factors))
      return "--families: '" + f + "' is not a factor (set, pctneg, dlextra, rate, direction)";
    if (std::find(seenfamily.begin(), seenfamily.end(), f) != seenfamily.end())
      return "--families: '" + f + "' is named twice";
    seenfamily.push_back(f);
  }
  for (const char* u : {"auto", "s", "ms", "us", "µs"})
    if (s.units == u) return "";
  return "--units " + s.units + ": one of auto, s, ms, us";
}

// Groups the runs, computes each group once, turns the figures into texts and only then writes.
// summarytex takes the same steps, so the two tables show the same numbers.
std::string summarymd(const collection& col, const shape& s) {
  grid g = makegrid(col, s);
  std::map<std::vector<std::string>, entry> entries = entriesof(g, s);
  layout l = layoutof(g, s, entries, false);
  std::string text = mdescape(caption(col, g, s, l)) + "\n\n|";
  for (const std::string& f : s.rows) text += " " + f + " |";
  for (const auto& ck : g.colkeys)
    for (std::size_t i = 0; i < l.kinds.size(); ++i) {
      // Piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the chained sum.
      text += " ";
      // The heading has a single line, so the group's label goes before the name of its first
      // column only.
      if (i == 0) text += mdescape(collabel(s, ck)) + ": ";
      text += kindname(l.kinds[i], s);
      text += " |";
    }
  text += "\n|";
  // Set names are aligned left, the numeric factors right.
  for (std::size_t i = 0; i < s.rows.size(); ++i) text += (s.rows[i] == "set" ? "---|" : "---:|");
  for (std::size_t i = 0; i < g.colkeys.size() * l.kinds.size(); ++i) text += "---:|";
  text += "\n";
  for (const auto& rk : g.rowkeys) {
    text += "|";
    for (const std::string& v : rk) text.append(" ").append(mdescape(v)).append(" |");
    for (const auto& ck : g.colkeys) {
      std::vector<std::string> key = rk;
      key.insert(key.end(), ck.begin(), ck.end());
      auto it = l.texts.find(key);
      for (std::size_t i = 0; i < l.kinds.size(); ++i)
        text.append(" ").append(it == l.texts.end() ? std::string("–") : mdescape(it->second[i])).append(" |");
    }
    text += "\n";
  }
  return text;
}

// The caption's marks and unit as LaTeX sets them.
std::string texcaption(const std::string& plain) {
  // Escaping comes first. Done after the replacements, it would break the dollars and backslashes
  // they bring in.
  std::string text = texescape(plain);
  // The asterisk is matched together with its bracket and colon, so that no other asterisk of the
  // caption is touched. The search goes on behind each replacement and never reads it again.
  for (auto [from, to] : {std::pair<std::string, std::string>{"µs", "$\\mu$s"}, {coarsemark, coarsetex},
                          {std::string("(") + unsolvedmark + ":", std::string("(") + unsolvedtex + ":"}})
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
  return text;
}

// Writes as many tables as tablesof needs for the width, all with the same rows, the same unit and
// the full caption, so that each can be read alone.
std::string summarytex(const collection& col, const shape& s) {
  grid g = makegrid(col, s);
  std::map<std::vector<std::string>, entry> entries = entriesof(g, s);
  layout l = layoutof(g, s, entries, true);
  std::vector<table> tables = tablesof(g, s, l);
  std::size_t lead = s.rows.size(), per = l.kinds.size();
  // Rows beyond what a page holds go into a longtable, which breaks across pages.
  bool longtable = g.rowkeys.size() > 35;
  std::string plain = caption(col, g, s, l);
  std::string text = "% " + plain + "\n% Needs \\usepackage{booktabs}" +
                     (longtable ? std::string(" and \\usepackage{longtable}") : std::string()) +
                     "; \\input this file where the tables go. Each table is at most about 16.5 cm wide.\n";
  for (std::size_t n = 0; n < tables.size(); ++n) {
    const table& t = tables[n];
    // Column factors that every group of this table shares stand in its caption.
    std::size_t shared = t.title.empty() ? 0 : 1;
    std::string cap = texcaption(plain);
    if (!t.heading().empty()) cap = texescape(t.heading()) + ". " + cap;
    // The title and the piece number keep the labels of the tables apart, as in
    // "tab:maxnpv-summary-dlextra-0-2".
    std::string lab = "tab:maxnpv-summary" + (t.title.empty() ? std::string() : "-" + label(t.title)) +
                      (t.pieces > 1 ? "-" + std::to_string(t.piece) : std::string());
    std::string columns;
    for (std::size_t i = 0; i < lead; ++i) columns += s.rows[i] == "set" ? "l" : "r";
    for (std::size_t i = 0; i < t.colkeys.size(); ++i) columns += std::string(per, 'r');
    std::string header;
    // One ampersand fewer than there are row factors, since each group brings its own: the first
    // group then starts right after the row factors.
    std::string groups(lead > 0 ? lead - 1 : 0, '&'), rules;
    for (std::size_t i = 0; i < t.colkeys.size(); ++i) {
      groups +=
          " & \\multicolumn{" + std::to_string(per) + "}{c}{" + texescape(collabel(s, t.colkeys[i], shared)) + "}";
      // LaTeX counts columns from 1. With 2 row factors and 6 columns per group, the rules run
      // over 3-8 and 9-14.
      std::size_t from = lead + per * i + 1;
      rules += "\\cmidrule(lr){" + std::to_string(from) + "-" + std::to_string(from + per - 1) + "}";
    }
    header += groups + " \\\\\n" + rules + "\n";
    for (std::size_t i = 0; i < lead; ++i) header += (i ? " & " : "") + texescape(s.rows[i]);
    for (std::size_t i = 0; i < t.colkeys.size(); ++i)
      for (kind k : l.kinds) header += " & " + texescape(kindname(k, s));
    header += " \\\\\n";
    if (n) text += "\n";
    if (longtable) {
      // The opening brace keeps the font size and the column spacing to this table; it is closed
      // after \end{longtable}.
      text += "{\\small\\setlength{\\tabcolsep}{3pt}\n\\begin{longtable}{" + columns + "}\n";
      text += "\\caption{" + cap + "}\\label{" + lab + "}\\\\\n\\toprule\n" + header + "\\midrule\n\\endfirsthead\n";
      // The head of the later pages. The empty option keeps the repeated caption out of the list
      // of tables, and the label stays with the first head only.
      text += "\\caption[]{" + texescape(t.heading().empty() ? std::string("Continued") : t.heading() + ", continued") +
              ".}\\\\\n\\toprule\n" + header + "\\midrule\n\\endhead\n\\bottomrule\n\\endfoot\n";
    } else {
      text += "\\begin{table}[tbp]\n\\centering\n\\small\\setlength{\\tabcolsep}{3pt}\n\\caption{" + cap + "}\\label{" +
              lab + "}\n\\begin{tabular}{" + columns + "}\n\\toprule\n" + header + "\\midrule\n";
    }
    std::vector<std::string> previous;
    for (const auto& rk : g.rowkeys) {
      // A row with no cell under this table's columns stands in the others only.
      bool any = false;
      for (const auto& ck : t.colkeys) {
        std::vector<std::string> key = rk;
        key.insert(key.end(), ck.begin(), ck.end());
        any = any || entries.count(key);
      }
      if (!any) continue;
      // A little space sets off each new value of the outermost factor. With one row factor every
      // row would be a new group, so there it is left out.
      bool newgroup = !previous.empty() && lead > 1 && previous[0] != rk[0];
      if (newgroup) text += "\\addlinespace\n";
      std::string line;
      for (std::size_t i = 0; i < lead; ++i) {
        // The outer row factors stand once, on the first row of their group.
        bool same = !previous.empty() && i + 1 < lead && std::equal(rk.begin(), rk.begin() + i + 1, previous.begin());
        // A value is left blank only if it and all factors before it repeat the row above, and the
        // innermost is always printed. After A 0, the row A 50 shows only 50, but B 50 shows both.
        line += (i ? " & " : "") + (same ? std::string() : texescape(rk[i]));
      }
      for (const auto& ck : t.colkeys) {
        std::vector<std::string> key = rk;
        key.insert(key.end(), ck.begin(), ck.end());
        auto it = l.texts.find(key);
        for (std::size_t i = 0; i < per; ++i) line += " & " + (it == l.texts.end() ? std::string("--") : it->second[i]);
      }
      text += line + " \\\\\n";
      // Rows skipped above do not get here, so the comparison is with the last row really printed
      // in this table.
      previous = rk;
    }
    // The longtable already has its bottom rule from \endfoot.
    text += longtable ? "\\end{longtable}}\n" : "\\bottomrule\n\\end{tabular}\n\\end{table}\n";
  }
  return text;
}

}  // namespace collect
