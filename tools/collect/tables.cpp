// results.csv, summary.csv, and the summary table as Markdown and as LaTeX (booktabs).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "collect/collect.h"

namespace collect {
namespace {

const char* factors[] = {"set", "pctneg", "dlextra", "rate"};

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
  int length = std::snprintf(nullptr, 0, "%.*f", decimals, v);
  std::string text(length > 0 ? std::size_t(length) : 0, '\0');
  if (length > 0) std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, v);
  return text;
}

// The search times of a group's solved records in seconds, and where they come from.
struct timestats {
  int n = 0, fine = 0, below = 0;
  double mean = 0, sd = 0, median = 0;
  bool coarse = false;
  std::string source() const { return n == 0 ? "" : fine == n ? "instances.csv" : fine == 0 ? "output.txt" : "mixed"; }
};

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
  t.sd = t.n > 1 ? std::sqrt(squares / (t.n - 1)) : 0.0;
  std::sort(all.begin(), all.end());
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
  bool degenerateknown = true;
  std::string cpumean, cpustdev, passesmean, passesmax, npvmean, peakmemory;
  timestats times;
  int verdicts[16] = {};
};

// The verdict words, in the order of summary.csv's counts.
const char* verdictwords[] = {"proved", "agree", "gap", "differ", "refuted", "not compared", "not checked"};
const int nverdicts = 7;

groupstats summarize(const std::vector<const run*>& runs) {
  groupstats g;
  std::vector<const record*> all;
  double passes = 0, npv = 0;
  long long most = 0, memory = -1;
  for (const run* r : runs) {
    if (!r->stderrkept) g.degenerateknown = false;
    auto peak = r->provenance.find("peak_memory_kib");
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
        most = g.solved == 0 ? p : std::max(most, p);
        npv += std::strtod(rec.npv.c_str(), nullptr);
        ++g.solved;
      }
      if (!r->verdicts.empty())
        for (int w = 0; w < nverdicts; ++w)
          if (r->verdicts[i].word == verdictwords[w]) ++g.verdicts[w];
    }
  }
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
  return g;
}

std::string factorvalue(const cell& c, const std::string& factor) {
  if (factor == "set") return c.set;
  if (factor == "pctneg") return std::to_string(c.pctneg);
  if (factor == "dlextra") return std::to_string(c.dlextra);
  return c.rate;
}

// The table's groups: keys of row and column factors in the order of the cells, which
// come sorted by set, pctneg, dlextra and rate.
struct grid {
  std::vector<std::vector<std::string>> rowkeys, colkeys;
  std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, std::vector<const run*>> runs;
  std::vector<std::string> pooled;
};

std::vector<std::string> keyof(const cell& c, const std::vector<std::string>& fs) {
  std::vector<std::string> key;
  for (const std::string& f : fs) key.push_back(factorvalue(c, f));
  return key;
}

grid makegrid(const collection& col, const shape& s) {
  grid g;
  std::map<std::string, int> setorder;
  for (const cell& c : col.cells) setorder.emplace(c.set, int(setorder.size()));
  auto less = [&](const std::vector<std::string>& fs) {
    return [&, fs](const std::vector<std::string>& a, const std::vector<std::string>& b) {
      for (std::size_t i = 0; i < fs.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (fs[i] == "set") return setorder[a[i]] < setorder[b[i]];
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

std::string collabel(const shape& s, const std::vector<std::string>& key, std::size_t from = 0) {
  if (key.size() <= from) return "all";
  std::string label;
  for (std::size_t i = from; i < key.size(); ++i) label += (i > from ? ", " : "") + s.columns[i] + " " + key[i];
  return label;
}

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
const unit units[] = {{"s", "s", 1.0}, {"ms", "ms", 1e-3}, {"µs", "$\\mu$s", 1e-6}};

// The unit of a column of means: the largest unit in which its largest mean is 1 or more
// (µs below a millisecond), unless one is asked for.
unit unitfor(const std::string& asked, double largest) {
  if (asked == "s") return units[0];
  if (asked == "ms") return units[1];
  if (asked == "us" || asked == "µs") return units[2];
  return largest >= 1 ? units[0] : largest >= 1e-3 ? units[1] : units[2];
}

// Every entry of the table: its groups' statistics, computed once.
struct entry {
  bool any = false;
  groupstats st;
};

struct table {
  std::vector<std::vector<std::string>> colkeys;
  std::vector<unit> colunits;
  std::string title;  // what the columns have in common ("dlextra 0"), or ""
  int piece = 0, pieces = 0;  // which of the tables of the same title
  std::string heading() const {
    if (pieces < 2) return title;
    std::string which = std::to_string(piece) + " of " + std::to_string(pieces);
    return title.empty() ? "Part " + which : title + " (" + which + ")";
  }
};

// The columns of the table, in tables that each fit a page: one per value of the first
// column factor when there are several, and no more than maxgroups column groups each.
const std::size_t maxgroups = 2;

std::vector<table> tablesof(const grid& g, const shape& s, const std::map<std::vector<std::string>, entry>& entries,
                            bool split) {
  std::vector<table> out;
  for (const auto& ck : g.colkeys) {
    bool first = ck.size() > 1;
    bool fresh = out.empty() || (split && (out.back().colkeys.size() >= maxgroups ||
                                          (first && out.back().colkeys.back()[0] != ck[0])));
    if (fresh) {
      table t;
      if (split && first) t.title = s.columns[0] + " " + ck[0];
      out.push_back(t);
    }
    out.back().colkeys.push_back(ck);
  }
  for (table& t : out) {
    for (const auto& ck : t.colkeys) {
      double largest = 0;
      for (const auto& rk : g.rowkeys) {
        std::vector<std::string> key = rk;
        key.insert(key.end(), ck.begin(), ck.end());
        auto it = entries.find(key);
        if (it != entries.end() && it->second.st.times.n > 0) largest = std::max(largest, it->second.st.times.mean);
      }
      t.colunits.push_back(unitfor(s.units, largest));
    }
  }
  // A table of several pieces of the same first factor says which piece it is.
  for (std::size_t i = 0; i < out.size(); ++i)
    for (std::size_t j = 0; j < out.size(); ++j)
      if (out[j].title == out[i].title) ++out[i].pieces, out[i].piece += j <= i;
  return out;
}

std::map<std::vector<std::string>, entry> entriesof(const grid& g) {
  std::map<std::vector<std::string>, entry> entries;
  for (const auto& [key, runs] : g.runs) {
    std::vector<std::string> k = key.first;
    k.insert(k.end(), key.second.begin(), key.second.end());
    entry& e = entries[k];
    e.any = true;
    e.st = summarize(runs);
  }
  return entries;
}

const char* coarsemark = "†";
const char* coarsetex = "$^\\dagger$";

std::string caption(const grid& g, bool anycoarse) {
  std::string text =
      "Average CPU time of the search, its standard deviation, and the average number of passes, over the solved "
      "instances";
  if (!g.pooled.empty()) {
    text += "; pooled over ";
    for (std::size_t i = 0; i < g.pooled.size(); ++i) text += (i ? " and " : "") + g.pooled[i];
  }
  text += ".";
  if (anycoarse)
    text += std::string(" ") + coarsemark +
            ": most times lie below 0.1 ms, the resolution of output.txt, and the run has no finer ones "
            "(instances.csv): the figure says little.";
  return text;
}

// The mean and standard deviation of an entry in its column's unit, with the mark of
// times too coarse to mean much.
std::pair<std::string, std::string> timefigures(const entry& e, const unit& u, const std::string& mark) {
  const timestats& t = e.st.times;
  return {significant(t.mean / u.seconds) + (t.coarse ? mark : ""), significant(t.sd / u.seconds)};
}

bool anycoarse(const std::map<std::vector<std::string>, entry>& entries) {
  for (const auto& [k, e] : entries)
    if (e.st.times.coarse) return true;
  return false;
}

std::string label(const std::string& text) {
  std::string out;
  for (char c : text) out += std::isalnum((unsigned char)c) || c == '.' ? c : '-';
  return out;
}

}  // namespace

const char* direction(int pctneg) { return pctneg <= 50 ? "forward" : "backward"; }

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
    if (searchseconds(*rec, fine) < resolution && !fine) ++coarse;
  }
  return solved > 0 && 2 * coarse > solved;
}

std::string significant(double v) {
  if (v == 0 || !std::isfinite(v)) return v == 0 ? "0" : fixed(v, 0);
  int magnitude = int(std::floor(std::log10(std::fabs(v))));
  std::string text = fixed(v, std::max(0, 2 - magnitude));
  // Rounding may carry into the next power of ten: 9.996 is 10.0, not 10.00.
  double back = std::fabs(std::strtod(text.c_str(), nullptr));
  if (back >= std::pow(10.0, magnitude + 1)) text = fixed(v, std::max(0, 1 - magnitude));
  // Beyond three digits before the point the rest are zeros: 12345 is 12300.
  if (magnitude > 2) {
    double scale = std::pow(10.0, magnitude - 2);
    text = fixed(std::round(v / scale) * scale, 0);
  }
  return text;
}

std::string csvfield(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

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
        gen.push_back(it == r.gen.end() ? "" : it->second);
      }
      for (std::size_t i = 0; i < r.out.records.size(); ++i) {
        const record& rec = r.out.records[i];
        const network& net = r.networks[i];
        std::vector<std::string> f = {c.set, r.part, std::to_string(rec.instance)};
        if (net.read) f.insert(f.end(), {std::to_string(net.activities), std::to_string(net.arcs), fixed(net.os, 4)});
        else f.insert(f.end(), {"", "", ""});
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

std::string summarycsv(const collection& col) {
  std::vector<std::string> head = {"set",        "part",      "level",    "pctneg",      "dlextra",   "rate",
                                   "direction",  "instances", "solved",   "not_found",   "too_many_activities",
                                   "invalid_instance", "no_feasible_schedule", "time_limit", "timeout", "memory_limit",
                                   "not_run",    "degenerate", "cpu_mean", "cpu_stdev",  "time_source", "time_mean_ns",
                                   "time_sd_ns", "time_median_ns", "below_resolution", "coarse_times", "passes_mean",
                                   "passes_max", "npv_mean",  "peak_memory_kib"};
  if (col.verified)
    for (const char* w : verdictwords) head.push_back(std::string("verify_") + w);
  for (std::string& h : head) std::replace(h.begin(), h.end(), ' ', '_');
  std::string text = join(head);
  auto ns = [](double seconds) { return fixed(seconds * 1e9, 1); };
  auto line = [&](const cell& c, const std::string& part, const char* level, const std::vector<const run*>& runs) {
    groupstats g = summarize(runs);
    std::vector<std::string> f = {c.set, part, level, std::to_string(c.pctneg), std::to_string(c.dlextra), c.rate,
                                  direction(c.pctneg), std::to_string(g.instances), std::to_string(g.solved)};
    for (int s = 1; s < nstatus; ++s) f.push_back(std::to_string(g.count[s]));
    const timestats& t = g.times;
    f.insert(f.end(), {g.degenerateknown ? std::to_string(g.degenerate) : "", g.cpumean, g.cpustdev, t.source(),
                       t.n ? ns(t.mean) : "", t.n ? ns(t.sd) : "", t.n ? ns(t.median) : "", std::to_string(t.below),
                       t.coarse ? "yes" : "no", g.passesmean, g.passesmax, g.npvmean, g.peakmemory});
    if (col.verified)
      for (int w = 0; w < nverdicts; ++w) f.push_back(std::to_string(g.verdicts[w]));
    text += join(f);
  };
  for (const cell& c : col.cells) {
    std::vector<const run*> all;
    for (const run& r : c.runs) all.push_back(&r);
    line(c, c.runs.size() > 1 ? wholepart : c.runs[0].part, "cell", all);
    if (c.runs.size() > 1)
      for (const run& r : c.runs) line(c, r.part, "part", {&r});
  }
  return text;
}

std::string provenancecsv(const collection& col) {
  // The keys the sweep writes, in an order that reads well; any other scalar key follows.
  std::vector<std::string> keys = {"host",       "cpu_model",      "load_average",  "cores",          "host_jobs",
                                   "engine",     "jobs",           "start",         "end",            "wall_seconds",
                                   "exit_status", "signal",        "outcome",       "stopped_at",     "peak_memory_kib",
                                   "memory_limit_mib", "instance_time_limit", "time_bound", "repeat", "schedules",
                                   "solver",     "solver_version", "solver_commit", "solver_id",      "slurm_job_id",
                                   "slurm_array_job_id", "slurm_array_task_id", "parallel_seq"};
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

std::string checkshape(const shape& s) {
  std::vector<std::string> seen;
  for (const auto* list : {&s.rows, &s.columns})
    for (const std::string& f : *list) {
      if (std::find(std::begin(factors), std::end(factors), f) == std::end(factors))
        return "'" + f + "' is not a factor of the table (set, pctneg, dlextra, rate)";
      if (std::find(seen.begin(), seen.end(), f) != seen.end()) return "'" + f + "' is named twice in the table's layout";
      seen.push_back(f);
    }
  if (s.rows.empty()) return "the table needs at least one factor for its rows";
  for (const char* u : {"auto", "s", "ms", "us", "µs"})
    if (s.units == u) return "";
  return "--units " + s.units + ": one of auto, s, ms, us";
}

std::string summarymd(const collection& col, const shape& s) {
  grid g = makegrid(col, s);
  std::map<std::vector<std::string>, entry> entries = entriesof(g);
  std::vector<table> tables = tablesof(g, s, entries, false);
  table t = tables.empty() ? table{} : tables[0];
  std::string text = caption(g, anycoarse(entries)) + "\n\n|";
  for (const std::string& f : s.rows) text += " " + f + " |";
  for (std::size_t i = 0; i < t.colkeys.size(); ++i) {
    std::string u = t.colunits[i].md;
    // Piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the chained sum.
    text += " ";
    text += mdescape(collabel(s, t.colkeys[i]));
    text += ": CPU (" + u + ") | sd (" + u + ") | passes |";
  }
  text += "\n|";
  for (std::size_t i = 0; i < s.rows.size(); ++i) text += (s.rows[i] == "set" ? "---|" : "---:|");
  for (std::size_t i = 0; i < t.colkeys.size(); ++i) text += "---:|---:|---:|";
  text += "\n";
  for (const auto& rk : g.rowkeys) {
    text += "|";
    for (const std::string& v : rk) text.append(" ").append(mdescape(v)).append(" |");
    for (std::size_t i = 0; i < t.colkeys.size(); ++i) {
      std::vector<std::string> key = rk;
      key.insert(key.end(), t.colkeys[i].begin(), t.colkeys[i].end());
      auto it = entries.find(key);
      if (it == entries.end() || it->second.st.solved == 0) {
        text += " – | – | – |";
        continue;
      }
      auto [mean, sd] = timefigures(it->second, t.colunits[i], coarsemark);
      text += " " + mean + " | " + sd + " | " + it->second.st.passesmean + " |";
    }
    text += "\n";
  }
  return text;
}

std::string summarytex(const collection& col, const shape& s) {
  grid g = makegrid(col, s);
  std::map<std::vector<std::string>, entry> entries = entriesof(g);
  std::vector<table> tables = tablesof(g, s, entries, true);
  bool coarse = anycoarse(entries);
  std::size_t lead = s.rows.size();
  // Rows beyond what a page holds go into a longtable, which breaks across pages.
  bool longtable = g.rowkeys.size() > 35;
  std::string text = "% " + caption(g, coarse) + "\n% Needs \\usepackage{booktabs}" +
                     (longtable ? std::string(" and \\usepackage{longtable}") : std::string()) +
                     "; \\input this file where the tables go.\n";
  for (std::size_t n = 0; n < tables.size(); ++n) {
    const table& t = tables[n];
    // Column factors that every group of this table shares stand in its caption.
    std::size_t shared = t.title.empty() ? 0 : 1;
    std::string cap = texescape(caption(g, coarse));
    if (coarse) {
      std::size_t at = cap.find(coarsemark);
      if (at != std::string::npos) cap.replace(at, std::string(coarsemark).size(), coarsetex);
    }
    if (!t.heading().empty()) cap = texescape(t.heading()) + ". " + cap;
    std::string lab = "tab:maxnpv-summary" + (t.title.empty() ? std::string() : "-" + label(t.title)) +
                      (t.pieces > 1 ? "-" + std::to_string(t.piece) : std::string());
    std::string columns;
    for (std::size_t i = 0; i < lead; ++i) columns += s.rows[i] == "set" ? "l" : "r";
    for (std::size_t i = 0; i < t.colkeys.size(); ++i) columns += "rrr";
    std::string header;
    std::string groups(lead > 0 ? lead - 1 : 0, '&'), rules;
    for (std::size_t i = 0; i < t.colkeys.size(); ++i) {
      groups += " & \\multicolumn{3}{c}{" + texescape(collabel(s, t.colkeys[i], shared)) + "}";
      std::size_t from = lead + 3 * i + 1;
      rules += "\\cmidrule(lr){" + std::to_string(from) + "-" + std::to_string(from + 2) + "}";
    }
    header += groups + " \\\\\n" + rules + "\n";
    for (std::size_t i = 0; i < lead; ++i) header += (i ? " & " : "") + texescape(s.rows[i]);
    for (std::size_t i = 0; i < t.colkeys.size(); ++i) {
      std::string u = t.colunits[i].tex;
      header += " & CPU (" + u + ") & sd (" + u + ") & passes";
    }
    header += " \\\\\n";
    if (n) text += "\n";
    if (longtable) {
      text += "{\\small\\setlength{\\tabcolsep}{4pt}\n\\begin{longtable}{" + columns + "}\n";
      text += "\\caption{" + cap + "}\\label{" + lab + "}\\\\\n\\toprule\n" + header + "\\midrule\n\\endfirsthead\n";
      text += "\\caption[]{" + texescape(t.heading().empty() ? std::string("Continued") : t.heading() + ", continued") +
              ".}\\\\\n\\toprule\n" + header + "\\midrule\n\\endhead\n\\bottomrule\n\\endfoot\n";
    } else {
      text += "\\begin{table}[tbp]\n\\centering\n\\small\\setlength{\\tabcolsep}{4pt}\n\\caption{" + cap + "}\\label{" +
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
      bool newgroup = !previous.empty() && lead > 1 && previous[0] != rk[0];
      if (newgroup) text += "\\addlinespace\n";
      std::string line;
      for (std::size_t i = 0; i < lead; ++i) {
        // The outer row factors stand once, on the first row of their group.
        bool same = !previous.empty() && i + 1 < lead && std::equal(rk.begin(), rk.begin() + i + 1, previous.begin());
        line += (i ? " & " : "") + (same ? std::string() : texescape(rk[i]));
      }
      for (std::size_t i = 0; i < t.colkeys.size(); ++i) {
        std::vector<std::string> key = rk;
        key.insert(key.end(), t.colkeys[i].begin(), t.colkeys[i].end());
        auto it = entries.find(key);
        if (it == entries.end() || it->second.st.solved == 0) {
          line += " & -- & -- & --";
          continue;
        }
        auto [mean, sd] = timefigures(it->second, t.colunits[i], coarsetex);
        line += " & " + mean + " & " + sd + " & " + it->second.st.passesmean;
      }
      text += line + " \\\\\n";
      previous = rk;
    }
    text += longtable ? "\\end{longtable}}\n" : "\\bottomrule\n\\end{tabular}\n\\end{table}\n";
  }
  return text;
}

}  // namespace collect
