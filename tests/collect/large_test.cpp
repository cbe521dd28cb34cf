// collect on grids the size of a paper's: hundreds of cells, tens of thousands of
// instances. The instance files are real (maxnpv-gen); the runs' records are made here in
// the solver's formats, with times that grow with the network's size, so that no solver
// time is spent. What is checked: every file is written whole, small enough to put in a
// paper, with the box plot pooled and the LaTeX tables split; how long it takes is for
// bench/, not here (the test's own time limit is the only bound).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>

#include "scratch.h"

namespace fs = std::filesystem;

namespace {

struct grid {
  int sets, instances;
  std::vector<int> pctneg, dlextra;
  std::vector<std::string> rates;
};

int activities(const fs::path& file) {
  std::ifstream in(file);
  int n = 0;
  in >> n;
  return n - 2;
}

// A results folder in the sweep's layout: the sets' instance files linked into every cell,
// answers.txt, output.txt and (for every other set) instances.csv as the solver writes
// them, an empty stderr.txt and info.out, provenance.toml and done.
void makegrid(const fs::path& root, const grid& g) {
  std::mt19937_64 draw(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string definition = "solver = \"maxnpv\"\n";
  for (int s = 0; s < g.sets; ++s) {
    std::string name = "set" + std::to_string(s + 1);
    fs::path setdir = root / "sets" / name;
    int lo = 5 + 25 * (s % 12), hi = 3 * lo;
    scratch::result r = scratch::run(root, GEN_EXE,
                                     "--first 1 --last " + std::to_string(g.instances) + " --acts " + std::to_string(lo) +
                                         ".." + std::to_string(hi) + " --seed " + std::to_string(s + 1) + " '" +
                                         setdir.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    definition += "\n[[set]]\nname = \"" + name + "\"\n";
    std::vector<int> sizes;
    for (int k = 1; k <= g.instances; ++k) sizes.push_back(activities(setdir / ("D" + std::to_string(k) + ".gpr")));
    fs::create_directories(root / "results/cells");
    for (int p : g.pctneg)
      for (int d : g.dlextra)
        for (const std::string& rate : g.rates) {
          // Names built piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the chained sums.
          std::string cellname = "p";
          cellname += std::to_string(p);
          cellname += "-d";
          cellname += std::to_string(d);
          cellname += "-r";
          cellname += rate;
          fs::path cell = root / "results/cells" / name / cellname;
          fs::create_directories(cell);
          std::string output, instances = "instance,direction,root,deadline,value,passes,cpu_ns,repeats,cpu_ns_median\n";
          float sum = 0;
          double squares = 0;
          int solved = 0;
          for (int k = 1; k <= g.instances; ++k) {
            std::string file = "D";
            file += std::to_string(k);
            file += ".gpr";
            fs::create_symlink(setdir / file, cell / file);
            char line[200];
            if (k % 37 == 0) {
              std::snprintf(line, sizeof line, "\n%5d    no feasible schedule: cycle of positive length through activities 2, 3", k);
              output += line;
              continue;
            }
            int n = sizes[k - 1];
            double ns = 40.0 * std::pow(n, 1.9) * (0.7 + 0.6 * unit(draw)) * (p > 50 ? 1.6 : 1.0);
            long long median = std::llround(ns);
            float elapsed = float(median / 1e9);
            int passes = n / 3 + k % 7 + 1;
            double npv = 100 + 3.7 * n + k;
            std::snprintf(line, sizeof line, "\n%5d %5d %8.2f %11.4f", k, passes, npv, (double)elapsed);
            output += line;
            char row[200];
            std::snprintf(row, sizeof row, "%d,%s,1,%d,%.17g,%d,%lld,5,%lld\n", k, p > 50 ? "backward" : "forward", 10 + d,
                          npv, passes, 3 * median, median);
            instances += row;
            sum += elapsed, squares += (double)elapsed * elapsed, ++solved;
          }
          double mean = solved ? (double)sum / solved : 0;
          double sd = solved > 1 ? std::sqrt(std::max(0.0, (solved * squares - (double)sum * sum) / (solved * (solved - 1.0)))) : 0;
          char stats[160];
          std::snprintf(stats, sizeof stats, "\n\n Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)",
                        mean, sd);
          scratch::put(cell / "output.txt", output + stats);
          if (s % 2 == 0) scratch::put(cell / "instances.csv", instances);
          scratch::put(cell / "answers.txt", "1\n" + std::to_string(g.instances) + "\n" + std::to_string(p) + "\n" +
                                                 std::to_string(d) + "\n" + rate + "\n");
          scratch::put(cell / "stderr.txt", "");
          scratch::put(cell / "provenance.toml", "host = \"node-" + std::to_string(s % 3) +
                                                     "\"\ncpu_model = \"Test CPU\"\npeak_memory_kib = " +
                                                     std::to_string(3000 + s) + "\n");
          scratch::put(cell / "info.out", "");
          scratch::put(cell / "done", "records = " + std::to_string(g.instances) + "\noutput_bytes = " +
                                          std::to_string(output.size() + std::strlen(stats)) + "\ninfo_bytes = 0\n");
        }
  }
  scratch::put(root / "results/definition.toml", definition);
  scratch::put(root / "results/plan.toml", "# made by the test\n");
}

long long size(const fs::path& file) {
  std::error_code ec;
  auto n = fs::file_size(file, ec);
  return ec ? -1 : (long long)n;
}

bool have(const std::string& program) {
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

void checked(const fs::path& where, const std::string& args) {
  if (!have("python3")) return;
  std::string command = "'";
  command += COLLECT_SOURCE_DIR;
  command += "/check.py' ";
  command += args;
  scratch::result r = scratch::run(where, "python3", command, "", 600);
  EXPECT_EQ(r.status, 0) << "check.py " << args << ":\n" << r.out << r.err;
}

// 360 cells of 70 instances (25,200): one gnuplot pass per plot, every picture whole and
// small, the boxes per set, the legend of twelve sets in twelve styles, the LaTeX in
// longtables as wide as fits, those of a dlextra numbered in pieces.
TEST(CollectLarge, GridOfHundredsOfCells) {
  if (!have("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox): the plots cannot be drawn";
  scratch::dir d;
  makegrid(d.path(), {12, 70, {10, 30, 50, 70, 90}, {0, 10, 40}, {"0.01", "0.05"}});
  scratch::result r = scratch::run(d.path(), COLLECT_EXE, "results", "", 900);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("collected 360 cells (360 runs, 25200 instances)"), std::string::npos) << r.out;
  fs::path plots = d / "results/plots";
  for (const char* name : {"cpu-activities", "cpu-slopes", "passes-pctneg", "cpu-orderstrength", "cpu-cells"}) {
    EXPECT_NE(r.out.find(std::string("plots/") + name + ".{dat,gp,png,svg,pdf}"), std::string::npos) << name << "\n" << r.out;
    // Whole, and small enough for a paper's figure files.
    for (auto [ext, most] : {std::pair{"png", 1 << 20}, {"svg", 2 << 20}, {"pdf", 1 << 20}}) {
      long long bytes = size(plots / (std::string(name) + "." + ext));
      EXPECT_GT(bytes, 1000) << name << "." << ext;
      EXPECT_LT(bytes, most) << name << "." << ext;
    }
  }
  std::string boxes = scratch::slurp(plots / "cpu-cells.dat");
  EXPECT_NE(boxes.find("# CPU time per set, as box plots (360 cells, more than 40 boxes)."), std::string::npos);
  EXPECT_NE(boxes.find("# box 12: set12 (30 cells, "), std::string::npos);
  EXPECT_EQ(boxes.find("# box 13:"), std::string::npos);
  checked(d.path(), "plots results");

  std::string tex = scratch::slurp(d / "results/summary.tex");
  std::regex table("\\\\begin\\{longtable\\}\\{([lr]+)\\}\n\\\\caption\\{([^}]*)\\}\\\\label\\{([^}]*)\\}");
  std::vector<std::string> captions;
  for (auto it = std::sregex_iterator(tex.begin(), tex.end(), table); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1].str(), "lr" + std::string(6, 'r'));
    captions.push_back((*it)[2].str().substr(0, (*it)[2].str().find('.')));
  }
  // Each rate's group of twelve sets' times is as wide as a table may be.
  EXPECT_EQ(captions, (std::vector<std::string>{"dlextra 0 (1 of 2)", "dlextra 0 (2 of 2)", "dlextra 10 (1 of 2)",
                                                "dlextra 10 (2 of 2)", "dlextra 40 (1 of 2)", "dlextra 40 (2 of 2)"}));
  EXPECT_EQ(tex.find("\\begin{tabular}"), std::string::npos);
  checked(d.path(), "table results set,pctneg dlextra,rate");
}

// 80 cells of 8 sets and 5 pctneg: the boxes per set and pctneg, 40 of them.
TEST(CollectLarge, BoxesPerSetAndPctneg) {
  if (!have("gnuplot")) GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox): the plots cannot be drawn";
  scratch::dir d;
  makegrid(d.path(), {8, 5, {10, 30, 50, 70, 90}, {0, 10}, {"0.01"}});
  scratch::result r = scratch::run(d.path(), COLLECT_EXE, "results", "", 600);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string boxes = scratch::slurp(d / "results/plots/cpu-cells.dat");
  EXPECT_NE(boxes.find("# CPU time per set and pctneg, as box plots (80 cells, more than 40 boxes)."), std::string::npos);
  EXPECT_NE(boxes.find("# box 40: set8 p90 (2 cells, "), std::string::npos);
  checked(d.path(), "plots results");
  checked(d.path(), "results results");

  // Exactly as many cells as boxes fit: a box each.
  scratch::dir e;
  makegrid(e.path(), {4, 5, {10, 30, 50, 70, 90}, {0, 10}, {"0.01"}});
  r = scratch::run(e.path(), COLLECT_EXE, "results", "", 600);
  ASSERT_EQ(r.status, 0) << r.err;
  boxes = scratch::slurp(e / "results/plots/cpu-cells.dat");
  EXPECT_NE(boxes.find("# CPU time per cell, as box plots.\n"), std::string::npos) << boxes.substr(0, 300);
  // The rate is one for every box, so no label names it.
  EXPECT_NE(boxes.find("# box 40: set4 p90 d10 (1 cell, "), std::string::npos);
}

// Not a test: writes a grid of the given size for looking at by hand or timing (bench/),
// e.g. COLLECT_GRID=/tmp/grid COLLECT_GRID_SIZE="21 90" collect_tests
// --gtest_also_run_disabled_tests --gtest_filter=CollectLarge.DISABLED_WriteGrid: 21 sets x 5
// pctneg x 3 dlextra x 3 rates of 90 instances, 945 cells and 85,050 instances.
TEST(CollectLarge, DISABLED_WriteGrid) {
  const char* dir = std::getenv("COLLECT_GRID");
  if (!dir) GTEST_SKIP() << "COLLECT_GRID names the folder to write";
  int sets = 21, instances = 90;
  if (const char* size = std::getenv("COLLECT_GRID_SIZE")) std::sscanf(size, "%d %d", &sets, &instances);
  fs::create_directories(dir);
  makegrid(dir, {sets, instances, {10, 30, 50, 70, 90}, {0, 10, 40}, {"0.01", "0.05", "0.1"}});
}

}  // namespace
