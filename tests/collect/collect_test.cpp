// collect on small sweeps made by hand in the results folder's layout and solved by the
// real solver: what it writes is read back by an independent reader (check.py, Python's
// csv module), the plots are drawn by the real gnuplot, and bad folders get their message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scratch.h"
#include "sweepfixture.h"

namespace fs = std::filesystem;

namespace {

const std::string checker = std::string(COLLECT_SOURCE_DIR) + "/check.py";

bool have(const std::string& program) {
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

scratch::result collect(const fs::path& where, const std::string& args) {
  return scratch::run(where, COLLECT_EXE, args, "", 300);
}

// check.py's verdict: status 0 and nothing printed but notes.
void expectchecked(const fs::path& where, const std::string& args) {
  if (!have("python3")) GTEST_SKIP() << "python3 is not installed: the CSV files cannot be read back by Python's csv module";
  scratch::result r = scratch::run(where, "python3", "'" + checker + "' " + args, "", 300);
  EXPECT_EQ(r.status, 0) << "check.py " << args << ":\n" << r.out << r.err;
  if (!r.out.empty()) std::printf("%s", r.out.c_str());
}


// The solved records of an output.txt: (instance, passes, value, seconds) as printed.
struct solved {
  int instance;
  std::string passes, npv, seconds;
};
std::vector<solved> solvedrecords(const fs::path& output) {
  std::vector<solved> found;
  std::istringstream in(scratch::slurp(output));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    solved s;
    std::string extra;
    if (fields >> s.instance >> s.passes >> s.npv >> s.seconds && !(fields >> extra) && s.seconds.find('.') != std::string::npos)
      found.push_back(s);
  }
  return found;
}

// instances.csv as the solver writes it for a run of 5 searches each: a median near the
// printed time (a few microseconds where it prints 0.0000), the cold first search longer.
void addinstancescsv(const fs::path& run) {
  std::string text = "instance,direction,root,deadline,value,passes,cpu_ns,repeats,cpu_ns_median\n";
  for (const solved& s : solvedrecords(run / "output.txt")) {
    double seconds = std::strtod(s.seconds.c_str(), nullptr);
    long long median = seconds > 0 ? std::llround(seconds * 1e9) + 777 : 1500 + 13LL * s.instance;
    text += std::to_string(s.instance) + ",forward,1,0," + s.npv + "," + s.passes + "," + std::to_string(3 * median) +
            ",5," + std::to_string(median) + "\n";
  }
  scratch::put(run / "instances.csv", text);
}

// The time field of every solved record set to seconds (as "%11.4f" prints it).
void settimes(const fs::path& output, const char* seconds) {
  std::istringstream in(scratch::slurp(output));
  std::string text, line;
  bool first = true;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int k;
    std::string passes, npv, time, extra;
    if (fields >> k >> passes >> npv >> time && !(fields >> extra) && time.find('.') != std::string::npos) {
      char t[16];
      std::snprintf(t, sizeof t, "%11s", seconds);
      line = line.substr(0, line.size() - 11) + t;
    }
    text += (first ? "" : "\n") + line;
    first = false;
  }
  scratch::put(output, text);
}

// The first row of a CSV file whose leading fields are given and that holds the text
// within, or "".
std::string rowof(const std::string& csv, const std::string& start, const std::string& within = "") {
  for (std::size_t at = csv.find("\n" + start); at != std::string::npos; at = csv.find("\n" + start, at + 1)) {
    std::string row = csv.substr(at + 1, csv.find('\n', at + 1) - at - 1);
    if (row.find(within) != std::string::npos) return row;
  }
  return "";
}

// The fields of a CSV line (quotes as RFC 4180 writes them; no line end inside).
std::vector<std::string> csvfields(const std::string& line) {
  std::vector<std::string> f(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') f.back() += '"', ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) f.emplace_back();
    else if (c != '\r' || quoted) f.back() += c;
  }
  return f;
}

// The field name of a row of the CSV text, by its header; "(none)" without such a column.
std::string field(const std::string& csv, const std::string& row, const std::string& name) {
  std::vector<std::string> head = csvfields(csv.substr(0, csv.find('\n'))), f = csvfields(row);
  for (std::size_t i = 0; i < head.size() && i < f.size(); ++i)
    if (head[i] == name) return f[i];
  return "(none)";
}

std::vector<sweepfixture::celldef> grid() {
  return {
      {"gen_small", 30, 0, "0.01", 1, 8, {}},
      {"gen_small", 30, 10, "0.01", 1, 8, {}},
      {"gen_small", 30, 0, "0.05", 1, 8, {}},
      {"gen_small", 70, 0, "0.01", 1, 8, {}},
      {"gen_small", 70, 10, "0.01", 1, 8, {{1, 3}, {4, 8}}},  // split into two parts
      {"faults", 30, 5, "0.05", 1, 7, {}},
      {"faults", 80, 5, "0.05", 1, 7, {}},
  };
}

const char* plan = "# a plan as maxnpv-sweep keeps it beside its cells\nresults = \".\"\n";

class Collect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = new scratch::dir;
    sets = sweepfixture::makesets(root->path() / "sets");
    sweepfixture::makesweep(root->path() / "sweep", sets, grid(), plan);
    // Stands in for the line the search writes to stderr when it enters its degenerate mode.
    std::ofstream(root->path() / "sweep/cells/gen_small/p30-d0-r0.01/stderr.txt", std::ios::app)
        << "maxnpv: D3: degenerate mode entered in pass 4 (run length 9)\n";
  }
  static void TearDownTestSuite() {
    delete root;
    root = nullptr;
  }
  // A copy of the sweep to damage or to collect with other settings.
  static fs::path copy(const scratch::dir& d) {
    fs::copy(root->path() / "sweep", d / "sweep", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return d / "sweep";
  }
  static scratch::dir* root;
  static std::vector<std::pair<std::string, fs::path>> sets;
};
scratch::dir* Collect::root = nullptr;
std::vector<std::pair<std::string, fs::path>> Collect::sets;

// Every record of every output.txt once in results.csv with its values, failures and their
// reasons included; every cell, part and split cell in summary.csv with the figures of its
// statistics line (or, for the split cell, the solver's formula over both parts).
TEST_F(Collect, CsvFilesHoldEveryRecordAndEveryStatisticsLine) {
  scratch::dir d;
  fs::path sweep = copy(d);
  scratch::result r = collect(d.path(), "--no-plots sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("collected 7 cells (8 runs, 54 instances)"), std::string::npos) << r.out;
  expectchecked(d.path(), "results sweep");

  std::string csv = scratch::slurp(sweep / "results.csv");
  for (const char* status : {",optimal,", ",not found,", ",too many activities,", ",invalid instance,",
                             ",no feasible schedule,"})
    EXPECT_NE(csv.find(status), std::string::npos) << status;
  // A reason with commas stands quoted, whole.
  EXPECT_NE(csv.find(",\"cycle of positive length through activities 4, 8\""), std::string::npos);
  EXPECT_NE(csv.find(",no,activity 4 is not reached from the dummy start through arcs with a real lag,,"), std::string::npos);
  EXPECT_NE(csv.find("gen_small,whole,3,"), std::string::npos);
  EXPECT_NE(csv.find(",no,"), std::string::npos);
  EXPECT_NE(csv.find(",yes,"), std::string::npos);  // the degenerate instance
  std::string summary = scratch::slurp(sweep / "summary.csv");
  EXPECT_NE(summary.find("gen_small,4-8,part,70,10,0.01,backward,5,"), std::string::npos) << summary;
  EXPECT_NE(summary.find("gen_small,whole,cell,70,10,0.01,backward,8,"), std::string::npos) << summary;
  EXPECT_NE(summary.find("faults,whole,cell,30,5,0.05,forward,7,2,1,1,2,1,0,0,0,0,"), std::string::npos) << summary;
}

// The table: rows and columns as asked, by flags or by the plan's [collect] table, each
// entry recomputed from results.csv (pooled factors by the solver's formula).
TEST_F(Collect, TableLayoutFromFlagsOrPlan) {
  scratch::dir d;
  fs::path sweep = copy(d);
  ASSERT_EQ(collect(d.path(), "--no-plots sweep").status, 0);
  expectchecked(d.path(), "table sweep set,pctneg dlextra,rate");
  std::string md = scratch::slurp(sweep / "summary.md");
  // The unit is the column's own (check.py says which it must be).
  EXPECT_NE(md.find("| set | pctneg | dlextra 0, rate 0.01: solved | mean | median | PAR10 | SGM | passes |"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("| gen\\_small | 30 |"), std::string::npos) << md;

  scratch::put(sweep / "plan.toml", std::string(plan) + "\n[collect]\nrows = [\"rate\"]\ncolumns = [\"pctneg\"]\n");
  ASSERT_EQ(collect(d.path(), "--no-plots sweep").status, 0);
  expectchecked(d.path(), "table sweep rate pctneg");
  md = scratch::slurp(sweep / "summary.md");
  EXPECT_NE(md.find("pooled over set and dlextra"), std::string::npos) << md;

  // The flags win over the plan.
  ASSERT_EQ(collect(d.path(), "--no-plots --rows set,dlextra --columns rate sweep").status, 0);
  expectchecked(d.path(), "table sweep set,dlextra rate");
  ASSERT_EQ(collect(d.path(), "--no-plots --rows pctneg,set --columns '' sweep").status, 0);
  expectchecked(d.path(), "table sweep pctneg,set ''");

  // booktabs: every row as wide as the tabular's column list.
  std::string tex = scratch::slurp(sweep / "summary.tex");
  for (const char* rule : {"\\toprule", "\\midrule", "\\bottomrule", "\\begin{tabular}{rlrrrrrr}"})
    EXPECT_NE(tex.find(rule), std::string::npos) << rule << "\n" << tex;
  EXPECT_NE(tex.find("gen\\_small"), std::string::npos) << tex;
}

// Tables that fit a page: the groups side by side while they fit, each table with its
// caption and label, every row as wide as its tabular's column list; a row whose cells are
// all under other tables' columns stands only in those.
TEST_F(Collect, TexTableColumnsLineUp) {
  scratch::dir d;
  fs::path sweep = copy(d);
  ASSERT_EQ(collect(d.path(), "--no-plots sweep").status, 0);
  std::ifstream in(sweep / "summary.tex");
  std::string line, layout;
  std::vector<std::string> layouts, captions, labels;
  std::vector<int> rows;
  while (std::getline(in, line)) {
    if (line.rfind("\\begin{tabular}{", 0) == 0) {
      layout = line.substr(16, line.find('}', 16) - 16);
      layouts.push_back(layout);
      rows.push_back(0);
    }
    if (line.rfind("\\caption{", 0) == 0) {
      captions.push_back(line.substr(9, line.find('.') - 9));
      std::size_t at = line.find("\\label{");
      labels.push_back(at == std::string::npos ? "" : line.substr(at + 7, line.find('}', at) - at - 7));
    }
    if (line.size() < 3 || line.compare(line.size() - 3, 3, " \\\\") != 0) continue;
    // Cells: the ampersands not escaped, and each \multicolumn{k} counting k.
    int cells = 1;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == '&' && (i == 0 || line[i - 1] != '\\')) ++cells;
    for (std::size_t at = line.find("\\multicolumn{"); at != std::string::npos; at = line.find("\\multicolumn{", at + 1))
      cells += std::atoi(line.c_str() + at + 13) - 1;
    EXPECT_EQ(cells, int(layout.size())) << line;
    ++rows.back();
  }
  // set, pctneg; dlextra 0's two rates side by side in a table of its own (a third group
  // would not fit beside them), with two header rows and gen_small's two pctneg. dlextra 5
  // and 10 (a rate each) stand together in the other, which names the dlextra in each group,
  // not in its caption, while their printed widths fit; those are the widths of the times
  // measured, so near the page's width the two take a table each, whole.
  const std::string six = "lr" + std::string(6, 'r'), twelve = "lr" + std::string(12, 'r');
  ASSERT_FALSE(layouts.empty());
  EXPECT_EQ(layouts[0], twelve);
  ASSERT_EQ(captions.size(), layouts.size());
  EXPECT_EQ(captions[0], "dlextra 0");
  EXPECT_EQ(labels[0], "tab:maxnpv-summary-dlextra-0");
  EXPECT_EQ(rows[0], 4);
  std::string tex = scratch::slurp(sweep / "summary.tex");
  if (layouts.size() == 2) {
    EXPECT_EQ(layouts[1], twelve);
    EXPECT_EQ(captions[1].rfind("Search times in ", 0), 0u) << captions[1];
    EXPECT_EQ(labels[1], "tab:maxnpv-summary");
    EXPECT_NE(tex.find("\\multicolumn{6}{c}{dlextra 5, rate 0.05} & \\multicolumn{6}{c}{dlextra 10, rate 0.01}"),
              std::string::npos)
        << tex;
    // Two header rows; faults' under dlextra 5 and gen_small's under 10.
    EXPECT_EQ(rows[1], 6);
  } else {
    EXPECT_EQ(layouts, (std::vector<std::string>{twelve, six, six})) << tex;
  }
}

// The plots from the real gnuplot: PNG and SVG valid, the data files exactly the points
// results.csv gives, the slope in the legend the least-squares fit of the means.
TEST_F(Collect, PlotsHoldThePointsOfResults) {
  if (!have("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox): the plots cannot be drawn";
  scratch::dir d;
  fs::path sweep = copy(d);
  scratch::result r = collect(d.path(), "sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  // Every file written is named.
  EXPECT_NE(r.out.find("plots/cpu-activities.{dat,gp,png,svg,pdf} plots/cpu-slopes.{dat,gp,png,svg,pdf} "
                       "plots/passes-pctneg.{dat,gp,png,svg,pdf} "
                       "plots/cpu-orderstrength.{dat,gp,png,svg,pdf} plots/cpu-cells.{dat,gp,png,svg,pdf}\n"),
            std::string::npos)
      << r.out;
  expectchecked(d.path(), "plots sweep");
  std::string gp = scratch::slurp(sweep / "plots/cpu-activities.gp");
  // A slope per set and pctneg, with its interval.
  EXPECT_NE(gp.find("title 'gen_small p30: "), std::string::npos) << gp;
  EXPECT_NE(gp.find("title 'gen_small p70: "), std::string::npos) << gp;
  // The script redraws the same pictures on its own, as a researcher restyling it would.
  fs::remove(sweep / "plots/cpu-cells.png");
  EXPECT_EQ(scratch::run(sweep / "plots", "gnuplot", "cpu-cells.gp").status, 0);
  EXPECT_TRUE(fs::exists(sweep / "plots/cpu-cells.png"));
}

TEST_F(Collect, OutputElsewhere) {
  scratch::dir d;
  fs::path sweep = copy(d);
  ASSERT_EQ(collect(d.path(), "--no-plots --out tables sweep").status, 0);
  EXPECT_FALSE(fs::exists(sweep / "results.csv"));
  expectchecked(d.path(), "results sweep tables");
}

// A folder that is not a results folder, and misuse of the options.
TEST_F(Collect, RefusedFolderAndOptions) {
  scratch::dir d;
  fs::create_directories(d / "empty");
  struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"empty", "is neither a results folder of maxnpv-sweep"},
      {"nowhere", "nowhere is not a folder"},
      {"", "no folder given"},
      {"--rows set,bogus sweep", "'bogus' is not a factor"},
      {"--rows set --columns set sweep", "'set' is named twice"},
      {"--rows '' sweep", "at least one factor for its rows"},
      {"--pctneg 30 sweep", "are for a batch directory"},
      {"--frobnicate sweep", "unknown option --frobnicate"},
      {"--par 0 sweep", "--par 0: not a valid value"},
      {"--shift -1e-5 sweep", "--shift -1e-5: not a valid value"},
      {"--families set,bogus sweep", "--families: 'bogus' is not a factor"},
      {"--families set,set sweep", "--families: 'set' is named twice"},
  };
  copy(d);
  for (auto& c : cases) {
    scratch::result r = collect(d.path(), c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_FALSE(fs::exists(d / "empty/results.csv"));
  }
  scratch::put(d / "sweep/plan.toml", "[collect]\nrows = \"set\"\n");
  scratch::result r = collect(d.path(), "sweep");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("[collect] rows must be a list"), std::string::npos) << r.err;
}

// Damaged cells: each named with what is wrong, the other cells still collected, exit 1.
TEST_F(Collect, DamagedCellsAreLeftOutAndNamed) {
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path cells = sweep / "cells";
  // Cut short in the middle of a record, as a full disk or a killed copy leaves it.
  // Marked done as cut, so that output.txt's own checks are what refuses them.
  std::string text = scratch::slurp(cells / "gen_small/p30-d10-r0.01/output.txt");
  scratch::put(cells / "gen_small/p30-d10-r0.01/output.txt", text.substr(0, text.size() / 2));
  sweepfixture::mark(cells / "gen_small/p30-d10-r0.01");
  // Cut at the very end: only the closing parenthesis of the statistics line is missing.
  text = scratch::slurp(cells / "faults/p80-d5-r0.05/output.txt");
  scratch::put(cells / "faults/p80-d5-r0.05/output.txt", text.substr(0, text.size() - 1));
  sweepfixture::mark(cells / "faults/p80-d5-r0.05");
  // One part of the split cell not complete yet, a cell that failed, answers not the name's.
  fs::remove(cells / "gen_small/p70-d10-r0.01/part-4-8/done");
  fs::remove(cells / "gen_small/p70-d0-r0.01/done");
  scratch::put(cells / "gen_small/p70-d0-r0.01/failed", "over the time bound of 10 s\n");
  fs::rename(cells / "gen_small/p30-d0-r0.05", cells / "gen_small/p30-d0-r0.5");
  fs::create_directories(cells / "gen_small/stray");
  // Names that would reach the CSV files as a spreadsheet formula.
  auto copycell = [&](const char* from, const char* to) {
    fs::create_directories((cells / to).parent_path());
    fs::copy(cells / from, cells / to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  };
  copycell("faults/p30-d5-r0.05", "=evil/p30-d5-r0.05");
  copycell("faults/p30-d5-r0.05", "faults/p30-d5-r=0");

  scratch::result r = collect(d.path(), "--no-plots sweep");
  EXPECT_EQ(r.status, 1);
  const char* says[] = {
      "left out cells/gen_small/p30-d10-r0.01: output.txt, no statistics line at the end",
      "left out cells/faults/p80-d5-r0.05: output.txt, line 10: the statistics line is cut short",
      "left out cells/gen_small/p70-d10-r0.01: part-4-8: not complete (no 'done' marker",
      "left out cells/gen_small/p70-d0-r0.01: the run failed: over the time bound of 10 s",
      "left out cells/gen_small/p30-d0-r0.5: answers.txt does not hold the answers the cell's name gives",
      "left out cells/gen_small/stray: not a cell's name",
      "left out cells/=evil: a set's name that begins with '=' (a spreadsheet would read it as a formula)",
      "left out cells/faults/p30-d5-r=0: not a cell's name",
  };
  for (const char* s : says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
  EXPECT_NE(r.out.find("collected 2 cells (2 runs, 15 instances)"), std::string::npos) << r.out;
  std::string csv = scratch::slurp(sweep / "results.csv");
  EXPECT_NE(csv.find("gen_small,whole,1,"), std::string::npos);
  EXPECT_EQ(csv.find(",10,0.01,"), std::string::npos) << "a row of a cell left out";
  // What is collected is still exactly the remaining cells' records (check.py passes over
  // cells without a done marker or a statistics line; the two others are set right first).
  fs::rename(cells / "gen_small/p30-d0-r0.5", d / "p30-d0-r0.5");
  fs::remove(cells / "gen_small/p70-d0-r0.01/failed");
  fs::remove_all(cells / "gen_small/stray");
  fs::remove_all(cells / "=evil");
  fs::remove_all(cells / "faults/p30-d5-r=0");
  expectchecked(d.path(), "results sweep");
}

// Links planted in the folder collect writes into: one at any of its files is replaced
// by the file, one in the place of plots/ or verify/ is named and refused; what a link
// points to is never written.
TEST_F(Collect, PlantedLinksAreNeverWrittenThrough) {
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::create_directories(d / "away");
  scratch::put(d / "away/target.txt", "keep\n");
  auto untouched = [&] {
    EXPECT_EQ(scratch::slurp(d / "away/target.txt"), "keep\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(d / "away"), fs::directory_iterator()), 1);
  };
  const char* files[] = {"results.csv", "summary.csv", "summary.md", "summary.tex", "summary.csv.tmp12"};
  for (const char* f : files) fs::create_symlink(d / "away/target.txt", sweep / f);
  scratch::result r = collect(d.path(), "--no-plots sweep");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* f : {"results.csv", "summary.csv", "summary.md", "summary.tex"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sweep / f))) << f;
    EXPECT_NE(scratch::slurp(sweep / f), "keep\n") << f;
  }
  untouched();

  // The plots' files, their pictures and gnuplot's log in a real plots/.
  fs::create_directories(sweep / "plots");
  for (const char* f : {"cpu-cells.gp", "cpu-cells.dat", "cpu-cells.png", "cpu-activities.svg", ".cpu-cells.gp.log"})
    fs::create_symlink(d / "away/target.txt", sweep / "plots" / f);
  r = collect(d.path(), have("gnuplot") ? "sweep" : "--gnuplot /bin/true sweep");
  untouched();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sweep / "plots/cpu-cells.gp")));
  if (have("gnuplot")) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sweep / "plots/cpu-cells.png")));
  }

  // plots/ and verify/ as links.
  fs::remove_all(sweep / "plots");
  fs::create_symlink(d / "away", sweep / "plots");
  r = collect(d.path(), "sweep");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("sweep/plots is a symbolic link, not a real folder"), std::string::npos) << r.err;
  untouched();
  if (have("parallel")) {
    fs::create_symlink(d / "away", sweep / "verify");
    r = collect(d.path(), std::string("--no-plots --verify --verifier '") + VERIFY_EXE + "' sweep");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--verify: sweep/verify is a symbolic link"), std::string::npos) << r.err;
    untouched();
  }
}

// Without gnuplot: the message says what to install, the tables and the plots' data and
// scripts are written all the same, exit 1.
TEST_F(Collect, MissingGnuplot) {
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::create_directories(d / "bin");
  scratch::result r = scratch::run(d.path(), "/usr/bin/env", std::string("PATH='") + (d / "bin").string() + "' '" +
                                                                 COLLECT_EXE + "' sweep");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gnuplot not found (gnuplot on PATH): no pictures drawn. Install it (Debian: apt-get install "
                       "gnuplot-nox)"),
            std::string::npos)
      << r.err;
  for (const char* f : {"results.csv", "summary.csv", "summary.md", "summary.tex", "plots/cpu-activities.dat",
                        "plots/cpu-activities.gp", "plots/cpu-cells.gp"})
    EXPECT_TRUE(fs::exists(sweep / f)) << f;
  EXPECT_FALSE(fs::exists(sweep / "plots/cpu-activities.png"));
  r = collect(d.path(), "--gnuplot /no/such/gnuplot sweep");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gnuplot not found (/no/such/gnuplot)"), std::string::npos) << r.err;
}

// A batch run by hand in a directory of its own, given its answers by file or by options.
TEST_F(Collect, BatchRunByHand) {
  scratch::dir d;
  fs::path batch = d / "mybatch";
  fs::path faults;
  for (auto& [name, dir] : sets)
    if (name == "faults") faults = dir;
  sweepfixture::solve(batch, faults, 1, 7, 60, 3, "0.02");
  fs::rename(batch / "answers.txt", d / "answers.txt");
  scratch::result r = collect(d.path(), "--no-plots --answers answers.txt mybatch");
  ASSERT_EQ(r.status, 0) << r.err;
  expectchecked(d.path(), "batch mybatch mybatch 60 3 0.02");
  EXPECT_NE(scratch::slurp(batch / "results.csv").find("mybatch,whole,6,"), std::string::npos);

  r = collect(d.path(), "--no-plots --first 1 --last 7 --pctneg 60 --dlextra 3 --rate 0.02 --set faults --out o mybatch");
  ASSERT_EQ(r.status, 0) << r.err;
  expectchecked(d.path(), "batch mybatch faults 60 3 0.02 o");

  // One cell: every plot, the box plot with a single box, from the real gnuplot.
  if (have("gnuplot")) {
    r = collect(d.path(), "--answers answers.txt --out drawn mybatch");
    ASSERT_EQ(r.status, 0) << r.err;
    expectchecked(d.path(), "plots drawn");
  }

  // Answers that do not cover the records, and none at all.
  r = collect(d.path(), "--no-plots --answers answers.txt --last 5 mybatch");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("output.txt holds 7 records, not one for each instance 1..5"), std::string::npos) << r.err;
  r = collect(d.path(), "--no-plots mybatch");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the batch's five answers are needed"), std::string::npos) << r.err;
  r = collect(d.path(), "--no-plots --answers answers.txt --set @x mybatch");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("@x is a set's name that begins with '@'"), std::string::npos) << r.err;
}

// --verify: the independent verifier on every cell and part, by GNU parallel; a value
// changed by hand in one record is found and named.
TEST_F(Collect, VerifyEveryCell) {
  if (!have("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian: parallel): --verify cannot run";
  scratch::dir d;
  fs::path sweep = copy(d);
  std::string verify = std::string("--no-plots --verify --jobs 4 --verifier '") + VERIFY_EXE + "' sweep";
  scratch::result r = collect(d.path(), verify);
  ASSERT_EQ(r.status, 0) << r.err;
  // The faults set's refusals (missing, malformed, too large) agree when the verifier
  // refuses them too.
  EXPECT_NE(r.out.find("54 agree, 0 differ, 0 not compared over the whole sweep"), std::string::npos) << r.out;
  std::string csv = scratch::slurp(sweep / "results.csv");
  EXPECT_NE(csv.find(",reason,peak_memory_kib,digest,verify_method,verify,verify_npv,verify_bound,verify_gap,verify_note,"),
            std::string::npos);
  EXPECT_NE(scratch::slurp(sweep / "summary.csv")
                .find(",verify_proved,verify_agree,verify_gap,verify_differ,verify_refuted,verify_not_compared,"
                      "verify_not_checked,"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(sweep / "verify/gen_small-p70-d10-r0.01-4-8.txt"));

  // Instance 2 of one cell claims a value 5 higher than it is.
  fs::path output = sweep / "cells/gen_small/p30-d10-r0.01/output.txt";
  std::string text = scratch::slurp(output);
  std::size_t line = text.find("\n    2 ");
  ASSERT_NE(line, std::string::npos);
  std::size_t dot = text.find('.', line);
  std::size_t start = text.rfind(' ', dot) + 1;
  double value = std::strtod(text.c_str() + start, nullptr) + 5;
  char changed[32];
  std::snprintf(changed, sizeof changed, "%.2f", value);
  text.replace(start, dot + 3 - start, changed);
  scratch::put(output, text);
  r = collect(d.path(), verify);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("53 agree, 1 differ, 0 not compared over the whole sweep"), std::string::npos) << r.out;
  csv = scratch::slurp(sweep / "results.csv");
  EXPECT_NE(csv.find(std::string("gen_small,whole,2,")), std::string::npos);
  EXPECT_NE(csv.find(std::string(",") + changed + ","), std::string::npos);
  EXPECT_NE(csv.find(",differ,"), std::string::npos);

  // Without GNU parallel, a message saying what to install.
  fs::create_directories(d / "bin");
  r = scratch::run(d.path(), "/usr/bin/env", std::string("PATH='") + (d / "bin").string() + "' '" + COLLECT_EXE + "' " + verify);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("GNU parallel not found on PATH (Debian: apt-get install parallel)"), std::string::npos) << r.err;
}

// Times at full resolution: instances.csv's carried into results.csv and used in the
// summary, the tables and the plots; a cell whose times mostly print 0.0000 with nothing
// finer is flagged, marked in the tables and left out of the fitted slopes, saying so; an
// instances.csv that does not go with output.txt is named and not used.
TEST_F(Collect, FineTimesAndCoarseCells) {
  if (!have("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox): the plots cannot be drawn";
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path cells = sweep / "cells/gen_small";
  addinstancescsv(cells / "p30-d0-r0.01");
  settimes(cells / "p30-d10-r0.01/output.txt", "0.0000");
  // The backward cells print at least a millisecond, so both directions keep a fit.
  for (const char* c : {"p70-d0-r0.01", "p70-d10-r0.01/part-1-3", "p70-d10-r0.01/part-4-8"}) settimes(cells / c / "output.txt", "0.0123");
  settimes(cells / "p30-d0-r0.05/output.txt", "0.0021");
  scratch::result r = collect(d.path(), "sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  expectchecked(d.path(), "results sweep");
  expectchecked(d.path(), "table sweep set,pctneg dlextra,rate");
  expectchecked(d.path(), "plots sweep");
  std::string results = scratch::slurp(sweep / "results.csv"), summary = scratch::slurp(sweep / "summary.csv");
  solved first = solvedrecords(cells / "p30-d0-r0.01/output.txt").at(0);
  EXPECT_NE(rowof(results, "gen_small,whole," + std::to_string(first.instance) + ",").find(",5,"), std::string::npos);
  EXPECT_NE(rowof(summary, "gen_small,whole,cell,30,0,0.01,").find(",instances.csv,"), std::string::npos) << summary;
  std::string coarse = rowof(summary, "gen_small,whole,cell,30,10,0.01,");
  EXPECT_NE(coarse.find(",output.txt,"), std::string::npos) << coarse;
  EXPECT_NE(coarse.find(",8,yes,"), std::string::npos) << coarse;  // all 8 below the resolution
  EXPECT_NE(scratch::slurp(sweep / "summary.md").find("†"), std::string::npos);
  EXPECT_NE(scratch::slurp(sweep / "summary.tex").find("$^\\dagger$"), std::string::npos);
  std::string gp = scratch::slurp(sweep / "plots/cpu-activities.gp");
  EXPECT_NE(gp.find("(1 cell below 0.1 ms left out)"), std::string::npos) << gp;

  // An instances.csv of another run: named, its times not taken.
  std::string text = scratch::slurp(cells / "p30-d0-r0.01/instances.csv");
  std::size_t at = text.find(",5,", text.find('\n') + 1) + 3;
  text.insert(at, "9");  // the first row's median, beyond what output.txt printed
  scratch::put(cells / "p30-d0-r0.01/instances.csv", text);
  r = collect(d.path(), "--no-plots sweep");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cells/gen_small/p30-d0-r0.01: instances.csv does not go with output.txt (row 2: instance " +
                       std::to_string(first.instance) + " took 9"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("its times are not used, the records' four decimals are"), std::string::npos) << r.err;
  EXPECT_NE(rowof(scratch::slurp(sweep / "summary.csv"), "gen_small,whole,cell,30,0,0.01,").find(",output.txt,"),
            std::string::npos);
}

// The records of a run stopped by the time limit of an instance, by the cell's time bound
// or by its memory limit: the finished records kept, the instance in progress a timeout
// (or memory limit), the rest not run; the instance the provenance names must be the one
// output.txt stops before.
TEST_F(Collect, TimeLimitsAndStoppedRuns) {
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path cells = sweep / "cells";
  auto cut = [](const fs::path& output, int keep) {
    std::string text = scratch::slurp(output);
    std::size_t at = 0;
    for (int i = 0; i < keep; ++i) at = text.find('\n', at + 1);
    scratch::put(output, text.substr(0, at));
  };
  auto stop = [&](const fs::path& run, int keep, const std::string& reason, const std::string& provenance) {
    cut(run / "output.txt", keep);
    fs::remove(run / "done");
    scratch::put(run / "failed", reason + "\n");
    scratch::put(run / "provenance.toml", "exit = 0\n" + provenance);
  };
  // An instance that reached its time limit.
  fs::path output = cells / "gen_small/p30-d0-r0.05/output.txt";
  std::string text = scratch::slurp(output);
  std::size_t at = text.find("\n    3 ") + 1;
  text.replace(at, text.find('\n', at) - at, "    3    time limit 0.5 s");
  scratch::put(output, text);
  sweepfixture::mark(output.parent_path());
  // Stopped by the time bound at instance 5 of 1..8; at instance 6 of the part 4..8, in a
  // folder made before the sweep named the instance; by the memory limit at 3 of 1..7.
  stop(cells / "gen_small/p70-d0-r0.01", 4, "the solver ran longer than the time bound of 10 s and was stopped",
       "stopped_at = 5\n");
  stop(cells / "gen_small/p70-d10-r0.01/part-4-8", 2, "the solver ran longer than the time bound of 10 s and was stopped", "");
  stop(cells / "faults/p30-d5-r0.05", 2, "the solver was killed by signal 6 (Aborted) over its memory limit of 64 MiB",
       "stopped_at = 3\n");
  scratch::result r = collect(d.path(), "--no-plots sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("collected 7 cells (8 runs, 54 instances)"), std::string::npos) << r.out;
  for (const char* note : {"note: cells/gen_small/p70-d0-r0.01: stopped by its time bound at instance 5: 4 records kept, 1 timeout, 3 not run",
                           "note: cells/gen_small/p70-d10-r0.01/part-4-8: stopped by its time bound at instance 6: 2 records kept, 1 timeout, 2 not run",
                           "note: cells/faults/p30-d5-r0.05: stopped by its memory limit at instance 3: 2 records kept, 1 memory limit, 4 not run"})
    EXPECT_NE(r.out.find(note), std::string::npos) << note << "\n" << r.out;
  expectchecked(d.path(), "results sweep");
  std::string results = scratch::slurp(sweep / "results.csv");
  EXPECT_NE(rowof(results, "gen_small,whole,3,", ",30,0,0.05,").find(",30,0,0.05,forward,time limit,,,,,,,no,the search reached its limit of 0.5 s of CPU time,"),
            std::string::npos)
      << results;
  EXPECT_NE(rowof(results, "gen_small,whole,5,", ",70,0,0.01,").find(",70,0,0.01,backward,timeout,"), std::string::npos);
  EXPECT_NE(rowof(results, "gen_small,whole,6,", ",70,0,0.01,").find(",70,0,0.01,backward,not run,"), std::string::npos);
  EXPECT_NE(rowof(results, "faults,whole,3,").find(",30,5,0.05,forward,memory limit,"), std::string::npos);
  std::string summary = scratch::slurp(sweep / "summary.csv");
  EXPECT_NE(rowof(summary, "gen_small,whole,cell,70,0,0.01,backward,8,4,0,0,0,0,0,1,0,3,"), "") << summary;
  // No limit known for the stopped cell: no PAR nor SGM rather than a wrong one.
  std::string stopped = rowof(summary, "gen_small,whole,cell,70,0,0.01,");
  EXPECT_EQ(field(summary, stopped, "censored"), "4");
  EXPECT_EQ(field(summary, stopped, "par_ns"), "");

  // With its time bound recorded, the unsolved of the stopped run stand at the bound over
  // its 8 instances, 1.25 s, in summary.csv, both tables and every plot (check.py holds
  // each against results.csv and provenance.csv).
  scratch::put(cells / "gen_small/p70-d0-r0.01/provenance.toml", "exit = 0\nstopped_at = 5\ntime_bound = 10\n");
  r = collect(d.path(), have("gnuplot") ? "sweep" : "--no-plots sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  expectchecked(d.path(), "results sweep");
  expectchecked(d.path(), "table sweep set,pctneg dlextra,rate");
  if (have("gnuplot")) expectchecked(d.path(), "plots sweep");
  summary = scratch::slurp(sweep / "summary.csv");
  EXPECT_EQ(field(summary, rowof(summary, "gen_small,whole,cell,70,0,0.01,"), "par_limit_s"), "1.25");
  EXPECT_NE(scratch::slurp(sweep / "summary.md").find("| gen\\_small | 70 | 4/8\\* 4T |"), std::string::npos)
      << scratch::slurp(sweep / "summary.md");

  // A provenance that names another instance than output.txt stops before.
  scratch::put(cells / "gen_small/p70-d0-r0.01/provenance.toml", "stopped_at = 7\n");
  r = collect(d.path(), "--no-plots sweep");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("left out cells/gen_small/p70-d0-r0.01: provenance.toml says the run was stopped at instance 7, but "
                       "output.txt holds the records up to 4"),
            std::string::npos)
      << r.err;
  // A run that failed otherwise is still left out.
  scratch::put(cells / "gen_small/p70-d0-r0.01/provenance.toml", "exit = 1\n");
  scratch::put(cells / "gen_small/p70-d0-r0.01/failed", "the solver exited with status 1, see stderr.txt\n");
  r = collect(d.path(), "--no-plots sweep");
  EXPECT_NE(r.err.find("left out cells/gen_small/p70-d0-r0.01: the run failed: the solver exited with status 1"), std::string::npos)
      << r.err;
}

// provenance.csv: a row per run with what its provenance.toml says, joining results.csv by
// set, part, pctneg, dlextra and rate; the peak memory in both. A value that would reach a
// spreadsheet as a formula is named and left out.
TEST_F(Collect, ProvenancePerRun) {
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path cells = sweep / "cells/gen_small";
  scratch::put(cells / "p30-d0-r0.01/provenance.toml",
               "# How this run was made, written by maxnpv-sweep.\nset = \"gen_small\"\nfirst = 1\nlast = 8\npctneg = 30\n"
               "dlextra = 0\nrate = \"0.01\"\nsolver = \"/opt/maxnpv/maxnpv\"\nsolver_version = \"0.17\"\n"
               "solver_commit = \"abc1234\"\nhost = \"node-3\"\ncpu_model = \"Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\"\n"
               "load_average = 0.52\nhost_jobs = 3\nengine = \"ssh\"\njobs = \"100% of each host's CPUs\"\ncores = 16\n"
               "time_bound = 0\nstart = 2026-12-18T10:00:00Z\nend = 2026-12-18T10:00:01Z\nexit_status = 0\n"
               "outcome = \"done\"\npeak_memory_kib = 4321\nmemory_limit_mib = 0\ninstance_time_limit = 2.5\nrepeat = 5\n"
               "schedules = true\ndegenerate = []\nfuture_key = \"kept\"\n");
  scratch::put(cells / "p70-d10-r0.01/part-1-3/provenance.toml", "host = \"node-4\"\ncpu_model = \"=HYPERLINK(1)\"\n"
                                                                  "peak_memory_kib = 1000\n");
  scratch::put(cells / "p70-d10-r0.01/part-4-8/provenance.toml", "host = \"node-5\"\npeak_memory_kib = 2500\n");
  scratch::result r = collect(d.path(), "--no-plots sweep");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cells/gen_small/p70-d10-r0.01/part-1-3: provenance.toml: the value of cpu_model cannot stand in "
                       "provenance.csv"),
            std::string::npos)
      << r.err;
  expectchecked(d.path(), "results sweep");
  std::string prov = scratch::slurp(sweep / "provenance.csv");
  EXPECT_NE(prov.find(",node-3,Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz,0.52,16,3,ssh,100% of each host's CPUs,"),
            std::string::npos)
      << prov;
  EXPECT_NE(prov.rfind(",future_key\r\n", prov.find('\n')), std::string::npos) << prov;
  EXPECT_EQ(prov.find("HYPERLINK"), std::string::npos);
  std::string results = scratch::slurp(sweep / "results.csv");
  EXPECT_NE(rowof(results, "gen_small,whole,1,").find(",4321,"), std::string::npos);
  // A split cell's peak is the largest of its parts'.
  std::string summary = scratch::slurp(sweep / "summary.csv");
  EXPECT_EQ(field(summary, rowof(summary, "gen_small,whole,cell,70,10,"), "peak_memory_kib"), "2500");
}

// The digests a run recorded against the files as they are: each file that changed, went
// or came since is named once with the runs it was solved in, its rows say so, and what
// the file says of the network now is left out.
TEST_F(Collect, InstanceFilesThatChangedAreNamed) {
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path run = sweep / "cells/gen_small/p30-d10-r0.01";
  ASSERT_EQ(scratch::run(run, "/bin/sh", "-c 'sha256sum D*.gpr > instances.sha256'").status, 0);
  // The clean case first: every file the same.
  scratch::result r = collect(d.path(), "--no-plots sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string results = scratch::slurp(sweep / "results.csv");
  EXPECT_EQ(field(results, rowof(results, "gen_small,whole,3,", ",30,10,0.01,"), "digest"), "same");
  EXPECT_EQ(field(results, rowof(results, "gen_small,whole,3,", ",30,0,0.01,"), "digest"), "");
  // D3 now another network, D4 gone, D2 not listed.
  std::string d5 = scratch::slurp(run / "D5.gpr");
  fs::remove(run / "D3.gpr");
  scratch::put(run / "D3.gpr", d5);
  fs::remove(run / "D4.gpr");
  std::string list = scratch::slurp(run / "instances.sha256");
  std::size_t at = list.find("  D2.gpr\n");
  list.erase(at - 64, 64 + 9);
  scratch::put(run / "instances.sha256", list);
  r = collect(d.path(), "--no-plots sweep");
  EXPECT_EQ(r.status, 1);
  for (std::string says : {(run / "D3.gpr").string() + " changed since it was solved (its SHA-256 is not the one recorded), in 1 run (cells/gen_small/p30-d10-r0.01)",
                           (fs::weakly_canonical(d.path()) / "sweep/cells/gen_small/p30-d10-r0.01/D4.gpr").string() + " is gone since it was solved",
                           std::string("D2.gpr was not there when the run was made, but is now"),
                           std::string("results.csv marks them in its digest column and leaves their activities, arcs and order strength empty")})
    EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
  expectchecked(d.path(), "results sweep");
  results = scratch::slurp(sweep / "results.csv");
  EXPECT_EQ(field(results, rowof(results, "gen_small,whole,3,,,,30,10,"), "digest"), "changed") << results;
  EXPECT_EQ(field(results, rowof(results, "gen_small,whole,4,,,,30,10,"), "digest"), "missing");
  EXPECT_EQ(field(results, rowof(results, "gen_small,whole,2,,,,30,10,"), "digest"), "added");
}

// A run is complete for collect as for the sweep's status: its done marker a regular
// file (not a link to one elsewhere), and the solver's files still what it recorded, a
// file rewritten in place at the same size named. instances.sha256 is read as status
// reads it: sha256sum's binary mode and upper case are its digests, and a file of other
// lines is named as a fault (exit status 1), its runs' instance files not checked.
TEST_F(Collect, CompleteAndDigestsAsStatusReadsThem) {
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path cells = sweep / "cells";
  // The marker as the sweep writes it now, of the files as they are: size, times, digest.
  auto marknow = [](const fs::path& run) {
    std::string marker = "records = 8\n";
    for (const char* name : {"output.txt", "info.out"}) {
      struct stat st;
      ASSERT_EQ(stat((run / name).c_str(), &st), 0);
      scratch::result sum = scratch::run(run, "/bin/sh", std::string("-c 'sha256sum ") + name + "'");
      ASSERT_EQ(sum.status, 0);
      std::string key = std::string(name).substr(0, std::string(name).find('.')) + "_";
      auto ns = [](const timespec& t) { return std::to_string((long long)t.tv_sec * 1000000000LL + t.tv_nsec); };
      marker += key + "bytes = " + std::to_string(st.st_size) + "\n" + key + "mtime_ns = " + ns(st.st_mtim) + "\n" + key +
                "ctime_ns = " + ns(st.st_ctim) + "\n" + key + "sha256 = " + sum.out.substr(0, 64) + "\n";
    }
    scratch::put(run / "done", marker);
  };
  fs::path rewritten = cells / "gen_small/p30-d10-r0.01", linked = cells / "gen_small/p30-d0-r0.05",
           unreadable = cells / "gen_small/p70-d0-r0.01", binary = cells / "gen_small/p30-d0-r0.01";
  marknow(rewritten);
  scratch::result r = collect(d.path(), "--no-plots sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  // One byte of the statistics line's figures changed in place: same size, new bytes.
  std::string text = scratch::slurp(rewritten / "output.txt");
  std::size_t at = text.rfind("0.0");
  ASSERT_NE(at, std::string::npos);
  text[at] = '1';
  {
    std::ofstream out(rewritten / "output.txt", std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(std::streamoff(at));
    out.put('1');
  }
  ASSERT_EQ(scratch::slurp(rewritten / "output.txt"), text);
  fs::rename(linked / "done", d / "done elsewhere");
  fs::create_symlink(d / "done elsewhere", linked / "done");
  ASSERT_EQ(scratch::run(unreadable, "/bin/sh", "-c 'sha256sum D*.gpr | tr -s \" \" > instances.sha256'").status, 0);
  ASSERT_EQ(scratch::run(binary, "/bin/sh", "-c 'sha256sum -b D*.gpr | tr a-f A-F > instances.sha256'").status, 0);
  r = collect(d.path(), "--no-plots sweep");
  EXPECT_EQ(r.status, 1);
  for (const char* says :
       {"left out cells/gen_small/p30-d10-r0.01: not complete: output.txt changed since the run was done (its SHA-256 is "
        "not the one recorded)",
        "left out cells/gen_small/p30-d0-r0.05: not complete: its done marker is not a regular file",
        "cells/gen_small/p70-d0-r0.01: instances.sha256, line 1 is not '<SHA-256>  <file>'; the instance files are not "
        "checked"})
    EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
  EXPECT_EQ(r.err.find("SHA-256 is not the one recorded), in"), std::string::npos) << r.err;
  std::string results = scratch::slurp(sweep / "results.csv");
  for (int k = 1; k <= 8; ++k)
    EXPECT_EQ(field(results, rowof(results, "gen_small,whole," + std::to_string(k) + ",", ",30,0,0.01,"), "digest"), "same")
        << k;
}

// A generated set's manifest.toml: every key a gen_ column of its instances' rows, empty
// for a set without one.
TEST_F(Collect, GeneratorParametersFromTheManifest) {
  scratch::dir d;
  fs::path gen;
  for (auto& [name, dir] : sets)
    if (name == "gen_small") gen = dir;
  for (const char* set : {"made", "plain"}) {
    fs::create_directories(d / set);
    for (const char* file : {"D1.gpr", "D2.gpr", "D3.gpr"}) fs::copy_file(gen / file, d / set / file);
  }
  scratch::put(d / "made/manifest.toml",
               "command = \"maxnpv-gen --first 1 --last 3 --acts 5..300 --max-share 0.3 --seed 11 'made'\"\n"
               "version = \"0.17 (abc1234)\"\nfirst = 1\nlast = 3\nacts = \"5..300\"\nmax_share = 0.3\nsucc = 2.0\n"
               "seed = 11\nkinds = [1, 2, 3, 4]\nlag = \"-10..15\"\n");
  std::vector<std::pair<std::string, fs::path>> both = {{"made", d / "made"}, {"plain", d / "plain"}};
  sweepfixture::makesweep(d / "sweep", both, {{"made", 30, 0, "0.01", 1, 3, {}}, {"plain", 30, 0, "0.01", 1, 2, {}}}, plan);
  scratch::result r = collect(d.path(), "--no-plots sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  expectchecked(d.path(), "results sweep");
  std::string results = scratch::slurp(d / "sweep/results.csv");
  EXPECT_NE(results.find(",digest,gen_command,gen_version,gen_acts,gen_first,gen_kinds,gen_lag,gen_last,gen_max_share,gen_seed,"
                         "gen_succ\r\n"),
            std::string::npos)
      << results.substr(0, 400);
  std::string made = rowof(results, "made,whole,2,"), plain = rowof(results, "plain,whole,2,");
  struct {
    const char *column, *made;
  } want[] = {{"gen_command", "maxnpv-gen --first 1 --last 3 --acts 5..300 --max-share 0.3 --seed 11 'made'"},
              {"gen_version", "0.17 (abc1234)"}, {"gen_kinds", "1,2,3,4"}, {"gen_lag", "-10..15"},
              {"gen_max_share", "0.3"}, {"gen_succ", "2.0"}, {"gen_seed", "11"}};
  for (auto& w : want) {
    EXPECT_EQ(field(results, made, w.column), w.made) << w.column;
    EXPECT_EQ(field(results, plain, w.column), "") << w.column;
  }
}

// The plan's order of the sets in every file, and --sets for some of them in an order of
// its own; --units for the tables' and plots' times.
TEST_F(Collect, SetsInThePlansOrderOrAsAsked) {
  scratch::dir d;
  fs::path sweep = copy(d);
  scratch::put(sweep / "definition.toml", "solver = \"maxnpv\"\n[grid]\npctneg = [30]\n\n[[set]]\nname = \"gen_small\"\n"
                                          "\n[[set]]\nname = \"faults\"\n");
  ASSERT_EQ(collect(d.path(), "--no-plots sweep").status, 0);
  std::string md = scratch::slurp(sweep / "summary.md");
  EXPECT_LT(md.find("| gen\\_small |"), md.find("| faults |")) << md;
  std::string results = scratch::slurp(sweep / "results.csv");
  EXPECT_LT(results.find("\ngen_small,"), results.find("\nfaults,"));
  expectchecked(d.path(), "results sweep");

  ASSERT_EQ(collect(d.path(), "--no-plots --sets faults --units ms sweep").status, 0);
  results = scratch::slurp(sweep / "results.csv");
  EXPECT_EQ(results.find("\ngen_small,"), std::string::npos);
  EXPECT_NE(results.find("\nfaults,"), std::string::npos);
  expectchecked(d.path(), "table sweep set,pctneg dlextra,rate ms");
  EXPECT_NE(scratch::slurp(sweep / "summary.md").find("Search times in ms;"), std::string::npos);

  if (have("gnuplot")) {
    ASSERT_EQ(collect(d.path(), "--sets faults,gen_small --units us sweep").status, 0);
    md = scratch::slurp(sweep / "summary.md");
    EXPECT_LT(md.find("| faults |"), md.find("| gen\\_small |")) << md;
    expectchecked(d.path(), "plots sweep us");
  }
  for (auto [args, says] : {std::pair{"--sets nosuch sweep", "--sets: no set nosuch in"}, {"--sets '' sweep", "--sets needs"},
                            {"--units hours sweep", "--units hours: one of auto, s, ms, us"}}) {
    scratch::result r = collect(d.path(), args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(says), std::string::npos) << args << ": " << r.err;
  }
}

// --verify checks certificates where a run has them (schedules.csv and instances.csv) and
// the LP where it has not; --verify=lp (or --verify lp) the LP everywhere. The certificates
// go through a stand-in for maxnpv-verify's certificate mode, which answers in its format;
// a verifier without the mode checks every run by the LP, and says so. On a terminal a
// bar shows the instances verified.
TEST_F(Collect, VerifyCertificatesWhereRunsHaveThem) {
  if (!have("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian: parallel): --verify cannot run";
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path run = sweep / "cells/gen_small/p30-d0-r0.01";
  addinstancescsv(run);
  scratch::put(run / "schedules.csv", "instance,activity,start,parent,arc\n");
  // instance 3 as a value near 5e67 would be: its bound whole, its proof to a double's precision
  const std::string hugeprinted = "49616061071723114448987232098425736036256711161970677559418760986624.00",
                    hugebound = "49616061071723120809442357762515236058693103143234379102037188018176.000000";
  scratch::put(d / "verify-stub",
               "#!/bin/sh\n"
               "# maxnpv-verify with a certificate mode that proves all but instance 2, which has a gap.\n"
               "case \" $* \" in\n"
               "  *' --help '*) echo '  --certificates    check certificates instead of solving programmes'; exit 0 ;;\n"
               "  *' --certificates '*) ;;\n"
               "  *) exec '" + std::string(VERIFY_EXE) + "' \"$@\" ;;\n"
               "esac\n"
               "while [ $# -gt 0 ]; do case $1 in --first) first=$2 ;; --last) last=$2 ;; esac; shift; done\n"
               "echo '  inst       solver          bound          gap   seconds  verdict'\n"
               "k=$first\n"
               "while [ $k -le $last ]; do\n"
               "  if [ $k -eq 2 ]; then printf '%6d %12s %14s %12s %9.4f  %s\\n' $k 1.00 1.500000 5.00e-01 0.0001 'feasible, gap 0.5; detached the tree arcs of 3'\n"
               "  elif [ $k -eq 3 ]; then printf '%6d %12s %14s %12s %9.4f  %s\\n' $k " + hugeprinted + " " + hugebound + " 7.16e+51 0.0001 "
               "\"proved optimal to a double's precision: the optimum is the printed value within a relative 1.1e-15\"\n"
               "  else printf '%6d %12s %14s %12s %9.4f  %s\\n' $k 1.00 1.000001 1.00e-06 0.0001 'proved optimal as printed'; fi\n"
               "  k=$((k + 1))\n"
               "done\n"
               "echo '7 proved, 1 with a gap, 0 refuted, 0 agree without a value, 0 not checked'\n"
               "exit 1\n");
  fs::permissions(d / "verify-stub", fs::perms::owner_all);
  std::string stub = "--no-plots --jobs 4 --verifier '" + (d / "verify-stub").string() + "' ";
  scratch::result r = collect(d.path(), stub + "--verify sweep");
  EXPECT_EQ(r.status, 1) << r.err;  // the gap
  EXPECT_NE(r.out.find("7 proved, 1 with a gap, 0 refuted, 46 agree, 0 differ, 0 not compared, 0 not checked over the "
                       "whole sweep"),
            std::string::npos)
      << r.out << r.err;
  std::string results = scratch::slurp(sweep / "results.csv");
  struct {
    const char *instance, *cell, *method, *verdict, *bound, *gap, *note;
  } want[] = {{"1", ",30,0,0.01,", "certificate", "proved", "1.000001", "1.00e-06", ""},
              {"2", ",30,0,0.01,", "certificate", "gap", "1.500000", "5.00e-01", "feasible, gap 0.5; detached the tree arcs of 3"},
              {"3", ",30,0,0.01,", "certificate", "proved", hugebound.c_str(), "7.16e+51",
               "proved optimal to a double's precision: the optimum is the printed value within a relative 1.1e-15"},
              {"1", ",30,10,0.01,", "lp", "agree", "", "", ""}};
  for (auto& w : want) {
    std::string row = rowof(results, std::string("gen_small,whole,") + w.instance + ",", w.cell);
    EXPECT_EQ(field(results, row, "verify_method"), w.method) << row;
    EXPECT_EQ(field(results, row, "verify"), w.verdict) << row;
    EXPECT_EQ(field(results, row, "verify_bound"), w.bound) << row;
    EXPECT_EQ(field(results, row, "verify_gap"), w.gap) << row;
    EXPECT_EQ(field(results, row, "verify_note"), w.note) << row;
  }
  std::string summary = scratch::slurp(sweep / "summary.csv");
  std::string counted = rowof(summary, "gen_small,whole,cell,30,0,0.01,");
  for (auto [column, count] : {std::pair{"verify_proved", "7"}, {"verify_agree", "0"}, {"verify_gap", "1"},
                               {"verify_differ", "0"}, {"verify_refuted", "0"}, {"verify_not_compared", "0"},
                               {"verify_not_checked", "0"}})
    EXPECT_EQ(field(summary, counted, column), count) << column;

  // The LP everywhere, however it is asked for.
  for (const char* how : {"--verify=lp sweep", "--verify lp sweep"}) {
    r = collect(d.path(), stub + how);
    EXPECT_EQ(r.status, 0) << how << ": " << r.err;
    EXPECT_NE(r.out.find("54 agree, 0 differ, 0 not compared over the whole sweep"), std::string::npos) << how << ": " << r.out;
    EXPECT_EQ(scratch::slurp(sweep / "results.csv").find(",certificate,"), std::string::npos) << how;
  }
  r = collect(d.path(), stub + "--verify=certificates sweep");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--verify takes lp"), std::string::npos) << r.err;

  // A verifier without the certificate mode (one of before it): the LP, and a note that
  // says so.
  scratch::put(d / "verify-lp-only", "#!/bin/sh\ncase \" $* \" in *' --help '*) echo 'usage: maxnpv-verify [options] [DIR]'; exit 0 ;; esac\n"
                                     "exec '" + std::string(VERIFY_EXE) + "' \"$@\"\n");
  fs::permissions(d / "verify-lp-only", fs::perms::owner_all);
  r = collect(d.path(), "--no-plots --jobs 4 --verify --verifier '" + (d / "verify-lp-only").string() + "' sweep");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("has no certificate mode (--certificates): the LP checks every run"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("54 agree, 0 differ, 0 not compared"), std::string::npos) << r.out;

  // A bar on a terminal (script gives the run one), none without.
  EXPECT_EQ(r.err.find("--verify ["), std::string::npos);
  if (have("script")) {
    std::string command = "'";
    command += COLLECT_EXE;  // piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the sum
    command += "' " + stub + "--verify=lp sweep";
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    r = scratch::run(d.path(), "script", "-qec '" + quoted + "' /dev/null");
    EXPECT_NE(r.out.find("--verify ["), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" of 54 instances, "), std::string::npos) << r.out;
  }
}

// A run the sweep gave a limit of activities is verified with the same limit, so that the
// verifier refuses what the solver refused; a value that is no such number is not passed.
TEST_F(Collect, VerifierGetsTheRunsLimitOfActivities) {
  if (!have("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian: parallel): --verify cannot run";
  scratch::dir d;
  fs::path sweep = copy(d);
  fs::path cells = sweep / "cells/gen_small";
  scratch::put(cells / "p30-d0-r0.01/provenance.toml", "host = \"node-3\"\nmax_activities = 1002\n");
  scratch::put(cells / "p30-d10-r0.01/provenance.toml", "host = \"node-3\"\nmax_activities = \"1002; touch INJECTED\"\n");
  scratch::put(cells / "p70-d10-r0.01/part-1-3/provenance.toml", "host = \"node-4\"\nmax_activities = 40000\n");
  scratch::put(d / "verify-log",
               "#!/bin/sh\n"
               "# maxnpv-verify, noting its arguments\n"
               "echo \"$*\" >> '" + (d / "args.log").string() + "'\n"
               "exec '" + std::string(VERIFY_EXE) + "' \"$@\"\n");
  fs::permissions(d / "verify-log", fs::perms::owner_all);
  scratch::result r = collect(d.path(), "--no-plots --jobs 4 --verify=lp --verifier '" + (d / "verify-log").string() + "' sweep");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("54 agree, 0 differ, 0 not compared"), std::string::npos) << r.out << r.err;
  std::istringstream log(scratch::slurp(d / "args.log"));
  int given = 0, lines = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("--help") != std::string::npos) continue;
    ++lines;
    bool limited = (" " + line).find(" --max-activities 1002 ") != std::string::npos;
    given += limited;
    EXPECT_EQ(limited, line.find("/p30-d0-r0.01") != std::string::npos) << line;
  }
  EXPECT_EQ(given, 1);
  EXPECT_GT(lines, 1);
  EXPECT_FALSE(fs::exists(d / "INJECTED"));
  EXPECT_FALSE(fs::exists(sweep / "verify" / "INJECTED"));
}

// The solver's own files of a run with its flags: instances.csv's times carried (check.py
// holds them against the files), time-limit records, and --verify proving every solved
// instance of the runs with certificates by maxnpv-verify's certificate mode.
TEST_F(Collect, TheSolversFilesOfARunWithFlags) {
  scratch::dir d;
  fs::path gen;
  for (auto& [name, dir] : sets)
    if (name == "gen_small") gen = dir;
  fs::path cells = d / "sweep/cells/gen_small";
  fs::create_directories(d / "sweep");
  scratch::put(d / "sweep/plan.toml", plan);
  sweepfixture::solve(cells / "p30-d0-r0.01", gen, 1, 8, 30, 0, "0.01", "--schedules --repeat 3");
  sweepfixture::solve(cells / "p70-d10-r0.05", gen, 1, 8, 70, 10, "0.05", "--schedules");
  sweepfixture::solve(cells / "p30-d10-r0.01", gen, 1, 8, 30, 10, "0.01", "--time-limit 1e-09");
  scratch::result r = collect(d.path(), "--no-plots sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  expectchecked(d.path(), "results sweep");
  std::string results = scratch::slurp(d / "sweep/results.csv");
  std::string first = rowof(results, "gen_small,whole,1,", ",30,0,0.01,");
  EXPECT_EQ(field(results, first, "status"), "optimal");
  EXPECT_EQ(field(results, first, "repeats"), "3");
  EXPECT_NE(field(results, first, "cpu_ns_median"), "");
  EXPECT_EQ(field(results, rowof(results, "gen_small,whole,1,", ",70,10,0.05,"), "repeats"), "1");
  std::string limited = rowof(results, "gen_small,whole,1,", ",30,10,0.01,");
  EXPECT_EQ(field(results, limited, "status"), "time limit") << limited;
  EXPECT_EQ(field(results, limited, "reason"), "the search reached its limit of 1e-09 s of CPU time");
  EXPECT_NE(rowof(scratch::slurp(d / "sweep/summary.csv"), "gen_small,whole,cell,30,0,0.01,").find(",instances.csv,"),
            std::string::npos);

  if (!have("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian: parallel): --verify cannot run";
  r = collect(d.path(), std::string("--no-plots --verify --jobs 4 --verifier '") + VERIFY_EXE + "' sweep");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("16 proved, 0 with a gap, 0 refuted, "), std::string::npos) << r.out;
  results = scratch::slurp(d / "sweep/results.csv");
  first = rowof(results, "gen_small,whole,1,", ",30,0,0.01,");
  EXPECT_EQ(field(results, first, "verify_method"), "certificate");
  EXPECT_EQ(field(results, first, "verify"), "proved");
  EXPECT_NE(field(results, first, "verify_bound"), "");
  EXPECT_EQ(field(results, rowof(results, "gen_small,whole,1,", ",30,10,0.01,"), "verify_method"), "lp");
}

// Nothing solved: the tables show dashes, the plots say there is nothing to draw.
TEST_F(Collect, NothingSolved) {
  if (!have("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox): the plots cannot be drawn";
  scratch::dir d;
  fs::path faults;
  for (auto& [name, dir] : sets)
    if (name == "faults") faults = dir;
  sweepfixture::solve(d / "failed", faults, 1, 5, 30, 0, "0.01");
  scratch::result r = collect(d.path(), "failed");
  ASSERT_EQ(r.status, 0) << r.err;
  expectchecked(d.path(), "batch failed failed 30 0 0.01");
  expectchecked(d.path(), "plots failed");
  EXPECT_NE(scratch::slurp(d / "failed/summary.md").find("| failed | 30 | 0/5\\* 4R 1I | – | – | – | – | – |"),
            std::string::npos);
  EXPECT_NE(scratch::slurp(d / "failed/plots/cpu-cells.gp").find("no solved instance to draw"), std::string::npos);
}

}  // namespace
