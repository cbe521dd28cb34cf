// results.csv, summary.csv, and the summary table as Markdown and as LaTeX (booktabs).
#include <algorithm>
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

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// What a group of runs adds up to. The CPU figures of a single run are those of its own
// statistics line; over several runs they are the solver's formula over all their records.
struct groupstats {
  int instances = 0, solved = 0, degenerate = 0;
  int count[nstatus] = {0, 0, 0, 0, 0};
  bool degenerateknown = true;
  std::string cpumean, cpustdev, passesmean, passesmax, npvmean;
  int agree = 0, differ = 0, notcompared = 0;
};

groupstats summarize(const std::vector<const run*>& runs) {
  groupstats g;
  std::vector<const record*> all;
  double passes = 0, npv = 0;
  long long most = 0;
  for (const run* r : runs) {
    if (!r->stderrkept) g.degenerateknown = false;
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
      if (!r->verdicts.empty()) {
        const std::string& w = r->verdicts[i].word;
        if (w == "agree") ++g.agree;
        else if (w == "differ") ++g.differ;
        else ++g.notcompared;
      }
    }
  }
  if (runs.size() == 1) {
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

std::string collabel(const shape& s, const std::vector<std::string>& key) {
  if (key.empty()) return "all";
  std::string label;
  for (std::size_t i = 0; i < key.size(); ++i) label += (i ? ", " : "") + s.columns[i] + " " + key[i];
  return label;
}

std::string caption(const grid& g) {
  std::string text =
      "Average CPU time in seconds, its standard deviation, and the average number of passes, over the solved "
      "instances";
  if (!g.pooled.empty()) {
    text += "; pooled over ";
    for (std::size_t i = 0; i < g.pooled.size(); ++i) text += (i ? " and " : "") + g.pooled[i];
  }
  return text + ".";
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

}  // namespace

const char* direction(int pctneg) { return pctneg <= 50 ? "forward" : "backward"; }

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
  std::vector<std::string> head = {"set",    "part",   "instance",  "activities", "arcs",      "order_strength",
                                   "pctneg", "dlextra", "rate",     "direction",  "status",    "npv",
                                   "passes", "cpu_seconds", "degenerate", "reason"};
  if (col.verified) head.insert(head.end(), {"verify", "verify_npv"});
  std::string text = join(head);
  for (const row& w : rows(col)) {
    std::vector<std::string> f = {w.c->set, w.r->part, std::to_string(w.rec->instance)};
    if (w.net->read)
      f.insert(f.end(), {std::to_string(w.net->activities), std::to_string(w.net->arcs), fixed(w.net->os, 4)});
    else
      f.insert(f.end(), {"", "", ""});
    f.insert(f.end(), {std::to_string(w.c->pctneg), std::to_string(w.c->dlextra), w.c->rate, direction(w.c->pctneg),
                       statusname(w.rec->st), w.rec->npv, w.rec->passes, w.rec->seconds,
                       w.r->stderrkept ? (w.degenerate ? "yes" : "no") : "", w.rec->reason});
    if (col.verified) f.insert(f.end(), {w.ver->word, w.ver->npv});
    text += join(f);
  }
  return text;
}

std::string summarycsv(const collection& col) {
  std::vector<std::string> head = {"set",        "part",       "pctneg",    "dlextra",  "rate",
                                   "direction",  "instances",  "solved",    "not_found", "too_many_activities",
                                   "invalid_instance", "no_feasible_schedule", "degenerate", "cpu_mean", "cpu_stdev",
                                   "passes_mean", "passes_max", "npv_mean"};
  if (col.verified) head.insert(head.end(), {"verify_agree", "verify_differ", "verify_not_compared"});
  std::string text = join(head);
  auto line = [&](const cell& c, const std::string& part, const std::vector<const run*>& runs) {
    groupstats g = summarize(runs);
    std::vector<std::string> f = {c.set, part, std::to_string(c.pctneg), std::to_string(c.dlextra), c.rate,
                                  direction(c.pctneg), std::to_string(g.instances), std::to_string(g.solved)};
    for (int s = 1; s < nstatus; ++s) f.push_back(std::to_string(g.count[s]));
    f.insert(f.end(), {g.degenerateknown ? std::to_string(g.degenerate) : "", g.cpumean, g.cpustdev, g.passesmean,
                       g.passesmax, g.npvmean});
    if (col.verified) f.insert(f.end(), {std::to_string(g.agree), std::to_string(g.differ), std::to_string(g.notcompared)});
    text += join(f);
  };
  for (const cell& c : col.cells) {
    std::vector<const run*> all;
    for (const run& r : c.runs) all.push_back(&r);
    line(c, "", all);
    if (c.runs.size() > 1)
      for (const run& r : c.runs) line(c, r.part, {&r});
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
  return "";
}

std::string summarymd(const collection& col, const shape& s) {
  grid g = makegrid(col, s);
  std::string text = caption(g) + "\n\n|";
  for (const std::string& f : s.rows) text += " " + f + " |";
  for (const auto& ck : g.colkeys) {
    std::string label = mdescape(collabel(s, ck));
    text += " " + label + ": CPU (s) | sd (s) | passes |";
  }
  text += "\n|";
  for (std::size_t i = 0; i < s.rows.size(); ++i) text += (s.rows[i] == "set" ? "---|" : "---:|");
  for (std::size_t i = 0; i < g.colkeys.size(); ++i) text += "---:|---:|---:|";
  text += "\n";
  for (const auto& rk : g.rowkeys) {
    text += "|";
    for (const std::string& v : rk) text.append(" ").append(mdescape(v)).append(" |");
    for (const auto& ck : g.colkeys) {
      auto it = g.runs.find({rk, ck});
      if (it == g.runs.end()) {
        text += " – | – | – |";
        continue;
      }
      groupstats st = summarize(it->second);
      auto shown = [](const std::string& v) { return v.empty() ? std::string("–") : v; };
      text.append(" ").append(shown(st.solved ? st.cpumean : "")).append(" | ");
      text.append(shown(st.solved ? st.cpustdev : "")).append(" | ").append(shown(st.passesmean)).append(" |");
    }
    text += "\n";
  }
  return text;
}

std::string summarytex(const collection& col, const shape& s) {
  grid g = makegrid(col, s);
  std::size_t lead = s.rows.size();
  std::string text = "% " + caption(g) + "\n% Needs \\usepackage{booktabs}.\n\\begin{tabular}{";
  for (std::size_t i = 0; i < lead; ++i) text += s.rows[i] == "set" ? "l" : "r";
  for (std::size_t i = 0; i < g.colkeys.size(); ++i) text += "rrr";
  text += "}\n\\toprule\n";
  std::string groups(lead > 0 ? lead - 1 : 0, '&'), rules;
  for (std::size_t i = 0; i < g.colkeys.size(); ++i) {
    groups += " & \\multicolumn{3}{c}{" + texescape(collabel(s, g.colkeys[i])) + "}";
    std::size_t from = lead + 3 * i + 1;
    rules += "\\cmidrule(lr){" + std::to_string(from) + "-" + std::to_string(from + 2) + "}";
  }
  text += groups + " \\\\\n" + rules + "\n";
  for (std::size_t i = 0; i < lead; ++i) text += (i ? " & " : "") + texescape(s.rows[i]);
  for (std::size_t i = 0; i < g.colkeys.size(); ++i) text += " & CPU (s) & sd (s) & passes";
  text += " \\\\\n\\midrule\n";
  std::vector<std::string> previous;
  for (const auto& rk : g.rowkeys) {
    bool newgroup = !previous.empty() && lead > 1 && previous[0] != rk[0];
    if (newgroup) text += "\\addlinespace\n";
    std::string line;
    for (std::size_t i = 0; i < lead; ++i) {
      // The outer row factors stand once, on the first row of their group.
      bool same = !previous.empty() && i + 1 < lead &&
                  std::equal(rk.begin(), rk.begin() + i + 1, previous.begin());
      line += (i ? " & " : "") + (same ? std::string() : texescape(rk[i]));
    }
    for (const auto& ck : g.colkeys) {
      auto it = g.runs.find({rk, ck});
      if (it == g.runs.end() || summarize(it->second).solved == 0) {
        line += " & -- & -- & --";
        continue;
      }
      groupstats st = summarize(it->second);
      line += " & " + st.cpumean + " & " + st.cpustdev + " & " + st.passesmean;
    }
    text += line + " \\\\\n";
    previous = rk;
  }
  text += "\\bottomrule\n\\end{tabular}\n";
  return text;
}

}  // namespace collect
