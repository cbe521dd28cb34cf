// The solver's own per-instance files and reports in the run folders of a sweep: the
// plan's repeat, instance time limit and schedules reach the real solver, the done marker
// holds the sizes of the files it wrote, and output.txt stays the solver's own.
#include <sstream>

#include "fixture.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

class SolverFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
  }
  harness::scratch dir;
};

std::vector<std::string> linesof(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(harness::slurp(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Set a searched under a limit of a nanosecond: every instance reports the limit, the run
// goes on and is complete. Set b searched three times: every solved instance has its row
// and three times, and output.txt is that of a run by hand, times aside.
TEST_F(SolverFiles, RepeatsTimeLimitAndSchedules) {
  generate(dir / "a", 1, 3, "10..30", 5);
  generate(dir / "b", 1, 3, "10..30", 6);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"a\"\ninstance_time_limit = 1e-9\n[[set]]\nfolder = \"b\"\n"
               "[grid]\npctneg = [10, 90]\ndlextra = [5]\nrate = [0.01]\n[run]\njobs = 4\nrepeat = 3\n");
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* cell : {"p10-d5-r0.01", "p90-d5-r0.01"}) {
    SCOPED_TRACE(cell);
    fs::path a = dir / "results" / "cells" / "a" / cell, b = dir / "results" / "cells" / "b" / cell;
    std::vector<std::string> out = linesof(a / "output.txt");
    ASSERT_GE(out.size(), 4u) << harness::slurp(a / "output.txt");
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(out[std::size_t(k)], "    " + std::to_string(k) + "    time limit 1e-09 s");
    EXPECT_TRUE(fs::exists(a / "done"));
    EXPECT_EQ(linesof(a / "instances.csv").size(), 1u) << "no instance solved, the header alone";

    std::vector<std::string> rows = linesof(b / "instances.csv"), times = linesof(b / "times.csv");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind("instance,direction,root,deadline,value,passes,cpu_ns,repeats,cpu_ns_median", 0), 0u);
    EXPECT_EQ(rows.size(), 4u) << harness::slurp(b / "output.txt");
    for (std::size_t i = 1; i < rows.size(); ++i) {
      std::vector<std::string> cols;
      std::stringstream split(rows[i]);
      for (std::string c; std::getline(split, c, ',');) cols.push_back(c);
      ASSERT_GE(cols.size(), 9u) << rows[i];
      EXPECT_EQ(cols[1], std::string(cell) == "p10-d5-r0.01" ? "forward" : "backward");
      EXPECT_EQ(cols[7], "3") << rows[i];
    }
    EXPECT_EQ(times.size(), 1 + 3 * (rows.size() - 1));
    EXPECT_TRUE(fs::exists(b / "schedules.csv"));
    expectsameashand(b, dir.path());

    // The done marker holds the size of each file the solver wrote.
    for (const fs::path& run : {a, b}) {
      std::map<std::string, std::string> done = flat(run / "done");
      for (const auto& [key, file] : {std::pair{"schedules_bytes", "schedules.csv"}, std::pair{"instances_bytes", "instances.csv"},
                                      std::pair{"times_bytes", "times.csv"}})
        EXPECT_EQ(done[key], std::to_string(fs::file_size(run / file))) << run / file;
    }
  }
  // A CSV file cut short makes its run incomplete: it is run again.
  fs::path b = dir / "results" / "cells" / "b" / "p10-d5-r0.01";
  std::string text = harness::slurp(b / "instances.csv");
  harness::put(b / "instances.csv", text.substr(0, text.size() - 3));
  harness::result st = runsweep({"status", "results"}, dir.path());
  EXPECT_NE(st.out.find("1 incomplete"), std::string::npos) << st.out;
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  // Run again whole (its times are new, so its bytes may differ).
  EXPECT_EQ(linesof(b / "instances.csv").size(), 4u);
  EXPECT_EQ(flat(b / "done")["instances_bytes"], std::to_string(fs::file_size(b / "instances.csv")));
}

// Without schedules and with a single search the solver writes its two files only, as a
// run by hand does.
TEST_F(SolverFiles, NoneAskedForNoneWritten) {
  generate(dir / "set", 1, 3, "10..30", 5);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n[grid]\npctneg = [10]\ndlextra = [5]\nrate = [0.01]\n"
               "[run]\nschedules = false\n");
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  fs::path cell = dir / "results" / "cells" / "set" / "p10-d5-r0.01";
  for (const char* file : {"schedules.csv", "instances.csv", "times.csv"}) EXPECT_FALSE(fs::exists(cell / file)) << file;
  EXPECT_EQ(flat(cell / "done").count("instances_bytes"), 0u);
  expectsameashand(cell, dir.path());
}

}  // namespace
