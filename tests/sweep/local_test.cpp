// The local engine end to end: real GNU parallel, the real solver, generated instances.
#include <gtest/gtest.h>

#include <sched.h>

#include <sstream>

#include "fixture.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

class Local : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
  }
  harness::scratch dir;
};

// Two sets, one split into parts and one imported from .sch files, over a grid whose rates
// keep their digits in the cells' names: every cell equals a run of the solver by hand.
TEST_F(Local, EveryCellIsTheSolversOwnRun) {
  generate(dir / "mixed", 1, 7, "10..60", 11);
  fs::create_directories(dir / "psp");
  for (const char* name : {"psp1.sch", "psp2.sch"}) fs::copy_file(fs::path(FIXTURES) / "import" / name, dir / "psp" / name);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n"
               "[[set]]\nfolder = \"mixed\"\npart = 3\n"
               "[[set]]\nfolder = \"psp\"\nname = \"imported\"\n"
               "[grid]\npctneg = [30, 70]\ndlextra = [0, 5]\nrate = [0.010, \"0.05\"]\n"
               "[run]\njobs = 2\n");
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path results = dir / "results";
  std::vector<fs::path> runs = runfolders(results);
  // 8 cells of mixed in parts 1-3, 4-6, 7-7, and 8 cells of imported.
  ASSERT_EQ(runs.size(), 32u);
  for (const fs::path& run : runs) {
    SCOPED_TRACE(run.string());
    EXPECT_TRUE(fs::exists(run / "done"));
    expectsameashand(run, dir.path());
    std::map<std::string, std::string> prov = flat(run / "provenance.toml");
    EXPECT_EQ(prov["engine"], "local");
    EXPECT_EQ(prov["jobs"], "2");
    EXPECT_EQ(prov["exit_status"], "0");
    EXPECT_EQ(prov["outcome"], "done");
    EXPECT_EQ(prov["solver"], fs::canonical(SOLVER_EXE).string());
    EXPECT_NE(prov["solver_commit"], "");
  }
  fs::path part = results / "cells" / "mixed" / "p30-d5-r0.010" / "part-7-7";
  EXPECT_EQ(harness::slurp(part / "answers.txt"), "7\n7\n30\n5\n0.010\n");
  EXPECT_TRUE(fs::is_symlink(part / "D7.gpr"));
  EXPECT_FALSE(fs::exists(part / "D6.gpr"));
  EXPECT_TRUE(fs::exists(results / "cells" / "imported" / "p70-d0-r0.05" / "done"));
  EXPECT_EQ(harness::slurp(results / "plan.toml"), harness::slurp(dir / "plan.toml"));

  // The imported set is the importer's own conversion.
  harness::result imp = harness::run({IMPORT_EXE, "--quiet", "--out", (dir / "byhand").string(), (dir / "psp").string()}, dir.path());
  ASSERT_EQ(imp.status, 0) << imp.err;
  for (const char* name : {"D1.gpr", "D2.gpr"})
    EXPECT_EQ(harness::slurp(results / "sets" / "imported" / name), harness::slurp(dir / "byhand" / name));

  harness::result st = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(st.status, 0);
  EXPECT_EQ(statuscount(st.out, "done"), 32) << st.out;
  EXPECT_NE(st.out.find("engine local, jobs 2"), std::string::npos) << st.out;

  // Run again: nothing left to do, nothing touched.
  std::string before = harness::listing(results / "cells");
  harness::result again = runsweep({"run", "plan.toml"}, dir.path());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(harness::listing(results / "cells"), before);
}

// Names the engines must take as they are: a space, both quotes, $(), backticks, ;, %,
// GNU parallel's {} and {=...=}, a leading -, and letters beyond ASCII, in the set folder,
// the results folder, the plan's own path, the solver's and the tool's. Every run is the
// solver's own, and nothing in a name is ever run.
TEST_F(Local, OddNamesAreNamesOnly) {
  const std::string odd = "a b'c\"d $(touch INJECTED1) `touch INJECTED2`;touch INJECTED3 %j %% {} {=$_=1=} \xc3\xa9";
  fs::path plans = dir / ("-" + odd + " plans"), bin = dir / ("-" + odd + " bin");
  fs::create_directories(plans);
  fs::create_directories(bin);
  generate(plans / ("-" + odd + " set"), 1, 3, "5..20", 4);
  for (const char* exe : {SOLVER_EXE, SWEEP_EXE}) {
    fs::copy_file(exe, bin / fs::path(exe).filename());
    fs::permissions(bin / fs::path(exe).filename(), fs::perms::owner_all);
  }
  fs::path plan = plans / ("-" + odd + ".toml");
  // TOML basic strings: the quote and the backslash-free rest as they are.
  auto toml = [](const std::string& text) {
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\\\"") : std::string(1, c);
    return q + "\"";
  };
  harness::put(plan, "out = " + toml("-" + odd + " results") + "\n[[set]]\nfolder = " + toml("-" + odd + " set") +
                         "\nname = \"odd\"\npart = 2\n[grid]\npctneg = [30, 70]\ndlextra = [0]\nrate = [0.01]\n"
                         "[run]\njobs = 2\nsolver = " + toml((bin / "maxnpv").string()) + "\n");
  harness::result r = harness::run({(bin / "maxnpv-sweep").string(), "run", plan.string()}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path results = plans / ("-" + odd + " results");
  std::vector<fs::path> runs = runfolders(results);
  ASSERT_EQ(runs.size(), 4u);
  for (const fs::path& run : runs) {
    EXPECT_TRUE(fs::exists(run / "done")) << run;
    std::string solver = toml((bin / "maxnpv").string());
    EXPECT_EQ(flat(run / "provenance.toml")["solver"], solver.substr(1, solver.size() - 2));
    expectsameashand(run, dir.path());
  }
  harness::result st = harness::run({(bin / "maxnpv-sweep").string(), "status", results.string()}, dir.path());
  EXPECT_EQ(statuscount(st.out, "done"), 4) << st.out << st.err;
  harness::result col = harness::run({(bin / "maxnpv-sweep").string(), "collect", "--no-plots", results.string()}, dir.path());
  EXPECT_EQ(col.status, 0) << col.err;

  // The Slurm job script holds every path quoted, and reads as shell.
  harness::result dry = harness::run({(bin / "maxnpv-sweep").string(), "run", plan.string(), "--engine", "slurm",
                                      "--dry-run", "--retry-failed"}, dir.path());
  ASSERT_EQ(dry.status, 0) << dry.err;
  harness::put(dir / "script.sh", dry.out);
  EXPECT_EQ(harness::run({"/bin/sh", "-n", (dir / "script.sh").string()}, dir.path()).status, 0) << dry.out;
  EXPECT_EQ(dry.out.find("\n#SBATCH --output"), std::string::npos) << dry.out;
  // Slurm's own escape for a %, then the shell's quotes.
  std::string output = "--output=", quoted = "'";
  for (char c : results.string()) output += c == '%' ? std::string("%%") : std::string(1, c);
  for (char c : output + "/logs/slurm-%A_%a.out") quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  EXPECT_NE(dry.out.find("# Submitted as: sbatch " + quoted + "' SCRIPT"), std::string::npos) << dry.out;

  for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it)
    EXPECT_EQ(it->path().filename().string().rfind("INJECTED", 0), std::string::npos) << it->path();
}

// GNU parallel keeps exactly --jobs runs going, as its job log shows.
TEST_F(Local, JobCountHonoured) {
  generate(dir / "set", 1, 2, "5..10", 3);
  fs::path solver = standin(dir.path(), 0.5);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 20, 30]\ndlextra = [0, 1]\nrate = [0.01]\n"
               "[run]\njobs = 1\nsolver = \"" + solver.string() + "\"\n");
  for (int jobs : {3, 1}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    fs::remove_all(dir / "results");
    harness::result r = runsweep({"run", "plan.toml", "--jobs", std::to_string(jobs)}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mostatonce(dir / "results"), jobs);
    for (const fs::path& run : runfolders(dir / "results")) EXPECT_EQ(flat(run / "provenance.toml")["jobs"], std::to_string(jobs));
  }
}

// Without a jobs setting the runs at once are the CPUs the sweep may use, as under taskset
// or in a Slurm allocation, not every CPU of the machine: more would share cores and
// slow every timed run.
TEST_F(Local, DefaultJobsAreTheCoresItMayUse) {
  generate(dir / "set", 1, 2, "5..10", 3);
  fs::path solver = standin(dir.path(), 0.3);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 20, 30]\ndlextra = [0]\nrate = [0.01]\n"
               "[run]\nsolver = \"" + solver.string() + "\"\n");
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the children inherit it
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mostatonce(dir / "results"), 1);
  for (const fs::path& run : runfolders(dir / "results")) {
    auto prov = flat(run / "provenance.toml");
    EXPECT_EQ(prov["jobs"], "1");
    EXPECT_EQ(prov["host_jobs"], "1");
    EXPECT_EQ(prov["cores"], "1");
  }
}

// A run that fails is marked with the reason and kept until --retry-failed; the others
// complete. A run over its time bound is stopped, with nothing of it left running.
TEST_F(Local, FailedRunsKeepTheirReason) {
  generate(dir / "set", 1, 3, "5..20", 5);
  fs::path solver = standin(dir.path(), 0);
  struct failure {
    const char* cell;
    const char* mark;
    const char* reason;
  } table[] = {
      {"p10-d0-r0.01", "hang", "the solver ran longer than the time bound of 1.5 s and was stopped"},
      {"p20-d0-r0.01", "exit3", "the solver exited with status 3, see stderr.txt"},
      {"p30-d0-r0.01", "kill", "the solver was killed by signal 9"},
      {"p40-d0-r0.01", "cut", "output.txt ends before the record of instance"},
  };
  for (const failure& f : table) harness::put(dir / "marks" / (std::string(f.cell) + "." + f.mark), "");
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 20, 30, 40, 50]\ndlextra = [0]\nrate = [0.01]\n"
               "[run]\njobs = 5\ntime_bound = 1.5\nsolver = \"" + solver.string() + "\"\n");
  double began = harness::now();
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  EXPECT_LT(harness::now() - began, 15.0);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(harness::lingering(dir.path()).empty()) << "processes left behind";
  fs::path cells = dir / "results" / "cells" / "set";
  for (const failure& f : table) {
    SCOPED_TRACE(f.cell);
    EXPECT_FALSE(fs::exists(cells / f.cell / "done"));
    EXPECT_NE(harness::slurp(cells / f.cell / "failed").find(f.reason), std::string::npos) << harness::slurp(cells / f.cell / "failed");
    EXPECT_NE(flat(cells / f.cell / "provenance.toml")["outcome"].find(f.reason), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(cells / "p50-d0-r0.01" / "done"));
  harness::result st = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(statuscount(st.out, "failed"), 4) << st.out;
  EXPECT_NE(st.out.find("p10-d0-r0.01: the solver ran longer than the time bound"), std::string::npos) << st.out;

  // Rerun: the failed cells wait; with --retry-failed (and the faults gone) they complete.
  std::map<std::string, int> before = starts(dir.path());
  EXPECT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 1);
  EXPECT_EQ(starts(dir.path()), before);
  for (const failure& f : table) fs::remove(dir / "marks" / (std::string(f.cell) + "." + f.mark));
  harness::result retry = runsweep({"run", "plan.toml", "--retry-failed"}, dir.path());
  EXPECT_EQ(retry.status, 0) << retry.err;
  for (const failure& f : table) {
    EXPECT_TRUE(fs::exists(cells / f.cell / "done")) << f.cell;
    EXPECT_FALSE(fs::exists(cells / f.cell / "failed")) << f.cell;
    expectsameashand(cells / f.cell, dir.path());
  }
  EXPECT_EQ(starts(dir.path())[(cells / "p50-d0-r0.01").string()], 1);
}

// A time bound below a second is kept to within a tenth or two: the worker waits for
// the solver in fractions of a second, not in whole ones.
TEST_F(Local, TimeBoundBelowASecond) {
  generate(dir / "set", 1, 1, "5..10", 5);
  fs::path solver = standin(dir.path(), 0);
  harness::put(dir / "marks" / "p10-d0-r0.01.hang", "");
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n[grid]\npctneg = [10]\ndlextra = [0]\nrate = [0.01]\n"
               "[run]\ntime_bound = 0.3\nsolver = \"" + solver.string() + "\"\n");
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  fs::path cell = dir / "results" / "cells" / "set" / "p10-d0-r0.01";
  EXPECT_EQ(harness::slurp(cell / "failed"), "the solver ran longer than the time bound of 0.3 s and was stopped\n");
  double wall = std::stod(flat(cell / "provenance.toml")["wall_seconds"]);
  EXPECT_GE(wall, 0.3);
  EXPECT_LT(wall, 0.5);
  EXPECT_TRUE(harness::lingering(dir.path()).empty()) << "processes left behind";
}

// The provenance keeps the lines the solver writes when a search enters degenerate mode,
// and only those.
TEST_F(Local, ProvenanceKeepsTheDegenerateModeLines) {
  generate(dir / "set", 1, 3, "5..20", 5);
  fs::path solver = standin(dir.path(), 0);
  harness::put(dir / "marks" / "p60-d0-r0.01.degen",
               "maxnpv: D2: degenerate mode entered at pass 7, run length 3\n"
               "maxnpv: D2: the search did not finish\n"
               "note: maxnpv: D3: degenerate mode\n"
               "maxnpv: D3: degenerate mode entered at pass 12, run length 40\n");
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [60]\ndlextra = [0]\nrate = [0.01]\n"
               "[run]\nsolver = \"" + solver.string() + "\"\n");
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  std::string prov = harness::slurp(dir / "results" / "cells" / "set" / "p60-d0-r0.01" / "provenance.toml");
  EXPECT_NE(prov.find("degenerate = [\n"
                      "  \"maxnpv: D2: degenerate mode entered at pass 7, run length 3\",\n"
                      "  \"maxnpv: D3: degenerate mode entered at pass 12, run length 40\",\n]\n"),
            std::string::npos)
      << prov;
}

// On a terminal the progress is a bar redrawn in place; otherwise a plain line per run.
TEST_F(Local, ProgressOnATerminalAndInALog) {
  generate(dir / "set", 1, 4, "5..20", 9);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 90]\ndlextra = [0]\nrate = [0.01]\n");
  harness::result tty = harness::run({SWEEP_EXE, "run", "plan.toml"}, dir.path(), {}, 60, true);
  ASSERT_EQ(tty.status, 0) << tty.err;
  EXPECT_NE(tty.err.find("\r["), std::string::npos) << tty.err;
  EXPECT_NE(tty.err.find("]  2/2 cells, 8/8 instances"), std::string::npos) << tty.err;
  EXPECT_EQ(tty.err.find("maxnpv-sweep: done cells/"), std::string::npos) << tty.err;

  harness::result plain = runsweep({"run", "plan.toml", "--out", "again"}, dir.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find('\r'), std::string::npos);
  EXPECT_NE(plain.err.find("maxnpv-sweep: done cells/set/p10-d0-r0.01; "), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("2/2 cells, 8/8 instances"), std::string::npos) << plain.err;
  expectsamecells(dir / "results", dir / "again");
}

// The time left is estimated only once as many runs have finished as run at once: the
// first runs to end say nothing of the rate while the others are still under way.
TEST_F(Local, TimeLeftOnceARoundHasFinished) {
  generate(dir / "set", 1, 2, "5..10", 9);
  fs::path solver = standin(dir.path(), 0.2);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 20, 30, 40, 50, 60, 70, 80]\ndlextra = [0]\nrate = [0.01]\n"
               "[run]\njobs = 4\nsolver = \"" + solver.string() + "\"\n");
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<bool> estimated;
  std::istringstream in(r.err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("maxnpv-sweep: done ", 0) == 0) estimated.push_back(line.find(", about ") != std::string::npos);
  // Runs 4 to 7 of 8 show it; the last has nothing left.
  EXPECT_EQ(estimated, (std::vector<bool>{false, false, false, true, true, true, true, false})) << r.err;
}

}  // namespace
