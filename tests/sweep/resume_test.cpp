// Resuming: a sweep stopped at any moment loses no finished cell, never takes a half-written
// cell for complete, never runs a cell twice at once, and leaves no solver behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fixture.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

class Resume : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
    generate(dir / "set", 1, 5, "10..40", 21);
    solver = standin(dir.path(), 0.4);
    // 10 cells of 0.4 s or more, two at a time.
    harness::put(dir / "plan.toml",
                 "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
                 "[grid]\npctneg = [0, 25, 50, 75, 100]\ndlextra = [0, 3]\nrate = [0.02]\n"
                 "[run]\njobs = 2\nsolver = \"" + solver.string() + "\"\n");
    results = dir / "results";
  }
  // The same plan run straight through with the solver itself, for comparison.
  void reference() {
    harness::result r = runsweep({"run", "plan.toml", "--out", "reference", "--solver", SOLVER_EXE}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  harness::scratch dir;
  fs::path solver, results;
};

class Killed : public Resume, public ::testing::WithParamInterface<int> {};

TEST_P(Killed, RerunCompletesWhatWasLeft) {
  int sig = GetParam();
  harness::child runner = startsweep({"run", "plan.toml"}, dir.path());
  double deadline = harness::now() + 20;
  while (countdone(results) < 3 && harness::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(countdone(results), 3) << "the sweep did not get going";
  kill(runner.pid, sig);
  harness::result stopped = harness::wait(runner, 10);
  EXPECT_EQ(stopped.status, sig == SIGTERM ? 128 + SIGTERM : 128 + SIGKILL) << stopped.err;
  // The workers end of their parent's death, a moment after the runner: a worker may still
  // mark a run whose solver had ended, never one after it is gone.
  EXPECT_TRUE(harness::lingering(dir.path(), 1.0).empty()) << "processes left behind after signal " << sig;
  int donethen = countdone(results);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(countdone(results), donethen) << "cells went on after the runner was stopped";

  std::vector<fs::path> finished;
  for (const fs::path& run : runfolders(results))
    if (fs::exists(run / "done")) finished.push_back(run);
  ASSERT_LT(finished.size(), 10u) << "the sweep ended before it was stopped";
  harness::result status = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(statuscount(status.out, "done"), long(finished.size())) << status.out;

  harness::result again = runsweep({"run", "plan.toml"}, dir.path());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(countdone(results), 10);
  EXPECT_EQ(twice(dir.path()), "");
  std::map<std::string, int> count = starts(dir.path());
  for (const fs::path& run : finished) EXPECT_EQ(count[run.string()], 1) << run << " was run again";
  for (const auto& [run, n] : count) EXPECT_LE(n, 2) << run;
  reference();
  expectsamecells(results, dir / "reference");
}

INSTANTIATE_TEST_SUITE_P(Signals, Killed, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGKILL"); });

// Two runners on one folder at once share the cells out: each runs once.
TEST_F(Resume, TwoRunnersShareTheCells) {
  harness::child first = startsweep({"run", "plan.toml"}, dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  harness::child second = startsweep({"run", "plan.toml"}, dir.path());
  harness::result a = harness::wait(first, 60), b = harness::wait(second, 60);
  EXPECT_NE(a.status, 124);
  EXPECT_NE(b.status, 124);
  EXPECT_EQ(twice(dir.path()), "");
  std::map<std::string, int> count = starts(dir.path());
  EXPECT_EQ(count.size(), 10u);
  for (const auto& [run, n] : count) EXPECT_EQ(n, 1) << run;
  EXPECT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  EXPECT_EQ(countdone(results), 10);
}

// After a complete sweep: a cell cut short by hand, a half-written cell with a stale claim,
// and a cell whose claim is still held. The rerun redoes the first two from scratch and
// leaves the claimed one alone until its holder lets go.
TEST_F(Resume, DamagedCellsAreRerunAndClaimedOnesLeftAlone) {
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  fs::path cells = results / "cells" / "set";
  fs::path cut = cells / "p25-d3-r0.02", half = cells / "p50-d0-r0.02", held = cells / "p75-d0-r0.02";
  std::string output = harness::slurp(cut / "output.txt");
  harness::put(cut / "output.txt", output.substr(0, output.size() / 2));
  fs::remove(half / "done");
  harness::put(half / "stale.txt", "left by a run that died");
  fs::remove(held / "done");
  int lock = open((held / "lock").c_str(), O_RDWR);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

  harness::result status = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(statuscount(status.out, "running"), 1) << status.out;
  EXPECT_EQ(statuscount(status.out, "left"), 2) << status.out;
  EXPECT_NE(status.out.find("2 incomplete, rerun from scratch"), std::string::npos) << status.out;

  std::map<std::string, int> before = starts(dir.path());
  harness::result again = runsweep({"run", "plan.toml"}, dir.path());
  EXPECT_EQ(again.status, 1) << "a cell is still claimed: " << again.err;
  EXPECT_NE(again.err.find("1 running elsewhere"), std::string::npos) << again.err;
  std::map<std::string, int> after = starts(dir.path());
  for (const auto& [run, n] : after) {
    bool redone = run == cut.string() || run == half.string();
    EXPECT_EQ(n, before[run] + (redone ? 1 : 0)) << run;
  }
  EXPECT_FALSE(fs::exists(half / "stale.txt"));
  EXPECT_FALSE(fs::exists(held / "done"));

  close(lock);
  EXPECT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  EXPECT_EQ(starts(dir.path())[held.string()], before[held.string()] + 1);
  reference();
  expectsamecells(results, dir / "reference");
}

// A solver file rewritten in place, at the same size (a run of maxnpv by hand inside a
// finished cell), makes the run incomplete, and status names the file; so does one whose
// modification time was set back after. Files only touched, and a copy of the whole
// folder (new times, same bytes), stay done. The rerun redoes exactly the rewritten cells.
TEST_F(Resume, FilesRewrittenInPlaceAreNamedAndRerun) {
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  fs::path cells = results / "cells" / "set";
  struct {
    const char* cell;
    const char* file;
    bool rewrite;     // one byte changed in place; else only the times moved
    bool setback;     // the modification time put back as it was
  } cases[] = {
      {"p0-d0-r0.02", "output.txt", true, false},
      {"p25-d0-r0.02", "info.out", true, true},
      {"p50-d0-r0.02", "schedules.csv", true, false},
      {"p75-d0-r0.02", "output.txt", false, false},
      {"p100-d0-r0.02", "instances.csv", false, true},
  };
  for (const auto& c : cases) {
    fs::path file = cells / c.cell / c.file;
    struct stat was;
    ASSERT_EQ(stat(file.c_str(), &was), 0) << file;
    // Past the marker's times for certain, whatever the clock's grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << file;
    char byte = 0;
    ASSERT_EQ(pread(fd, &byte, 1, 0), 1);
    if (c.rewrite) byte = byte == '\n' ? ' ' : '\n';
    ASSERT_EQ(pwrite(fd, &byte, 1, 0), 1);
    if (c.setback) {
      timespec times[2] = {was.st_atim, was.st_mtim};
      ASSERT_EQ(futimens(fd, times), 0);
    }
    close(fd);
    ASSERT_EQ(fs::file_size(file), std::uintmax_t(was.st_size));
  }
  harness::result status = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(statuscount(status.out, "done"), 7) << status.out;
  EXPECT_EQ(statuscount(status.out, "left"), 3) << status.out;
  for (const auto& c : cases) {
    std::string line = std::string("  cells/set/") + c.cell + ": " + c.file +
                       " changed since the run was done (its SHA-256 is not the one recorded)\n";
    EXPECT_EQ(status.out.find(line) != std::string::npos, c.rewrite) << line << status.out;
  }

  // A copy with new times of every file: done as it was, and the digests decide.
  fs::copy(results, dir / "copy", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  harness::result copied = runsweep({"status", "copy"}, dir.path());
  EXPECT_EQ(statuscount(copied.out, "done"), 7) << copied.out;

  std::map<std::string, int> before = starts(dir.path());
  EXPECT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  std::map<std::string, int> after = starts(dir.path());
  for (const auto& [run, n] : after) {
    bool redone = false;
    for (const auto& c : cases) redone = redone || (c.rewrite && run == (cells / c.cell).string());
    EXPECT_EQ(n, before[run] + (redone ? 1 : 0)) << run;
  }
}

}  // namespace
