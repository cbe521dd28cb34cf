// The plots: for each a data file with exactly the points drawn, a gnuplot script that
// a researcher can restyle, and the PNG and SVG gnuplot draws from them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "collect/collect.h"
#include "common/folders.h"

namespace fs = std::filesystem;

namespace collect {
namespace {

// Sized for print: a PNG of 1600 pixels across keeps its lettering legible at the width of
// a journal column. The SVG gets the same size and fonts, so that every font set in a
// script (the cell names' smaller one) keeps its proportion in both. Enhanced text draws
// the powers of ten; every string that comes from the data (set names) is noenhanced.
const char* pngterminal = "set terminal pngcairo size 1600,1200 font 'sans,30' linewidth 3 enhanced";
const char* svgterminal = "set terminal svg size 1600,1200 font 'sans,30' linewidth 3 enhanced";
const char* dirs[] = {"forward", "backward"};
const char* colours[] = {"#1f5fa8", "#c8501e"};
const char* faint[] = {"#701f5fa8", "#70c8501e"};  // the same, see-through: many points overlap
const int gnuplotseconds = 120;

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

double seconds(const row& w) { return std::strtod(w.rec->seconds.c_str(), nullptr); }

std::string leftoff(int zeros) {
  if (zeros == 0) return "";
  return std::to_string(zeros) + (zeros == 1 ? " instance" : " instances") +
         " with time 0.0000 left off the logarithmic axis";
}

std::string title(const std::string& text, const std::string& note) {
  return "set title " + quote(text) + (note.empty() ? "" : " . \"\\n\" . " + quote(note)) + " noenhanced\n";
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
  // Range and tics of a logarithmic axis: powers of ten where the range spans three of
  // them or more, otherwise 1, 2 and 5 times the powers, written out.
  std::string logaxis(const char* axis) const {
    double from = any ? lo / 1.6 : 0.1, to = any ? hi * 1.6 : 10;
    std::string a = axis;
    std::string text = "set logscale " + a + "\nset " + a + "range [" + num(from) + ":" + num(to) + "]\n";
    std::vector<double> tics;
    for (int e = int(std::floor(std::log10(from))); e <= int(std::ceil(std::log10(to))); ++e)
      for (double m : {1.0, 2.0, 5.0}) {
        double t = m * std::pow(10.0, e);
        if (t >= from && t <= to) tics.push_back(t);
      }
    int decades = 0;
    for (double t : tics) decades += std::fabs(std::log10(t) - std::round(std::log10(t))) < 1e-9;
    if (decades >= 3) return text + "set format " + a + " '10^{%L}'\n";
    text += "set " + a + "tics (";
    for (std::size_t i = 0; i < tics.size(); ++i) text += (i ? ", " : "") + num(tics[i]);
    return text + ")\nset format " + a + " '%g'\n";
  }
};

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
  s += "# Redraw in this folder with: gnuplot " + p.name + ".gp   (writes " + p.name + ".png and " + p.name +
       ".svg)\n\n";
  s += std::string(pngterminal) + "\nset output '" + p.name + ".png'\n";
  s += p.body;
  s += "\n" + std::string(svgterminal) + "\nset output '" + p.name + ".svg'\nreplot\nunset output\n";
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

plot cputimeactivities(const std::vector<row>& all) {
  plot p{"cpu-activities", "", ""};
  std::string points, means, fits, fitnotes;
  int zeros = 0;
  extent xs, ys;
  // Means per cell and network size: for a set of one size per cell, the cell means.
  std::map<std::pair<const cell*, int>, std::pair<double, int>> groups;
  std::vector<std::pair<const cell*, int>> order;
  bool any[2] = {false, false};
  for (const row& w : all) {
    if (w.rec->st != status::optimal || !w.net->read) continue;
    double t = seconds(w);
    int d = w.c->pctneg <= 50 ? 0 : 1;
    if (t > 0) {
      points += std::string(dirs[d]) + " " + std::to_string(w.net->activities) + " " + w.rec->seconds + "\n";
      xs.add(w.net->activities), ys.add(t);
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
  for (const auto& key : order) {
    auto [sum, count] = groups[key];
    double mean = sum / count;
    int d = key.first->pctneg <= 50 ? 0 : 1;
    if (mean <= 0) continue;
    means += std::string(dirs[d]) + "-mean " + std::to_string(key.second) + " " + num(mean) + " " + std::to_string(count) + "\n";
    fitpoints[d].push_back({double(key.second), mean});
    xs.add(key.second), ys.add(mean);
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
    char note[160];
    std::snprintf(note, sizeof note, "# %s fit: CPU seconds = exp(%.9g) * activities^%.9g\n", dirs[d], intercept, slope);
    fitnotes += note;
    char legend[64];
    std::snprintf(legend, sizeof legend, "%s fit: slope %.2f", dirs[d], slope);
    slopes[d] = legend;
  }
  p.data = "# CPU time against network size.\n"
           "# Columns: series, activities (without the dummies), CPU seconds[, instances in the mean].\n"
           "# forward, backward: one line per solved instance whose time prints above 0.0000.\n"
           "# forward-mean, backward-mean: the mean time per cell and network size, over its solved\n"
           "# instances (those of time 0.0000 included); the lines are least-squares fits of\n"
           "# log(time) on log(activities) to these means, drawn between their smallest and\n"
           "# largest size (forward-fit, backward-fit).\n";
  p.data += fitnotes;
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += points + means + fits;
  std::string& b = p.body;
  b += "set xlabel 'activities (without the dummies)'\nset ylabel 'CPU time (s)'\n";
  b += xs.logaxis("x") + ys.logaxis("y");
  b += "set grid\nset key outside below center horizontal maxcols 3 samplen 2\n";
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
  std::string points, means;
  std::map<std::pair<int, int>, std::pair<double, int>> groups;  // (set, pctneg) -> sum, count
  extent ys;
  for (const row& w : all) {
    if (w.rec->st != status::optimal) continue;
    auto [it, fresh] = id.emplace(w.c->set, int(sets.size()) + 1);
    if (fresh) sets.push_back(w.c->set);
    double passes = std::strtod(w.rec->passes.c_str(), nullptr);
    points += "instance " + std::to_string(it->second) + " " + std::to_string(w.c->pctneg) + " " + w.rec->passes + "\n";
    auto& g = groups[{it->second, w.c->pctneg}];
    g.first += passes, g.second += 1;
    ys.add(passes);
  }
  for (auto& [key, g] : groups)
    means += "mean " + std::to_string(key.first) + " " + std::to_string(key.second) + " " + num(g.first / g.second) + "\n";
  p.data = "# Search passes against the percentage of negative cash flows.\n"
           "# Columns: series, set number, pctneg, passes.\n"
           "# instance: one line per solved instance; mean: the mean over the solved instances of a set\n"
           "# and pctneg, all cells of that set and pctneg together.\n";
  for (std::size_t i = 0; i < sets.size(); ++i) p.data += "# set " + std::to_string(i + 1) + ": " + sets[i] + "\n";
  p.data += points + means;
  std::string& b = p.body;
  // A logarithmic axis where the counts span two orders of magnitude; passes are 1 or more.
  if (ys.any && ys.lo >= 1 && ys.hi >= 100 * ys.lo) b += ys.logaxis("y");
  else b += "set yrange [0:*]\n";
  b += "set xlabel 'negative cash flows (% of the activities)'\nset ylabel 'search passes'\n";
  b += "set grid\nset key outside below center horizontal\nset xrange [-5:105]\nset xtics 0,10,100\n";
  b += title("Search passes against the share of negative cash flows", "");
  b += "set arrow from 50, graph 0 to 50, graph 1 nohead dt 3 lc rgb 'grey40'\n";
  b += "set label 'forward' at 48, graph 0.95 right tc rgb 'grey40'\n"
       "set label 'backward' at 52, graph 0.95 left tc rgb 'grey40'\n";
  // The instances are spread sideways a little so that equal counts stay visible; the
  // data file keeps their own pctneg.
  b += "spread(x) = x + 3 * (rand(0) - 0.5)\n";
  std::vector<std::string> clauses;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    clauses.push_back("'" + p.name + ".dat' using (spread($3)):(strcol(1) eq 'instance' && $2 == " + n +
                      " ? $4 : NaN) with points pt 7 ps 0.6 lc " + n + " notitle");
    clauses.push_back("'" + p.name + ".dat' using 3:(strcol(1) eq 'mean' && $2 == " + n +
                      " ? $4 : NaN) with linespoints pt 5 ps 1.5 lw 2 lc " + n + " title " + quote(sets[i] + ": mean") +
                      " noenhanced");
  }
  b += plotline(clauses);
  return p;
}

plot cputimeorder(const std::vector<row>& all) {
  plot p{"cpu-orderstrength", "", ""};
  std::string points;
  int zeros = 0;
  bool any[2] = {false, false};
  extent ys;
  for (const row& w : all) {
    if (w.rec->st != status::optimal || !w.net->read) continue;
    if (seconds(w) <= 0) {
      ++zeros;
      continue;
    }
    char os[32];
    std::snprintf(os, sizeof os, "%.4f", w.net->os);
    points += std::string(direction(w.c->pctneg)) + " " + os + " " + w.rec->seconds + "\n";
    any[w.c->pctneg <= 50 ? 0 : 1] = true;
    ys.add(seconds(w));
  }
  p.data = "# CPU time against the order strength of the network.\n"
           "# Columns: search direction, order strength, CPU seconds; one line per solved instance\n"
           "# whose time prints above 0.0000.\n";
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += points;
  std::string& b = p.body;
  b += ys.logaxis("y");
  b += "set xlabel 'order strength'\nset ylabel 'CPU time (s)'\nset xrange [0:1]\n";
  b += "set grid\nset key outside below center horizontal\n";
  b += title("CPU time against order strength", leftoff(zeros));
  std::vector<std::string> clauses;
  for (int d = 0; d < 2; ++d)
    if (any[d])
      clauses.push_back("'" + p.name + ".dat' using 2:(strcol(1) eq '" + dirs[d] + "' ? $3 : NaN) with points pt 7 ps 0.9 lc rgb '" +
                        faint[d] + "' title " + quote(dirs[d]));
  b += plotline(clauses);
  return p;
}

plot cputimebox(const std::vector<row>& all) {
  plot p{"cpu-cells", "", ""};
  std::string points, listed, drawn, tics;
  int zeros = 0, longest = 0;
  bool oneset = true;
  for (const row& w : all) oneset = oneset && w.c->set == all.front().c->set;
  extent ys;
  // Every cell has its place on the axis, 1, 2, ..., those without a time above 0 too.
  std::vector<const cell*> cells;
  std::vector<char> hasbox;
  for (const row& w : all) {
    if (cells.empty() || cells.back() != w.c) {
      cells.push_back(w.c);
      hasbox.push_back(0);
      std::string label = (oneset ? "" : w.c->set + " ") + "p" + std::to_string(w.c->pctneg) + " d" +
                          std::to_string(w.c->dlextra) + " r" + w.c->rate;
      longest = std::max(longest, int(label.size()));
      std::string at = std::to_string(cells.size());
      listed += "# cell " + at + ": " + label + "\n";
      tics += std::string(tics.empty() ? "" : ", ") + quote(label) + " " + at;
    }
    if (w.rec->st != status::optimal) continue;
    if (seconds(w) <= 0) {
      ++zeros;
      continue;
    }
    points += std::to_string(cells.size()) + " " + w.rec->seconds + "\n";
    hasbox.back() = 1;
    ys.add(seconds(w));
  }
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (hasbox[i]) drawn += (drawn.empty() ? "" : " ") + std::to_string(i + 1);
  p.data = "# CPU time per cell, as box plots.\n"
           "# Columns: cell number, CPU seconds; one line per solved instance whose time prints\n"
           "# above 0.0000.\n";
  p.data += listed;
  p.data += "# " + std::to_string(zeros) + " solved instances print a time of 0.0000 and are not drawn.\n";
  p.data += points;
  std::string& b = p.body;
  int n = int(cells.size());
  b += ys.logaxis("y");
  if (n > 0) b += "set xrange [0.5:" + std::to_string(n) + ".5]\n";
  b += "set ylabel 'CPU time (s)'\nset xlabel " +
       quote(oneset && !all.empty() ? "cell of the set " + all.front().c->set : "cell") + " noenhanced\n";
  b += "set grid ytics\nunset key\nset style fill solid 0.35 border -1\n";
  b += "set style boxplot outliers pointtype 7\nset boxwidth 0.6\n";
  // The cell names stand at an angle under their boxes; many or long names stand upright,
  // and in a smaller font when there are many. gnuplot makes room for them below.
  bool upright = n > 8 || longest > 14;
  b += std::string("set xtics rotate by ") + (upright ? "90" : "45") + " right nomirror noenhanced font '," +
       (n > 16 ? "22" : "30") + "'\n";
  if (n > 0) b += "set xtics (" + tics + ")\n";
  b += title("CPU time per cell", leftoff(zeros));
  if (drawn.empty()) {
    b += plotline({});
  } else {
    b += "boxes = '" + drawn + "'\n";
    b += "plot for [k = 1:words(boxes)] '" + p.name + ".dat' using (int(word(boxes, k))):($1 == int(word(boxes, k)) ? $2 : NaN) "
         "with boxplot lc rgb '" + colours[0] + "' ps 0.6\n";
  }
  return p;
}

// A file of ours removed before it is made again: a file or a link goes (never what a
// link points to); a folder in its place stays, and making the file then fails.
void removefile(int dir, const std::string& name) { unlinkat(dir, name.c_str(), 0); }

// gnuplot script in the folder held by dir; "" or its complaint. Stopped after gnuplotseconds.
std::string rungnuplot(const std::string& program, int dir, const std::string& scriptname) {
  std::string log = "." + scriptname + ".log";
  removefile(dir, log);
  pid_t pid = fork();
  if (pid < 0) return "cannot start gnuplot";
  if (pid == 0) {
    int fd = openat(dir, log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    int null = open("/dev/null", O_RDONLY);
    if (fd < 0 || null < 0 || fchdir(dir) != 0) _exit(126);
    dup2(null, 0), dup2(fd, 1), dup2(fd, 2);
    execl(program.c_str(), program.c_str(), scriptname.c_str(), (char*)nullptr);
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

std::vector<std::string> writeplots(const collection& c, int dir, const fs::path& path, std::string& why) {
  std::vector<row> all = rows(c);
  std::vector<std::pair<plot, std::string>> plots = {
      {cputimeactivities(all), "CPU time against network size on log-log axes, one series per search direction, "
                               "with the slope fitted on the means per cell and size."},
      {passespctneg(all), "Search passes against the percentage of negative cash flows, one series per set."},
      {cputimeorder(all), "CPU time against the order strength of the network."},
      {cputimebox(all), "Box plot of the CPU time of each cell."}};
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

std::string drawplots(int dir, const fs::path& path, const std::vector<std::string>& names, const std::string& gnuplot) {
  std::string program;
  if (!findprogram(gnuplot, program))
    return "gnuplot not found (" + gnuplot + (gnuplot.find('/') == std::string::npos ? " on PATH" : "") +
           "): no pictures drawn. Install it (Debian: apt-get install gnuplot-nox), then run 'gnuplot NAME.gp' in " +
           path.string() + " for each script there";
  std::string problems;
  for (const std::string& name : names) {
    for (const char* ext : {".png", ".svg"}) removefile(dir, name + ext);
    std::string why = rungnuplot(program, dir, name + ".gp");
    for (const char* ext : {".png", ".svg"})
      if (why.empty() && folders::filesize(dir, name + ext) <= 0) why = "gnuplot wrote no " + name + ext;
    if (!why.empty()) problems += (problems.empty() ? "" : "\n") + why;
  }
  return problems;
}

}  // namespace collect
