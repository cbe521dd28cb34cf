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
const char* dirs[] = {"forward", "backward"};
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

// Least squares of log y on log x; false without two different x.
bool fitloglog(const std::vector<std::pair<double, double>>& points, double& slope, double& intercept) {
  double n = 0, sx = 0, sy = 0;
  for (auto [x, y] : points) n += 1, sx += std::log(x), sy += std::log(y);
  if (n < 2) return false;
  double mx = sx / n, my = sy / n, sxx = 0, sxy = 0;
  for (auto [x, y] : points) {
    double dx = std::log(x) - mx;
    sxx += dx * dx, sxy += dx * (std::log(y) - my);
  }
  if (sxx <= 1e-12) return false;
  slope = sxy / sxx;
  intercept = my - slope * mx;
  return true;
}

// The time of a solved instance, 0 when it printed 0.0000 and there is no finer one.
double timeof(const row& w) {
  bool fine = false;
  return searchseconds(*w.rec, fine);
}

double largesttime(const std::vector<row>& all) {
  double most = 0;
  for (const row& w : all)
    if (w.rec->st == status::optimal) most = std::max(most, timeof(w));
  return most;
}

std::string unitnote(const timeunit& u) {
  return "# Times in " + u.name + ": the median of instances.csv where the run has it, else output.txt's record.\n";
}

plot cputimeactivities(const std::vector<row>& all, const std::string& units) {
  plot p{"cpu-activities", "", ""};
  timeunit u = unitof(units, largesttime(all));
  std::string fits, fitnotes;
  int zeros = 0;
  scatter pts;
  pts.logx = true;
  extent ys;
  // Means per cell and network size: for a set of one size per cell, the cell means.
  std::map<std::pair<const cell*, int>, std::pair<double, int>> groups;
  std::vector<std::pair<const cell*, int>> order;
  std::map<const cell*, std::vector<const record*>> ofcell;
  bool any[2] = {false, false};
  for (const row& w : all) {
    if (w.rec->st != status::optimal || !w.net->read) continue;
    double t = timeof(w) / u.seconds;
    int d = w.c->pctneg <= 50 ? 0 : 1;
    ofcell[w.c].push_back(w.rec);
    if (t > 0) {
      pts.add(dirs[d], w.net->activities, t);
      any[d] = true;
    } else {
      ++zeros;
    }
    auto key = std::make_pair(w.c, w.net->activities);
    auto [it, fresh] = groups.emplace(key, std::make_pair(0.0, 0));
    if (fresh) order.push_back(key);
    it->second.first += t, it->second.second += 1;
  }
  std::vector<std::pair<double, double>> fitpoints[2];
  int leftout[2] = {0, 0};
  std::set<const cell*> coarsecells[2];
  bool anycoarse[2] = {false, false};
  for (const auto& key : order) {
    auto [sum, count] = groups[key];
    double mean = sum / count;
    int d = key.first->pctneg <= 50 ? 0 : 1;
    // A cell whose times lie mostly below output.txt's resolution is drawn, not fitted.
    bool coarse = coarsetimes(ofcell[key.first]);
    if (coarse && coarsecells[d].insert(key.first).second) ++leftout[d];
    if (mean <= 0) continue;
    pts.add(std::string(dirs[d]) + (coarse ? "-coarse-mean" : "-mean"), key.second, mean);
    if (coarse) {
      anycoarse[d] = true;
      continue;
    }
    fitpoints[d].push_back({double(key.second), mean});
  }
  std::string slopes[2];
  for (int d = 0; d < 2; ++d) {
    double slope = 0, intercept = 0;
    if (!fitloglog(fitpoints[d], slope, intercept)) continue;
    double lo = fitpoints[d][0].first, hi = lo;
    for (auto [x, y] : fitpoints[d]) lo = std::min(lo, x), hi = std::max(hi, x);
    // The fitted line between the smallest and the largest size it was fitted on.
    for (double x : {lo, hi}) {
      double y = std::exp(intercept) * std::pow(x, slope);
      fits += std::string(dirs[d]) + "-fit " + num(x) + " " + num(y) + "\n";
      ys.add(y);
    }
    char note[200];
    std::snprintf(note, sizeof note, "# %s fit: CPU %s = exp(%.9g) * activities^%.9g\n", dirs[d], u.name.c_str(), intercept,
                  slope);
    fitnotes += note;
    char legend[64];
    std::snprintf(legend, sizeof legend, "%s fit: slope %.2f", dirs[d], slope);
    slopes[d] = legend;
    if (leftout[d] > 0)
      slopes[d] += " (" + std::to_string(leftout[d]) + (leftout[d] == 1 ? " cell" : " cells") + " below 0.1 ms left out)";
  }
  for (const scatter::point& q : pts.points) ys.add(q.y);
  pts.ys = ys;
  std::size_t drawn = 0;
  std::string points = pts.lines(drawn);
  p.data = "# CPU time against network size.\n"
           "# Columns: series, activities (without the dummies), CPU time[, count].\n"
           "# forward, backward: the solved instances whose time is above 0.\n"
           "# forward-mean, backward-mean: the mean time per cell and network size, over its solved\n"
           "# instances (those of time 0.0000 included); the lines are least-squares fits of\n"
           "# log(time) on log(activities) to all these means, drawn between their smallest and\n"
           "# largest size (forward-fit, backward-fit).\n"
           "# forward-coarse-mean, backward-coarse-mean: the means of cells whose times lie mostly\n"
           "# below 0.1 ms, the resolution of output.txt, with no finer ones: left out of the fits.\n";
  p.data += unitnote(u) + fitnotes;
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += spotnote(pts.points.size(), drawn, "instances and means");
  p.data += points + fits;
  std::string& b = p.body;
  b += "set xlabel 'activities (without the dummies)'\nset ylabel 'CPU time (" + u.name + ")'\n";
  b += pts.xs.logaxis("x") + ys.logaxis("y");
  b += "set grid\nset key outside below center horizontal maxcols 2 samplen 2 noenhanced\n";
  b += title("CPU time against network size", leftoff(zeros));
  std::vector<std::string> clauses;
  for (int d = 0; d < 2; ++d) {
    std::string sel = "(strcol(1) eq '" + std::string(dirs[d]);
    if (any[d])
      clauses.push_back("'" + p.name + ".dat' using 2:" + sel + "' ? $3 : NaN) with points pt 7 ps 0.7 lc rgb '" +
                        faint[d] + "' title " + quote(dirs[d]));
    if (!fitpoints[d].empty())
      clauses.push_back("'" + p.name + ".dat' using 2:" + sel + "-mean' ? $3 : NaN) with points pt 5 ps 1.5 lc rgb '" +
                        colours[d] + "' title " + quote(std::string(dirs[d]) + " means"));
    if (anycoarse[d])
      clauses.push_back("'" + p.name + ".dat' using 2:" + sel + "-coarse-mean' ? $3 : NaN) with points pt 4 ps 1.5 lc rgb '" +
                        colours[d] + "' title " +
                        quote(std::string(dirs[d]) + " means below 0.1 ms, not fitted"));
    if (!slopes[d].empty())
      clauses.push_back("'" + p.name + ".dat' using 2:" + sel + "-fit' ? $3 : NaN) with lines lw 2 dt 2 lc rgb '" +
                        colours[d] + "' title " + quote(slopes[d]));
  }
  b += plotline(clauses);
  return p;
}

plot passespctneg(const std::vector<row>& all) {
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
  b += title("Search passes against the share of negative cash flows", "");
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

plot cputimeorder(const std::vector<row>& all, const std::string& units) {
  plot p{"cpu-orderstrength", "", ""};
  timeunit u = unitof(units, largesttime(all));
  int zeros = 0;
  bool any[2] = {false, false};
  scatter pts;
  pts.xs.add(0), pts.xs.add(1);
  for (const row& w : all) {
    if (w.rec->st != status::optimal || !w.net->read) continue;
    double t = timeof(w) / u.seconds;
    if (t <= 0) {
      ++zeros;
      continue;
    }
    char os[32];
    std::snprintf(os, sizeof os, "%.4f", w.net->os);
    pts.add(direction(w.c->pctneg), std::strtod(os, nullptr), t);
    any[w.c->pctneg <= 50 ? 0 : 1] = true;
  }
  std::size_t drawn = 0;
  std::string points = pts.lines(drawn);
  p.data = "# CPU time against the order strength of the network.\n"
           "# Columns: search direction, order strength, CPU time, instances; the solved instances\n"
           "# whose time is above 0.\n";
  p.data += unitnote(u);
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += spotnote(pts.points.size(), drawn);
  p.data += points;
  std::string& b = p.body;
  b += pts.ys.logaxis("y");
  b += "set xlabel 'order strength'\nset ylabel 'CPU time (" + u.name + ")'\nset xrange [0:1]\n";
  b += "set grid\nset key outside below center horizontal\n";
  b += title("CPU time against order strength", leftoff(zeros));
  std::vector<std::string> clauses;
  for (int d = 0; d < 2; ++d)
    if (any[d])
      clauses.push_back("'" + p.name + ".dat' using 2:(strcol(1) eq '" + dirs[d] +
                        "' ? $3 : NaN) with points pt 7 ps 0.9 lc rgb '" + faint[d] + "' title " + quote(dirs[d]));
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

plot cputimebox(const std::vector<row>& all, const std::string& units) {
  plot p{"cpu-cells", "", ""};
  timeunit u = unitof(units, largesttime(all));
  bool oneset = true;
  for (const row& w : all) oneset = oneset && w.c->set == all.front().c->set;
  // One box per cell while they fit; beyond, one per set and pctneg, or one per set.
  std::vector<const cell*> cells;
  std::set<std::pair<std::string, int>> setpctneg;
  std::set<std::string> sets;
  for (const row& w : all)
    if (cells.empty() || cells.back() != w.c) {
      cells.push_back(w.c);
      setpctneg.insert({w.c->set, w.c->pctneg});
      sets.insert(w.c->set);
    }
  int pooling = cells.size() <= mostboxes ? 0 : setpctneg.size() <= mostboxes ? 1 : 2;
  auto labelof = [&](const cell* c) {
    std::string set = oneset && pooling < 2 ? "" : c->set + (pooling == 2 ? "" : " ");
    if (pooling == 2) return set;
    if (pooling == 1) return set + "p" + std::to_string(c->pctneg);
    return set + "p" + std::to_string(c->pctneg) + " d" + std::to_string(c->dlextra) + " r" + c->rate;
  };
  std::vector<std::string> labels;
  std::map<std::string, std::size_t> at;
  std::vector<std::vector<double>> times;
  std::vector<int> members;
  int zeros = 0, longest = 0;
  extent ys;
  const cell* previous = nullptr;
  for (const row& w : all) {
    std::string label = labelof(w.c);
    auto [it, fresh] = at.emplace(label, labels.size());
    if (fresh) {
      labels.push_back(label);
      times.emplace_back();
      members.push_back(0);
      longest = std::max(longest, int(label.size()));
    }
    if (w.c != previous) ++members[it->second], previous = w.c;
    if (w.rec->st != status::optimal) continue;
    double t = timeof(w) / u.seconds;
    if (t <= 0) {
      ++zeros;
      continue;
    }
    times[it->second].push_back(t);
    ys.add(t);
  }
  // Box: quartiles; whiskers: the farthest times within 1.5 box heights of the box on the
  // logarithmic axis; beyond them, each time a point (once per spot).
  std::string boxes, outliers, listed, tics;
  scatter out;
  out.ys = ys;
  out.xs.add(0.5), out.xs.add(double(labels.size()) + 0.5);
  out.logx = false;
  int drawnboxes = 0;
  std::size_t outlying = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::string x = std::to_string(i + 1);
    listed += "# box " + x + ": " + labels[i] + " (" + std::to_string(members[i]) + (members[i] == 1 ? " cell" : " cells") +
              ", " + std::to_string(times[i].size()) + " times)\n";
    tics += std::string(tics.empty() ? "" : ", ") + quote(labels[i]) + " " + x;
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
  std::size_t drawn = 0;
  outliers = out.lines(drawn);
  std::string what = pooling == 0 ? "cell" : pooling == 1 ? "set and pctneg" : "set";
  p.data = "# CPU time per " + what + ", as box plots" +
           (pooling ? " (" + std::to_string(cells.size()) + " cells, more than " + std::to_string(mostboxes) + " boxes)" : "") +
           ".\n"
           "# box: box number, lower whisker, first quartile, median, third quartile, upper whisker,\n"
           "# instances; quartiles interpolated between the nearest times, whiskers at the farthest\n"
           "# time within 1.5 box heights of the box on the logarithmic axis.\n"
           "# outlier: box number, time, instances: the times beyond the whiskers.\n";
  p.data += unitnote(u) + listed;
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += spotnote(outlying, drawn);
  p.data += boxes + outliers;
  std::string& b = p.body;
  int n = int(labels.size());
  b += ys.logaxis("y");
  if (n > 0) b += "set xrange [0.5:" + std::to_string(n) + ".5]\n";
  b += "set ylabel 'CPU time (" + u.name + ")'\nset xlabel " +
       quote(oneset && !all.empty() && pooling < 2 ? what + " of the set " + all.front().c->set : what) + " noenhanced\n";
  b += "set grid ytics\nunset key\nset style fill solid 0.35 border -1\nset boxwidth 0.6\n";
  // The names stand at an angle under their boxes; many or long names stand upright,
  // and in a smaller font when there are many. gnuplot makes room for them below.
  bool upright = n > 8 || longest > 14;
  b += std::string("set xtics rotate by ") + (upright ? "90" : "45") + " right nomirror noenhanced font '," +
       (n > 16 ? "22" : "30") + "'\n";
  if (n > 0) b += "set xtics (" + tics + ")\n";
  std::string note = leftoff(zeros);
  if (pooling) note = std::to_string(cells.size()) + " cells pooled" + (note.empty() ? "" : "\n" + note);
  b += title("CPU time per " + what, note);
  if (drawnboxes == 0) {
    b += plotline({});
  } else {
    std::string file = "'" + p.name + ".dat'";
    std::string sel = "(strcol(1) eq 'box' ? $2 : NaN)";
    b += "plot " + file + " using " + sel + ":4:3:7:6 with candlesticks whiskerbars 0.5 lc rgb '" + colours[0] +
         "' notitle, \\\n     " + file + " using " + sel + ":5:5:5:5 with candlesticks lc rgb '" + colours[0] +
         "' lw 2 notitle";
    if (outlying)
      b += ", \\\n     " + file + " using (strcol(1) eq 'outlier' ? $2 : NaN):3 with points pt 7 ps 0.6 lc rgb '" +
           faint[0] + "' notitle";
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

std::vector<std::string> writeplots(const collection& c, int dir, const fs::path& path, const std::string& units,
                                    std::string& why) {
  std::vector<row> all = rows(c);
  std::vector<std::pair<plot, std::string>> plots = {
      {cputimeactivities(all, units), "CPU time against network size on log-log axes, one series per search direction, "
                                      "with the slope fitted on the means per cell and size."},
      {passespctneg(all), "Search passes against the percentage of negative cash flows, one series per set."},
      {cputimeorder(all, units), "CPU time against the order strength of the network."},
      {cputimebox(all, units), "Box plots of the CPU time of each cell (or set and pctneg, or set)."}};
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
