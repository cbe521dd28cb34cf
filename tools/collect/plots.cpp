// The plots: for each a data file with exactly the points drawn, a gnuplot script that
// a researcher can restyle, and the PNG, SVG and PDF gnuplot draws from them.
//
// Sized for sweeps of any size: gnuplot reads each data file once (the box plot's boxes
// are computed here, not by gnuplot from every time), points that fall on the same spot
// of the picture are drawn once, and beyond 40 cells the boxes are of sets and pctneg, or
// of sets. A picture is drawn under a temporary name and renamed into place once whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "collect/collect.h"
#include "common/folders.h"

namespace fs = std::filesystem;

namespace collect {
namespace {

// Sized for print: a PNG of 1600 pixels across keeps its lettering legible at the width of
// a journal column. The SVG gets the same size and fonts, so that every font set in a
// script (the cell names' smaller one) keeps its proportion in both; the PDF is the same
// picture at 8 by 6 inches, every font and point scaled down alike. Enhanced text draws the powers of ten; every string that comes
// from the data (set names) is noenhanced.
const char* terminals[] = {"set terminal pngcairo size 1600,1200 font 'sans,30' linewidth 3 enhanced",
                           "set terminal svg size 1600,1200 font 'sans,30' linewidth 3 enhanced",
                           "set terminal pdfcairo size 8in,6in font 'sans,30' fontscale 0.36 linewidth 1.5 pointscale 0.5 enhanced"};
const char* colours[] = {"#1f5fa8", "#c8501e"};
const char* faint[] = {"#701f5fa8", "#70c8501e"};  // the same, see-through: many points overlap
const int gnuplotseconds = 120;

// Colours that stay apart from each other on white, for series by set; beyond them the
// point shapes change, so that no two series look alike.
const char* palette[] = {"#1f5fa8", "#c8501e", "#2e8b3a", "#8e3fa8", "#d4a017", "#17a8b8", "#b8175e", "#6b4c2a",
                         "#7f7f7f", "#9acd32", "#ff7f50", "#4b0082", "#008080", "#ff1493", "#556b2f", "#d2691e",
                         "#00008b", "#bc8f8f", "#20b2aa", "#800000"};
const int npalette = int(sizeof palette / sizeof palette[0]);
const int shapes[] = {7, 5, 9, 11, 13};  // filled circle, square, triangles, diamond

// Points closer than this share of an axis stand on one spot of the picture.
const double spotsx = 200, spotsy = 150;
// Boxes of the box plot before cells are pooled.
const std::size_t mostboxes = 40;

std::string num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// A gnuplot string in single quotes, where only the quote itself needs doubling.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char ch : s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
  return out + "'";
}

// A gnuplot string in double quotes, its line ends as \n: for labels of several lines.
std::string dquote(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '\n') {
      out += "\\n";
      continue;
    }
    if (ch == '"' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out + "\"";
}

// A title, and under it the lines of note (apart at each line end).
std::string title(const std::string& text, const std::string& note) {
  std::string t = "set title " + quote(text);
  for (std::size_t at = 0; at < note.size();) {
    std::size_t end = std::min(note.find('\n', at), note.size());
    t += " . \"\\n\" . " + quote(note.substr(at, end - at));
    at = end + 1;
  }
  return t + " noenhanced\n";
}

std::string leftoff(int zeros) {
  if (zeros == 0) return "";
  return std::to_string(zeros) + (zeros == 1 ? " instance" : " instances") +
         " with time 0.0000 left off the logarithmic axis";
}

// The unit of a time axis: the largest in which the largest time reaches 1, unless asked.
struct timeunit {
  std::string name;
  double seconds = 1;
};

timeunit unitof(const std::string& asked, double largest) {
  if (asked == "s") return {"s", 1};
  if (asked == "ms") return {"ms", 1e-3};
  if (asked == "us" || asked == "µs") return {"µs", 1e-6};
  if (largest >= 1) return {"s", 1};
  if (largest >= 1e-3) return {"ms", 1e-3};
  return {"µs", 1e-6};
}

// Explicit ranges: gnuplot refuses a range of a single value, and a point on the border
// of a logarithmic axis is hard to see.
struct extent {
  bool any = false;
  double lo = 0, hi = 0;
  void add(double v) {
    lo = any ? std::min(lo, v) : v, hi = any ? std::max(hi, v) : v;
    any = true;
  }
  double from(bool log) const { return !any ? (log ? 0.1 : 0) : log ? lo / 1.6 : lo - 0.05 * std::max(hi - lo, 1.0); }
  double to(bool log) const { return !any ? (log ? 10 : 1) : log ? hi * 1.6 : hi + 0.05 * std::max(hi - lo, 1.0); }
  // Range and tics of a logarithmic axis: powers of ten where the range spans three of
  // them or more, otherwise 1, 2 and 5 times the powers, written out.
  std::string logaxis(const char* axis) const {
    double a0 = from(true), a1 = to(true);
    std::string a = axis;
    std::string text = "set logscale " + a + "\nset " + a + "range [" + num(a0) + ":" + num(a1) + "]\n";
    std::vector<double> tics;
    for (int e = int(std::floor(std::log10(a0))); e <= int(std::ceil(std::log10(a1))); ++e)
      for (double m : {1.0, 2.0, 5.0}) {
        double t = m * std::pow(10.0, e);
        if (t >= a0 && t <= a1) tics.push_back(t);
      }
    int decades = 0;
    for (double t : tics) decades += std::fabs(std::log10(t) - std::round(std::log10(t))) < 1e-9;
    if (decades >= 3) return text + "set format " + a + " '10^{%L}'\n";
    text += "set " + a + "tics (";
    for (std::size_t i = 0; i < tics.size(); ++i) text += (i ? ", " : "") + num(tics[i]);
    return text + ")\nset format " + a + " '%g'\n";
  }
  // Where v stands along the axis, from 0 to 1.
  double place(double v, bool log) const {
    double a0 = from(log), a1 = to(log);
    if (log) return (std::log(v) - std::log(a0)) / (std::log(a1) - std::log(a0));
    return (v - a0) / (a1 - a0);
  }
};

// The points of a scatter plot, each series drawn once per spot of the picture, with the
// number of instances on it.
struct scatter {
  struct point {
    std::string series;
    double x, y;
  };
  std::vector<point> points;
  extent xs, ys;
  bool logx = false, logy = true;
  void add(const std::string& series, double x, double y) {
    points.push_back({series, x, y});
    xs.add(x), ys.add(y);
  }
  // "series x y count" lines in the order of the points' first instance; the count of
  // points drawn goes to drawn.
  std::string lines(std::size_t& drawn) const {
    std::map<std::tuple<std::string, long, long>, std::size_t> spot;
    std::vector<std::pair<const point*, long>> kept;
    for (const point& p : points) {
      auto key = std::make_tuple(p.series, std::lround(xs.place(p.x, logx) * spotsx), std::lround(ys.place(p.y, logy) * spotsy));
      auto [it, fresh] = spot.emplace(key, kept.size());
      if (fresh) kept.push_back({&p, 0});
      ++kept[it->second].second;
    }
    std::string text;
    for (auto& [p, count] : kept) text += p->series + " " + num(p->x) + " " + num(p->y) + " " + std::to_string(count) + "\n";
    drawn = kept.size();
    return text;
  }
};

std::string spotnote(std::size_t points, std::size_t drawn, const char* what = "instances") {
  return "# " + std::to_string(points) + " " + what + " drawn as " + std::to_string(drawn) +
         " points: those of a series on the same spot of the picture (a " + num(spotsx) + "th of its width, a " +
         num(spotsy) + "th of its height)\n# are drawn once, the last column says how many; results.csv has every one.\n";
}

// The style of series i of many: a colour of the palette, and past it another shape.
std::string seriesstyle(std::size_t i) {
  return std::string("lc rgb '") + palette[i % npalette] + "' pt " + std::to_string(shapes[(i / npalette) % 5]);
}

std::string plotline(const std::vector<std::string>& clauses) {
  // Nothing to draw still gives a picture, and says so, rather than a gnuplot error.
  if (clauses.empty())
    return "unset logscale\nunset xtics\nunset ytics\nset xrange [0:1]\nset yrange [0:1]\n"
           "set label 'no solved instance to draw' at graph 0.5, graph 0.5 center\nplot 1/0 notitle\n";
  std::string b = "plot ";
  for (std::size_t i = 0; i < clauses.size(); ++i) b += (i ? ", \\\n     " : "") + clauses[i];
  return b + "\n";
}

struct plot {
  std::string name, data, body;  // body: the settings and the plot command
};

std::string script(const plot& p, const std::string& what) {
  std::string s = "# " + what + "\n";
  s += "# Made by maxnpv-sweep collect from results.csv; the points are in " + p.name + ".dat.\n";
  s += "# Redraw in this folder with: gnuplot " + p.name + ".gp   (writes " + p.name + ".png, " + p.name + ".svg and " +
       p.name + ".pdf;\n# gnuplot -e \"out='other'\" " + p.name + ".gp writes other.png, ...)\n\n";
  s += "if (!exists(\"out\")) out = " + quote(p.name) + "\n";
  s += std::string(terminals[0]) + "\nset output out . '.png'\n";
  s += p.body;
  s += "\n" + std::string(terminals[1]) + "\nset output out . '.svg'\nreplot\n";
  s += "\n" + std::string(terminals[2]) + "\nset output out . '.pdf'\nreplot\nunset output\n";
  return s;
}

// The time of a solved instance, 0 when it printed 0.0000 and there is no finer one.
double timeof(const row& w) {
  bool fine = false;
  return searchseconds(*w.rec, fine);
}

// Where the censored instances stand: each run's limit, computed once.
struct limits {
  std::map<const run*, double> of;
  double at(const row& w) {
    auto [it, fresh] = of.emplace(w.r, 0.0);
    if (fresh) it->second = censorlimit(*w.r);
    return it->second;
  }
};

// The largest time drawn: of the solved instances, and the limits of the censored ones.
double largesttime(const std::vector<row>& all, limits& lim) {
  double most = 0;
  for (const row& w : all) {
    if (w.rec->st == status::optimal) most = std::max(most, timeof(w));
    else if (censored(w.rec->st)) most = std::max(most, lim.at(w));
  }
  return most;
}

std::string unitnote(const timeunit& u) {
  return "# Times in " + u.name + ": the median of instances.csv where the run has it, else output.txt's record.\n";
}

// Lines of at most width characters, broken at spaces.
std::string wrap(const std::string& text, std::size_t width) {
  std::string out, line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > width) out += line + "\n", line.clear();
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return out + line;
}

std::string lines(const std::vector<std::string>& notes) {
  std::string out;
  for (const std::string& n : notes)
    if (!n.empty()) out += (out.empty() ? "" : "\n") + n;
  return out;
}

std::string joined(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + "; " + b; }

std::string censorednote(int drawn, int unknown) {
  std::string text;
  if (drawn) text = std::to_string(drawn) + " unsolved (limit, time bound, memory) drawn at their limit";
  if (unknown)
    text += (text.empty() ? "" : "; ") + std::to_string(unknown) + " unsolved without a known limit not drawn";
  return text;
}

// The legend entry of the censored instances, drawn at their limit as open triangles.
const char* censoredstyle = "pt 8 ps 1.1 lw 1.5 lc rgb 'black'";
std::string censoredkey(int n) {
  return "keyentry with points " + std::string(censoredstyle) + " title " +
         quote("unsolved, at their limit (" + std::to_string(n) + ")");
}

// How many instances ended how, for the plots' titles: none left unsaid.
std::string outcomes(const std::vector<row>& all) {
  int count[nstatus] = {};
  for (const row& w : all) ++count[int(w.rec->st)];
  int refused = count[int(status::notfound)] + count[int(status::toomany)] + count[int(status::invalid)];
  std::pair<int, const char*> parts[] = {
      {count[int(status::optimal)], "solved"},
      {count[int(status::timelimit)], "at their time limit"},
      {count[int(status::timeout)] + count[int(status::notrun)], "left by a time bound"},
      {count[int(status::memorylimit)], "at the memory limit"},
      {refused, "refused"},
      {count[int(status::infeasible)], "infeasible"}};
  std::string text;
  for (auto [n, what] : parts)
    if (n > 0 || text.empty()) text += (text.empty() ? "Of them " : ", ") + std::to_string(n) + " " + what;
  return text + ".";
}

// The family of an instance for cpu-activities: its values of the factors asked for.
std::string familyof(const row& w, const std::vector<std::string>& factors) {
  std::string name;
  for (const std::string& f : factors) {
    std::string v = f == "set"      ? w.c->set
                    : f == "pctneg" ? "p" + std::to_string(w.c->pctneg)
                    : f == "dlextra" ? "d" + std::to_string(w.c->dlextra)
                    : f == "rate"   ? "r" + w.c->rate
                                    : std::string(direction(w.c->pctneg));
    name += (name.empty() ? "" : " ") + v;
  }
  return name.empty() ? "all" : name;
}

// Families beyond this many are drawn without a legend entry each; their slopes stay in
// the data file.
const std::size_t mostkeys = 24;

plot slopesplot(const std::vector<std::string>& groups, const std::vector<std::string>& subs,
                const std::vector<std::pair<std::size_t, std::size_t>>& place, const std::vector<fit>& fits,
                const std::vector<bool>& fitted, const std::vector<std::string>& names, const shape& s,
                const std::string& runs);

// cpu-activities, and beside it cpu-slopes: each family's slope with its interval, which
// stays readable where the families are too many for the first one's legend.
plot cputimeactivities(const std::vector<row>& all, const shape& s, const std::string& runs, limits& lim,
                       plot& slopes) {
  plot p{"cpu-activities", "", ""};
  // Where a family stands in cpu-slopes: its value of the first factor, and of the others.
  std::vector<std::string> first(s.families.begin(), s.families.begin() + (s.families.empty() ? 0 : 1)),
      rest(s.families.begin() + (s.families.empty() ? 0 : 1), s.families.end());
  std::vector<std::string> groups, subs;
  std::vector<std::pair<std::size_t, std::size_t>> place;
  timeunit u = unitof(s.units, largesttime(all, lim));
  std::vector<std::string> names;
  std::map<std::string, std::size_t> id;
  struct family {
    scatter pts;
    std::vector<std::pair<double, double>> fitpoints;
    std::set<const cell*> coarse;
    int censored = 0;
  };
  std::vector<family> fams;
  std::map<const cell*, std::vector<const record*>> ofcell;
  for (const row& w : all) ofcell[w.c].push_back(w.rec);
  std::map<const cell*, bool> coarse;
  for (auto& [c, recs] : ofcell) coarse[c] = coarsetimes(recs);
  int zeros = 0, drawncensored = 0, unknown = 0;
  extent xs, ys;
  for (const row& w : all) {
    if (!w.net->read || !timed(w.rec->st)) continue;
    std::string name = familyof(w, s.families);
    auto [it, fresh] = id.emplace(name, names.size());
    if (fresh) {
      names.push_back(name), fams.emplace_back();
      std::string g = familyof(w, first), sub = familyof(w, rest);
      auto at = [](std::vector<std::string>& v, const std::string& x) {
        std::size_t i = std::size_t(std::find(v.begin(), v.end(), x) - v.begin());
        if (i == v.size()) v.push_back(x);
        return i;
      };
      place.push_back({at(groups, g), at(subs, sub)});
    }
    family& f = fams[it->second];
    double x = w.net->activities;
    if (w.rec->st != status::optimal) {
      double limit = lim.at(w) / u.seconds;
      if (limit <= 0) {
        ++unknown;
        continue;
      }
      f.pts.add("c", x, limit), ++f.censored, ++drawncensored;
      xs.add(x), ys.add(limit);
      continue;
    }
    // A cell whose times lie mostly below output.txt's resolution is drawn, not fitted.
    if (coarse[w.c]) f.coarse.insert(w.c);
    double t = timeof(w) / u.seconds;
    if (t <= 0) {
      ++zeros;
      continue;
    }
    f.pts.add("i", x, t);
    xs.add(x), ys.add(t);
    if (!coarse[w.c]) f.fitpoints.push_back({x, t});
  }
  std::vector<fit> fits(fams.size());
  std::vector<bool> fitted(fams.size());
  std::string table, blocks;
  std::size_t points = 0, drawn = 0;
  for (std::size_t i = 0; i < fams.size(); ++i) {
    family& f = fams[i];
    fitted[i] = fitslope(f.fitpoints, fits[i]);
    std::string id = std::to_string(i + 1);
    char line[256];
    if (fitted[i]) {
      std::snprintf(line, sizeof line,
                    "# family %s: %s: slope %.9g [%.9g, %.9g], CPU %s = exp(%.9g) * activities^slope, %d instances",
                    id.c_str(), names[i].c_str(), fits[i].slope, fits[i].lo, fits[i].hi, u.name.c_str(),
                    fits[i].intercept, fits[i].n);
    } else {
      std::snprintf(line, sizeof line, "# family %s: %s: no fit (fewer than two network sizes solved)", id.c_str(),
                    names[i].c_str());
    }
    table += line;
    if (!f.coarse.empty())
      table += ", " + std::to_string(f.coarse.size()) + (f.coarse.size() == 1 ? " cell" : " cells") +
               " below 0.1 ms left out";
    table += "\n";
    f.pts.xs = xs, f.pts.ys = ys, f.pts.logx = true;
    std::size_t n = 0;
    std::string body = f.pts.lines(n);
    points += f.pts.points.size(), drawn += n;
    // "none": a block is never empty, so that gnuplot's index counts every family.
    blocks += "# block " + std::to_string(i) + ": " + names[i] + "\nnone 1 NaN 0\n" + body;
    if (fitted[i]) {
      double lo = f.fitpoints[0].first, hi = lo;
      for (auto [x, y] : f.fitpoints) lo = std::min(lo, x), hi = std::max(hi, x);
      // The fitted line between the smallest and the largest size it was fitted on.
      for (double x : {lo, hi}) {
        double y = std::exp(fits[i].intercept) * std::pow(x, fits[i].slope);
        blocks += "fit " + num(x) + " " + num(y) + "\n";
        ys.add(y);
      }
    }
    blocks += "\n\n";
  }
  std::string factorlist;
  for (const std::string& x : s.families) factorlist += (factorlist.empty() ? "" : ", ") + x;
  p.data = "# CPU time against network size, a series per family (" + (factorlist.empty() ? "all" : factorlist) +
           "), a block of the file each (gnuplot's index).\n"
           "# Columns: series, activities (without the dummies), CPU time[, count].\n"
           "# i: a solved instance whose time is above 0; c: an unsolved instance (stopped at its time\n"
           "# limit, left by its run's time bound or memory limit) drawn at its limit; fit: the least-squares\n"
           "# line of log(time) on log(activities) over the family's solved instances, between the smallest\n"
           "# and the largest size; the slope's interval is 95 % (Student's t, n - 2 degrees of freedom).\n"
           "# Cells whose times lie mostly below 0.1 ms, the resolution of output.txt, with no finer ones\n"
           "# are drawn but left out of the fits.\n";
  p.data += unitnote(u) + table;
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += spotnote(points, drawn);
  p.data += blocks;
  std::string& b = p.body;
  b += "set xlabel 'activities (without the dummies)'\nset ylabel 'CPU time (" + u.name + ")'\n";
  b += xs.logaxis("x") + ys.logaxis("y");
  bool keys = fams.size() <= mostkeys;
  std::string font = fams.size() > 12 ? "16" : "20";
  b += "set grid\n";
  // Few families: the legend in the corner that times growing with size leave empty.
  if (!keys) b += "unset key\n";
  else if (fams.size() <= 8)
    b += "set key inside top left Left reverse samplen 1.5 opaque box font '," + font + "' noenhanced\n";
  else b += "set key outside right top vertical Left reverse samplen 1.5 width -4 font '," + font + "' noenhanced\n";
  std::string note = lines(
      {wrap(runs, 76), wrap(joined(leftoff(zeros), censorednote(drawncensored, unknown)), 76),
       keys ? "" : std::to_string(fams.size()) + " families: each slope with its interval in cpu-activities.dat"});
  b += "set title font ',22'\n" +
       title("CPU time against network size: slope per family, fitted on its solved instances [95 % interval]", note);
  std::vector<std::string> clauses;
  std::string file = "'" + p.name + ".dat'";
  // Points first, see-through, then every line over them: no series hides another's fit.
  for (std::size_t i = 0; i < fams.size(); ++i) {
    std::string idx = " index " + std::to_string(i);
    std::string colour = palette[i % npalette], pt = std::to_string(shapes[(i / npalette) % 5]);
    bool any = false;
    for (const scatter::point& q : fams[i].pts.points) any = any || q.series == "i";
    if (any)
      clauses.push_back(file + idx + " using 2:(strcol(1) eq 'i' ? $3 : NaN) with points pt " + pt +
                        " ps 0.6 lc rgb '#60" + colour.substr(1) + "' notitle");
    if (fams[i].censored)
      clauses.push_back(file + idx + " using 2:(strcol(1) eq 'c' ? $3 : NaN) with points pt 8 ps 1.1 lw 1.5 lc rgb '" +
                        colour + "' notitle");
  }
  for (std::size_t i = 0; i < fams.size(); ++i) {
    std::string idx = " index " + std::to_string(i);
    std::string colour = palette[i % npalette], pt = std::to_string(shapes[(i / npalette) % 5]);
    char legend[128];
    if (fitted[i]) std::snprintf(legend, sizeof legend, ": %.2f [%.2f, %.2f]", fits[i].slope, fits[i].lo, fits[i].hi);
    else std::snprintf(legend, sizeof legend, ": no fit");
    std::string left;
    if (!fams[i].coarse.empty())
      left = " (" + std::to_string(fams[i].coarse.size()) + (fams[i].coarse.size() == 1 ? " cell" : " cells") +
             " below 0.1 ms left out)";
    std::string key = keys ? "title " + quote(names[i] + legend + left) : "notitle";
    if (fitted[i])
      clauses.push_back(file + idx + " using 2:(strcol(1) eq 'fit' ? $3 : NaN) with linespoints pt " + pt +
                        " ps 1.4 lw 3 lc rgb '" + colour + "' " + key);
    else if (keys)
      clauses.push_back("keyentry with points pt " + pt + " lc rgb '" + colour + "' " + key);
  }
  if (drawncensored && keys) clauses.push_back(censoredkey(drawncensored));
  b += plotline(clauses);
  slopes = slopesplot(groups, subs, place, fits, fitted, names, s, runs);
  return p;
}

plot slopesplot(const std::vector<std::string>& groups, const std::vector<std::string>& subs,
                const std::vector<std::pair<std::size_t, std::size_t>>& place, const std::vector<fit>& fits,
                const std::vector<bool>& fitted, const std::vector<std::string>& names, const shape& s,
                const std::string& runs) {
  plot p{"cpu-slopes", "", ""};
  std::string factorlist;
  for (const std::string& x : s.families) factorlist += (factorlist.empty() ? "" : ", ") + x;
  p.data = "# The fitted slope of CPU time against activities (log-log) of each family of cpu-activities (" +
           (factorlist.empty() ? std::string("all") : factorlist) +
           "),\n# with its 95 % interval (Student's t, n - 2 degrees of freedom).\n"
           "# Columns: slope, family (its number in cpu-activities.dat), x, slope, low, high, instances fitted.\n"
           "# x: the family's value of the first factor (1, 2, ...), set apart by its other factors.\n";
  extent ys;
  std::size_t drawn = 0;
  double width = 0.8 / double(std::max<std::size_t>(subs.size(), 1));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!fitted[i]) continue;
    double x = double(place[i].first + 1) + (double(place[i].second) - (double(subs.size()) - 1) / 2) * width;
    p.data += "slope " + std::to_string(i + 1) + " " + num(x) + " " + num(fits[i].slope) + " " + num(fits[i].lo) + " " +
              num(fits[i].hi) + " " + std::to_string(fits[i].n) + "\n";
    ys.add(fits[i].lo), ys.add(fits[i].hi);
    ++drawn;
  }
  std::string& b = p.body;
  std::size_t n = groups.size();
  b += "set xrange [0.5:" + std::to_string(n) + ".5]\nset yrange [" + num(ys.from(false)) + ":" + num(ys.to(false)) + "]\n";
  b += "set ylabel 'slope (time ∝ activities^{slope})'\nset xlabel " +
       quote(s.families.empty() ? std::string("all") : s.families[0]) + " noenhanced\n";
  std::string tics;
  for (std::size_t i = 0; i < n; ++i) tics += (i ? ", " : "") + quote(groups[i]) + " " + std::to_string(i + 1);
  bool level = n <= 8;
  b += std::string("set xtics ") + (level ? "" : "rotate by 90 right ") + "nomirror noenhanced font '," +
       (n > 24 ? "16" : "22") + "'\n";
  if (n > 0) b += "set xtics (" + tics + ")\n";
  b += "set grid ytics\nset key outside below center horizontal samplen 1 font ',20' noenhanced\n";
  b += "set title font ',22'\n" + title("Fitted slope per family with its 95 % interval", wrap(runs, 76));
  std::vector<std::string> clauses;
  for (std::size_t j = 0; j < subs.size() && drawn; ++j) {
    std::string members = "";
    for (std::size_t i = 0; i < names.size(); ++i)
      if (place[i].second == j && fitted[i]) members += (members.empty() ? "" : " || ") + ("$2 == " + std::to_string(i + 1));
    if (members.empty()) continue;
    clauses.push_back("'" + p.name + ".dat' using (strcol(1) eq 'slope' && (" + members +
                      ") ? $3 : NaN):4:5:6 with yerrorbars pt " + std::to_string(shapes[(j / npalette) % 5]) +
                      " ps 1.2 lw 2 lc rgb '" + palette[j % npalette] + "' title " + quote(subs[j]));
  }
  b += plotline(clauses);
  return p;
}

plot passespctneg(const std::vector<row>& all, const std::string& runs) {
  plot p{"passes-pctneg", "", ""};
  std::vector<std::string> sets;
  std::map<std::string, int> id;
  std::string means;
  std::map<std::pair<int, int>, std::pair<double, int>> groups;  // (set, pctneg) -> sum, count
  scatter pts;
  pts.xs.add(-5), pts.xs.add(105);
  for (const row& w : all) {
    if (w.rec->st != status::optimal) continue;
    auto [it, fresh] = id.emplace(w.c->set, int(sets.size()) + 1);
    if (fresh) sets.push_back(w.c->set);
    double passes = std::strtod(w.rec->passes.c_str(), nullptr);
    pts.add("instance-" + std::to_string(it->second), w.c->pctneg, passes);
    auto& g = groups[{it->second, w.c->pctneg}];
    g.first += passes, g.second += 1;
  }
  for (auto& [key, g] : groups)
    means += "mean " + std::to_string(key.first) + " " + std::to_string(key.second) + " " + num(g.first / g.second) + "\n";
  // A logarithmic axis where the counts span two orders of magnitude; passes are 1 or more.
  pts.logy = pts.ys.any && pts.ys.lo >= 1 && pts.ys.hi >= 100 * pts.ys.lo;
  std::size_t drawn = 0;
  std::string points = pts.lines(drawn);
  // "instance-<set> pctneg passes count" as "instance <set> pctneg passes count".
  for (std::size_t at = 0; (at = points.find("instance-", at)) != std::string::npos; at += 9) points[at + 8] = ' ';
  p.data = "# Search passes against the percentage of negative cash flows.\n"
           "# Columns: series, set number, pctneg, passes[, instances].\n"
           "# instance: the solved instances; mean: the mean over the solved instances of a set\n"
           "# and pctneg, all cells of that set and pctneg together.\n";
  for (std::size_t i = 0; i < sets.size(); ++i) p.data += "# set " + std::to_string(i + 1) + ": " + sets[i] + "\n";
  p.data += spotnote(pts.points.size(), drawn);
  p.data += points + means;
  std::string& b = p.body;
  if (pts.logy) b += pts.ys.logaxis("y");
  else b += "set yrange [0:*]\n";
  b += "set xlabel 'negative cash flows (% of the activities)'\nset ylabel 'search passes'\n";
  // The legend stands right of the plot, in as many columns as the sets need.
  std::string font = sets.size() > 12 ? "18" : sets.size() > 6 ? "22" : "26";
  b += "set grid\nset key outside right top vertical Left reverse samplen 1.5 maxrows 24 font '," + font +
       "' noenhanced\nset xrange [-5:105]\nset xtics 0,10,100\n";
  // Only the solved have passes: the title says how many the others are.
  b += "set title font ',22'\n" + title("Search passes of the solved instances against the share of negative cash flows",
                                        wrap(runs, 76));
  b += "set arrow from 50, graph 0 to 50, graph 1 nohead dt 3 lc rgb 'grey40'\n";
  b += "set label 'forward' at 48, graph 0.95 right tc rgb 'grey40'\n"
       "set label 'backward' at 52, graph 0.95 left tc rgb 'grey40'\n";
  // The instances are spread sideways a little so that equal counts stay visible; the
  // data file keeps their own pctneg.
  b += "spread(x) = x + 3 * (rand(0) - 0.5)\n";
  std::vector<std::string> clauses;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    std::string n = std::to_string(i + 1), style = seriesstyle(i);
    clauses.push_back("'" + p.name + ".dat' using (spread($3)):(strcol(1) eq 'instance' && $2 == " + n +
                      " ? $4 : NaN) with points ps 0.5 " + style + " notitle");
    clauses.push_back("'" + p.name + ".dat' using 3:(strcol(1) eq 'mean' && $2 == " + n +
                      " ? $4 : NaN) with linespoints ps 1.3 lw 2 " + style + " title " + quote(sets[i]));
  }
  b += plotline(clauses);
  return p;
}

plot cputimeorder(const std::vector<row>& all, const shape& s, const std::string& runs, limits& lim) {
  plot p{"cpu-orderstrength", "", ""};
  timeunit u = unitof(s.units, largesttime(all, lim));
  int zeros = 0, drawncensored = 0, unknown = 0;
  std::vector<std::string> sets;
  std::map<std::string, std::size_t> id;
  scatter pts;
  pts.xs.add(0), pts.xs.add(1);
  for (const row& w : all) {
    if (!w.net->read || !timed(w.rec->st)) continue;
    auto [it, fresh] = id.emplace(w.c->set, sets.size());
    if (fresh) sets.push_back(w.c->set);
    char os[32];
    std::snprintf(os, sizeof os, "%.4f", w.net->os);
    double x = std::strtod(os, nullptr);
    if (w.rec->st != status::optimal) {
      double limit = lim.at(w) / u.seconds;
      if (limit <= 0) ++unknown;
      else pts.add("censored", x, limit), ++drawncensored;
      continue;
    }
    double t = timeof(w) / u.seconds;
    if (t <= 0) {
      ++zeros;
      continue;
    }
    pts.add("set" + std::to_string(it->second + 1), x, t);
  }
  std::size_t drawn = 0;
  std::string points = pts.lines(drawn);
  p.data = "# CPU time against the order strength of the network, a series per set.\n"
           "# Columns: series (set<k>, or censored), order strength, CPU time, instances; the solved\n"
           "# instances whose time is above 0, and the unsolved ones (time limit, time bound, memory)\n"
           "# at their limit.\n";
  for (std::size_t i = 0; i < sets.size(); ++i) p.data += "# set" + std::to_string(i + 1) + ": " + sets[i] + "\n";
  p.data += unitnote(u);
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += spotnote(pts.points.size(), drawn);
  p.data += points;
  std::string& b = p.body;
  b += pts.ys.logaxis("y");
  b += "set xlabel 'order strength'\nset ylabel 'CPU time (" + u.name + ")'\nset xrange [0:1]\n";
  std::string font = sets.size() > 12 ? "18" : "22";
  b += "set grid\nset key outside right top vertical Left reverse samplen 1.5 width -5 maxrows 24 font '," + font +
       "' noenhanced\n";
  b += "set title font ',22'\n" +
       title("CPU time against order strength, by set",
             lines({wrap(runs, 76), wrap(joined(leftoff(zeros), censorednote(drawncensored, unknown)), 76)}));
  std::vector<std::string> clauses;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    std::string colour = palette[i % npalette], pt = std::to_string(shapes[(i / npalette) % 5]);
    clauses.push_back("'" + p.name + ".dat' using 2:(strcol(1) eq 'set" + std::to_string(i + 1) +
                      "' ? $3 : NaN) with points pt " + pt + " ps 0.8 lc rgb '#70" + colour.substr(1) + "' title " +
                      quote(sets[i]));
  }
  if (drawncensored)
    clauses.push_back("'" + p.name + ".dat' using 2:(strcol(1) eq 'censored' ? $3 : NaN) with points " + censoredstyle +
                      " title " + quote("unsolved, at their limit (" + std::to_string(drawncensored) + ")"));
  b += plotline(clauses);
  return p;
}

// A quantile of sorted values, interpolated between the two nearest (as R's default).
double quantile(const std::vector<double>& v, double q) {
  double h = (double(v.size()) - 1) * q;
  std::size_t lo = std::size_t(std::floor(h));
  if (lo + 1 >= v.size()) return v.back();
  return v[lo] + (h - double(lo)) * (v[lo + 1] - v[lo]);
}

plot cputimebox(const std::vector<row>& all, const shape& s, const std::string& runs, limits& lim) {
  plot p{"cpu-cells", "", ""};
  timeunit u = unitof(s.units, largesttime(all, lim));
  // One box per cell while they fit; beyond, one per set and pctneg, or one per set.
  std::vector<const cell*> cells;
  std::set<std::pair<std::string, int>> setpctneg;
  std::set<std::string> sets, pctnegs, dlextras, rates;
  for (const row& w : all)
    if (cells.empty() || cells.back() != w.c) {
      cells.push_back(w.c);
      setpctneg.insert({w.c->set, w.c->pctneg});
      sets.insert(w.c->set), pctnegs.insert(std::to_string(w.c->pctneg)), dlextras.insert(std::to_string(w.c->dlextra));
      rates.insert(w.c->rate);
    }
  int pooling = cells.size() <= mostboxes ? 0 : setpctneg.size() <= mostboxes ? 1 : 2;
  // A label names only the factors that differ between boxes; those that do not stand in
  // the axis' label once.
  bool byset = sets.size() > 1 || pooling == 2, bypctneg = pooling < 2 && pctnegs.size() > 1,
       bydlextra = pooling == 0 && dlextras.size() > 1, byrate = pooling == 0 && rates.size() > 1;
  auto labelof = [&](const cell* c, const char* apart) {
    std::vector<std::string> parts;
    if (byset) parts.push_back(c->set);
    if (bypctneg) parts.push_back("p" + std::to_string(c->pctneg));
    if (bydlextra) parts.push_back("d" + std::to_string(c->dlextra));
    if (byrate) parts.push_back("r" + c->rate);
    if (parts.empty()) parts.push_back(c->set);
    std::string text;
    for (const std::string& q : parts) text += (text.empty() ? "" : apart) + q;
    return text;
  };
  std::vector<std::string> labels;
  std::map<std::string, std::size_t> at;
  std::vector<std::vector<double>> times;
  std::vector<int> members, unsolved, timedcount;
  int zeros = 0, longest = 0, drawncensored = 0, unknown = 0;
  std::size_t depth = 1;
  extent ys;
  const cell* previous = nullptr;
  scatter cens;
  for (const row& w : all) {
    std::string label = labelof(w.c, " ");
    auto [it, fresh] = at.emplace(label, labels.size());
    if (fresh) {
      labels.push_back(label);
      times.emplace_back();
      members.push_back(0), unsolved.push_back(0), timedcount.push_back(0);
      std::string stacked = labelof(w.c, "\n");
      std::size_t n = 1, width = 0, run = 0;
      for (char ch : stacked) {
        if (ch == '\n') ++n, run = 0;
        else width = std::max(width, ++run);
      }
      depth = std::max(depth, n), longest = std::max(longest, int(width));
    }
    std::size_t i = it->second;
    if (w.c != previous) ++members[i], previous = w.c;
    if (!timed(w.rec->st)) continue;
    ++timedcount[i];
    double t = 0;
    if (w.rec->st == status::optimal) {
      t = timeof(w) / u.seconds;
    } else {
      ++unsolved[i];
      t = lim.at(w) / u.seconds;
      if (t <= 0) {
        ++unknown;
        continue;
      }
      ++drawncensored;
      cens.add("censored", double(i + 1), t);
    }
    if (t <= 0) {
      ++zeros;
      continue;
    }
    // The box counts an unsolved instance at its limit: a box of mostly censored
    // instances stands at the limit, not on the few that were solved.
    times[i].push_back(t);
    ys.add(t);
  }
  // Box: quartiles; whiskers: the farthest times within 1.5 box heights of the box on the
  // logarithmic axis; beyond them, each time a point (once per spot).
  std::string boxes, outliers, listed, tics, marks;
  scatter out;
  out.ys = ys, cens.ys = ys;
  out.xs.add(0.5), out.xs.add(double(labels.size()) + 0.5);
  cens.xs = out.xs;
  out.logx = cens.logx = false;
  int drawnboxes = 0;
  std::size_t outlying = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::string x = std::to_string(i + 1);
    listed += "# box " + x + ": " + labels[i] + " (" + std::to_string(members[i]) + (members[i] == 1 ? " cell" : " cells") +
              ", " + std::to_string(times[i].size()) + " times, " + std::to_string(unsolved[i]) + " unsolved)\n";
    std::string stacked = labels[i];
    if (depth > 1) std::replace(stacked.begin(), stacked.end(), ' ', '\n');
    tics += std::string(tics.empty() ? "" : ", ") + dquote(stacked) + " " + x;
    // Above a box not all solved: solved of timed, or the share (rounded down, so that
    // 100 % is never shown for a box with an unsolved instance) where boxes are narrow.
    if (unsolved[i] > 0) {
      int solved = timedcount[i] - unsolved[i];
      std::string share = labels.size() <= 12 ? std::to_string(solved) + "/" + std::to_string(timedcount[i])
                                               : std::to_string(100LL * solved / timedcount[i]) + "%";
      marks += "set label " + quote(share) + " at " + x + ", graph 1.02 center front font '," +
               (labels.size() <= 24 ? "18" : "14") + "' tc rgb 'black' noenhanced\n";
    }
    std::vector<double>& v = times[i];
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    double q1 = quantile(v, 0.25), med = quantile(v, 0.5), q3 = quantile(v, 0.75);
    double reach = 1.5 * (std::log(q3) - std::log(q1));
    double lowest = std::exp(std::log(q1) - reach), highest = std::exp(std::log(q3) + reach);
    double lo = q1, hi = q3;
    for (double t : v) {
      if (t >= lowest) lo = std::min(lo, t);
      if (t <= highest) hi = std::max(hi, t);
      if (t < lowest || t > highest) out.add("outlier", double(i + 1), t), ++outlying;
    }
    boxes += "box " + x + " " + num(lo) + " " + num(q1) + " " + num(med) + " " + num(q3) + " " + num(hi) + " " +
             std::to_string(v.size()) + "\n";
    ++drawnboxes;
  }
  std::size_t drawn = 0, drawnc = 0;
  outliers = out.lines(drawn);
  std::string censoredpoints = cens.lines(drawnc);
  std::string what = pooling == 0 ? "cell" : pooling == 1 ? "set and pctneg" : "set";
  p.data = "# CPU time per " + what + ", as box plots" +
           (pooling ? " (" + std::to_string(cells.size()) + " cells, more than " + std::to_string(mostboxes) + " boxes)" : "") +
           ".\n"
           "# box: box number, lower whisker, first quartile, median, third quartile, upper whisker,\n"
           "# times; over the solved instances and the unsolved ones (time limit, time bound, memory) at\n"
           "# their limit; quartiles interpolated between the nearest times, whiskers at the farthest\n"
           "# time within 1.5 box heights of the box on the logarithmic axis.\n"
           "# outlier: box number, time, instances: the times beyond the whiskers.\n"
           "# censored: box number, limit, instances: the unsolved instances, at their limit.\n";
  p.data += unitnote(u) + listed;
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += spotnote(outlying, drawn);
  p.data += boxes + outliers + censoredpoints;
  std::string& b = p.body;
  int n = int(labels.size());
  b += ys.logaxis("y");
  if (n > 0) b += "set xrange [0.5:" + std::to_string(n) + ".5]\n";
  std::string shared;
  auto one = [](const std::set<std::string>& v) { return *v.begin(); };
  if (!byset && !cells.empty()) shared += " of the set " + one(sets);
  if (pooling < 2 && !bypctneg && !pctnegs.empty()) shared += ", pctneg " + one(pctnegs);
  if (pooling == 0 && !bydlextra && !dlextras.empty()) shared += ", dlextra " + one(dlextras);
  if (pooling == 0 && !byrate && !rates.empty()) shared += ", rate " + one(rates);
  b += "set ylabel 'CPU time (" + u.name + ")'\nset xlabel " + quote(what + shared) + " noenhanced\n";
  // gnuplot makes room for one line of a level tic label only: the others and the
  // label of the axis get their room here.
  std::string below =
      "set bmargin " + std::to_string(depth + 3) + "\nset xlabel offset 0," + std::to_string(-int(depth - 1)) + "\n";
  b += "set grid ytics\nunset key\nset style fill solid 0.35 border -1\nset boxwidth 0.6\n";
  // The names stand level under their boxes, one factor a line, while they fit the width
  // of a box; otherwise upright, in a smaller font when there are many.
  int perbox = n > 0 ? 1600 / (n + 2) : 1600;
  bool level = longest * 17 <= perbox && depth <= 4;
  if (level) b += below + "set xtics nomirror noenhanced font '," + std::string(n > 16 ? "20" : "26") + "'\n";
  else
    b += std::string("set xtics rotate by 90 right nomirror noenhanced font '," + std::string(n > 16 ? "18" : "24") +
                     "'\n");
  if (n > 0) b += "set xtics (" + tics + ")\n";
  b += marks;
  std::string more = leftoff(zeros);
  if (drawncensored || unknown)
    more += (more.empty() ? "" : "; ") + censorednote(drawncensored, unknown) +
            (drawncensored ? std::string(" (triangles; above a box the ") +
                                 (labels.size() <= 12 ? "solved of all timed)" : "share solved of all timed)")
                           : "");
  std::string head = "CPU time per " + what + (pooling ? " (" + std::to_string(cells.size()) + " cells pooled)" : "");
  b += "set title font ',22' offset 0,1\n" + title(head, lines({wrap(runs, 76), wrap(more, 76)}));
  if (drawnboxes == 0) {
    b += plotline({});
  } else {
    std::string file = "'" + p.name + ".dat'";
    std::string sel = "(strcol(1) eq 'box' ? $2 : NaN)";
    // The median as a line of its own: a candlestick of no height draws a wedge in cairo's PNG.
    b += "plot " + file + " using " + sel + ":4:3:7:6 with candlesticks whiskerbars 0.5 lc rgb '" + colours[0] +
         "' notitle, \\\n     " + file +
         " using (strcol(1) eq 'box' ? $2 - 0.3 : NaN):5:(0.6):(0) with vectors nohead lw 2 lc rgb 'black' notitle";
    if (outlying)
      b += ", \\\n     " + file + " using (strcol(1) eq 'outlier' ? $2 : NaN):3 with points pt 7 ps 0.6 lc rgb '" +
           faint[0] + "' notitle";
    if (drawncensored)
      b += ", \\\n     " + file + " using (strcol(1) eq 'censored' ? $2 : NaN):3 with points " + censoredstyle +
           " notitle";
    b += "\n";
  }
  return p;
}

// A file of ours removed before it is made again: a file or a link goes (never what a
// link points to); a folder in its place stays, and making the file then fails.
void removefile(int dir, const std::string& name) { unlinkat(dir, name.c_str(), 0); }

// Runs the gnuplot script in the folder held by dir, drawing under the name out; "" or
// its complaint. Stopped after gnuplotseconds.
std::string rungnuplot(const std::string& program, int dir, const std::string& scriptname, const std::string& out) {
  std::string log = "." + scriptname + ".log";
  removefile(dir, log);
  std::string setout = "out='" + out + "'";
  pid_t pid = fork();
  if (pid < 0) return "cannot start gnuplot";
  if (pid == 0) {
    int fd = openat(dir, log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    int null = open("/dev/null", O_RDONLY);
    if (fd < 0 || null < 0 || fchdir(dir) != 0) _exit(126);
    dup2(null, 0), dup2(fd, 1), dup2(fd, 2);
    execl(program.c_str(), program.c_str(), "-e", setout.c_str(), scriptname.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  auto start = std::chrono::steady_clock::now();
  bool late = false;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(gnuplotseconds)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      late = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool ok = false;
  std::string said = folders::readfile(dir, log, ok);
  removefile(dir, log);
  if (late) return "gnuplot did not finish " + scriptname + " within " + std::to_string(gnuplotseconds) + " s";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    return "gnuplot failed on " + scriptname + (said.empty() ? "" : ":\n" + said);
  }
  return "";
}

// Whether a picture gnuplot wrote is whole: its kind's first bytes and, for SVG and PDF,
// its closing mark at the end.
bool whole(int dir, const std::string& name, const std::string& kind) {
  bool ok = false;
  std::string text = folders::readfile(dir, name, ok);
  if (!ok || text.empty()) return false;
  while (!text.empty() && std::isspace((unsigned char)text.back())) text.pop_back();
  if (kind == "png") return text.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && text.find("IEND") != std::string::npos;
  if (kind == "svg") return text.find("<svg") != std::string::npos && text.size() >= 6 && text.compare(text.size() - 6, 6, "</svg>") == 0;
  return text.compare(0, 5, "%PDF-") == 0 && text.size() >= 5 && text.compare(text.size() - 5, 5, "%%EOF") == 0;
}

}  // namespace

bool findprogram(const std::string& name, std::string& path) {
  if (name.find('/') != std::string::npos) {
    path = name;
    return access(name.c_str(), X_OK) == 0;
  }
  const char* env = std::getenv("PATH");
  std::stringstream dirs(env ? env : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

std::vector<std::string> writeplots(const collection& c, int dir, const fs::path& path, const shape& s,
                                    std::string& why) {
  std::vector<row> all = rows(c);
  std::string runs = runsnote(c) + " " + outcomes(all);
  limits lim;
  plot slopes;
  std::vector<std::pair<plot, std::string>> plots = {
      {cputimeactivities(all, s, runs, lim, slopes), "CPU time against network size on log-log axes, one series per "
                                                     "family, each with its fitted slope and the slope's 95 % interval."},
      {slopes, "The fitted slope of each family of cpu-activities with its 95 % interval."},
      {passespctneg(all, runs), "Search passes against the percentage of negative cash flows, one series per set."},
      {cputimeorder(all, s, runs, lim), "CPU time against the order strength of the network, one series per set."},
      {cputimebox(all, s, runs, lim), "Box plots of the CPU time of each cell (or set and pctneg, or set)."}};
  std::vector<std::string> names;
  for (auto& [p, what] : plots) {
    if (!folders::writeatomic(dir, p.name + ".dat", p.data) || !folders::writeatomic(dir, p.name + ".gp", script(p, what))) {
      why = "cannot write the plots' files in " + path.string();
      return names;
    }
    names.push_back(p.name);
  }
  return names;
}

std::string drawplots(int dir, const fs::path& path, const std::vector<std::string>& names, const std::string& gnuplot,
                      std::vector<std::string>& drawn) {
  std::string program;
  if (!findprogram(gnuplot, program)) {
    // Pictures of earlier data would not go with the files just written.
    for (const std::string& name : names)
      for (const char* ext : pictures) removefile(dir, name + "." + ext);
    return "gnuplot not found (" + gnuplot + (gnuplot.find('/') == std::string::npos ? " on PATH" : "") +
           "): no pictures drawn. Install it (Debian: apt-get install gnuplot-nox), then run 'gnuplot NAME.gp' in " +
           path.string() + " for each script there";
  }
  std::string problems;
  for (const std::string& name : names) {
    std::string temp = "." + name + ".new" + std::to_string(getpid());
    for (const char* ext : pictures) removefile(dir, temp + "." + ext);
    std::string why = rungnuplot(program, dir, name + ".gp", temp);
    std::vector<std::string> missing;
    for (const char* ext : pictures) {
      std::string final = name + "." + ext, made = temp + "." + ext;
      if (why.empty() && whole(dir, made, ext) && renameat(dir, made.c_str(), dir, final.c_str()) == 0) {
        drawn.push_back(final);
        continue;
      }
      removefile(dir, made);
      removefile(dir, final);
      missing.push_back(final);
    }
    if (why.empty() && !missing.empty()) {
      why = "gnuplot wrote no whole";
      for (const std::string& m : missing) why += " " + m;
    }
    if (!why.empty()) problems += (problems.empty() ? "" : "\n") + why + " (" + path.string() + ")";
  }
  return problems;
}

}  // namespace collect
