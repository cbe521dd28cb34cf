// collect on small sweeps made by hand in the results folder's layout and solved by the
// real solver: what it writes is read back by an independent reader (check.py, Python's
// csv module), the plots are drawn by the real gnuplot, and bad folders get their message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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
  EXPECT_NE(csv.find(",no,activity 4 is not reached from the dummy start through arcs with a real lag\r\n"), std::string::npos);
  EXPECT_NE(csv.find("gen_small,,3,"), std::string::npos);
  EXPECT_NE(csv.find(",no,"), std::string::npos);
  EXPECT_NE(csv.find(",yes,"), std::string::npos);  // the degenerate instance
  std::string summary = scratch::slurp(sweep / "summary.csv");
  EXPECT_NE(summary.find("gen_small,4-8,70,10,0.01,backward,5,"), std::string::npos) << summary;
  EXPECT_NE(summary.find("faults,,30,5,0.05,forward,7,2,1,1,2,1,0,"), std::string::npos) << summary;
}

// The table: rows and columns as asked, by flags or by the plan's [collect] table, each
// entry recomputed from results.csv (pooled factors by the solver's formula).
TEST_F(Collect, TableLayoutFromFlagsOrPlan) {
  scratch::dir d;
  fs::path sweep = copy(d);
  ASSERT_EQ(collect(d.path(), "--no-plots sweep").status, 0);
  expectchecked(d.path(), "table sweep set,pctneg dlextra,rate");
  std::string md = scratch::slurp(sweep / "summary.md");
  EXPECT_NE(md.find("| set | pctneg | dlextra 0, rate 0.01: CPU (s) | sd (s) | passes |"), std::string::npos) << md;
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
  for (const char* rule : {"\\toprule", "\\midrule", "\\bottomrule", "\\begin{tabular}{rlrrr}"})
    EXPECT_NE(tex.find(rule), std::string::npos) << rule << "\n" << tex;
  EXPECT_NE(tex.find("gen\\_small"), std::string::npos) << tex;
}

TEST_F(Collect, TexTableColumnsLineUp) {
  scratch::dir d;
  fs::path sweep = copy(d);
  ASSERT_EQ(collect(d.path(), "--no-plots sweep").status, 0);
  std::ifstream in(sweep / "summary.tex");
  std::string line, layout;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.rfind("\\begin{tabular}{", 0) == 0) layout = line.substr(16, line.find('}', 16) - 16);
    if (line.size() < 3 || line.compare(line.size() - 3, 3, " \\\\") != 0) continue;
    // Cells: the ampersands not escaped, and each \multicolumn{k} counting k.
    int cells = 1;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == '&' && (i == 0 || line[i - 1] != '\\')) ++cells;
    for (std::size_t at = line.find("\\multicolumn{"); at != std::string::npos; at = line.find("\\multicolumn{", at + 1))
      cells += std::atoi(line.c_str() + at + 13) - 1;
    EXPECT_EQ(cells, int(layout.size())) << line;
    ++rows;
  }
  EXPECT_EQ(layout, "lr" + std::string(3 * 4, 'r'));  // set, pctneg; four dlextra-rate columns of three
  EXPECT_EQ(rows, 2 + 4);                           // two header rows; 2 sets x 2 pctneg each
}

// The plots from the real gnuplot: PNG and SVG valid, the data files exactly the points
// results.csv gives, the slope in the legend the least-squares fit of the means.
TEST_F(Collect, PlotsHoldThePointsOfResults) {
  if (!have("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox): the plots cannot be drawn";
  scratch::dir d;
  fs::path sweep = copy(d);
  scratch::result r = collect(d.path(), "sweep");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("plots/ (4 plots as PNG and SVG)"), std::string::npos) << r.out;
  expectchecked(d.path(), "plots sweep");
  std::string gp = scratch::slurp(sweep / "plots/cpu-activities.gp");
  EXPECT_NE(gp.find("forward fit: slope "), std::string::npos) << gp;
  EXPECT_NE(gp.find("backward fit: slope "), std::string::npos) << gp;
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
  std::string text = scratch::slurp(cells / "gen_small/p30-d10-r0.01/output.txt");
  scratch::put(cells / "gen_small/p30-d10-r0.01/output.txt", text.substr(0, text.size() / 2));
  // Cut at the very end: only the closing parenthesis of the statistics line is missing.
  text = scratch::slurp(cells / "faults/p80-d5-r0.05/output.txt");
  scratch::put(cells / "faults/p80-d5-r0.05/output.txt", text.substr(0, text.size() - 1));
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
  EXPECT_NE(csv.find("gen_small,,1,"), std::string::npos);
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
  EXPECT_NE(scratch::slurp(batch / "results.csv").find("mybatch,,6,"), std::string::npos);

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
  EXPECT_NE(csv.find(",reason,verify,verify_npv\r\n"), std::string::npos);
  EXPECT_NE(scratch::slurp(sweep / "summary.csv").find(",verify_agree,verify_differ,verify_not_compared\r\n"),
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
  EXPECT_NE(csv.find(std::string("gen_small,,2,")), std::string::npos);
  EXPECT_NE(csv.find(std::string(",") + changed + ","), std::string::npos);
  EXPECT_NE(csv.find(",differ,"), std::string::npos);

  // Without GNU parallel, a message saying what to install.
  fs::create_directories(d / "bin");
  r = scratch::run(d.path(), "/usr/bin/env", std::string("PATH='") + (d / "bin").string() + "' '" + COLLECT_EXE + "' " + verify);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("GNU parallel not found on PATH (Debian: apt-get install parallel)"), std::string::npos) << r.err;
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
  EXPECT_NE(scratch::slurp(d / "failed/summary.md").find("| failed | 30 | – | – | – |"), std::string::npos);
  EXPECT_NE(scratch::slurp(d / "failed/plots/cpu-cells.gp").find("no solved instance to draw"), std::string::npos);
}

}  // namespace
