// The slurm engine's own decisions, without a cluster: how the runs left are dealt to
// the array's tasks, and a second submission while the folder's array is still queued,
// with sbatch and squeue played by scripts (tests/cluster runs the real ones).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sstream>

#include "fixture.h"
#include "sweep/sweep.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

std::vector<sweep::run> withsizes(const std::vector<int>& sizes) {
  std::vector<sweep::run> left;
  int first = 1;
  for (int n : sizes) {
    std::string name = "r";
    name += std::to_string(left.size());
    left.push_back({fs::path(name), 0, 0, 0, "0.01", first, first + n - 1});
    first += n;
  }
  return left;
}

// Dealt by instances, the largest first, each to the task with the fewest so far (the
// lowest task of those): the shares worked out by hand.
TEST(Deal, SharesWeightedByInstances) {
  struct {
    std::vector<int> sizes;
    int tasks;
    std::vector<int> taskof;
  } cases[] = {
      {{10, 7, 5, 4, 3, 1}, 2, {0, 1, 1, 0, 1, 0}},  // 15 and 15 instances
      {{1, 3, 10, 7}, 2, {0, 1, 0, 1}},              // 11 against 10
      {{5, 5, 5, 5}, 4, {0, 1, 2, 3}},               // one each
      {{5, 5, 5}, 1, {0, 0, 0}},
      {{2, 90, 2, 2, 2, 2}, 3, {1, 0, 2, 1, 2, 1}},  // the large one alone
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> order;
    EXPECT_EQ(sweep::deal(withsizes(c.sizes), c.tasks, order), c.taskof);
    // The largest first, ties in the order given.
    for (std::size_t i = 1; i < order.size(); ++i) {
      EXPECT_GE(c.sizes[order[i - 1]], c.sizes[order[i]]);
      if (c.sizes[order[i - 1]] == c.sizes[order[i]]) {
        EXPECT_LT(order[i - 1], order[i]);
      }
    }
  }
}

class Cells : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
    generate(dir / "set", 1, 3, "5..10", 1);
  }
  harness::scratch dir;
};

std::vector<int> linesper(const std::vector<std::string>& outs) {
  std::vector<int> n;
  for (const std::string& out : outs) n.push_back(int(std::count(out.begin(), out.end(), '\n')));
  return n;
}

// A task cancelled out of four leaves its runs at places 1, 5, 9, 13 of the grid: the
// next tasks share them one each (dealt by place modulo four, task 1 would get all).
TEST_F(Cells, TheRunsOfACancelledTaskAreDealtAnew) {
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [0, 10, 20, 30, 40, 50, 60, 70]\ndlextra = [0, 1]\nrate = [0.01]\n");
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  fs::path cells = fs::canonical(dir / "results") / "cells" / "set";
  std::vector<std::string> left = {"p0-d1-r0.01", "p20-d1-r0.01", "p40-d1-r0.01", "p60-d1-r0.01"};
  for (const std::string& cell : left) fs::remove(cells / cell / "done");
  std::vector<std::string> outs;
  for (int task = 0; task < 4; ++task) {
    harness::result r = runsweep({"cells", "--task", std::to_string(task), "--of", "4", "results"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    outs.push_back(r.out);
  }
  EXPECT_EQ(linesper(outs), (std::vector<int>{1, 1, 1, 1}));
  for (int task = 0; task < 4; ++task)
    EXPECT_EQ(outs[std::size_t(task)], (cells / left[std::size_t(task)]).string() + "\n");
}

// Runs of unequal size, the whole set and parts of it: the shares balance instances.
TEST_F(Cells, SharesBalanceInstances) {
  generate(dir / "big", 1, 9, "5..10", 2);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\npart = 1\n[[set]]\nfolder = \"big\"\n"
               "[grid]\npctneg = [10, 20]\ndlextra = [0]\nrate = [0.01]\n");
  // 2 cells of 9 instances and 6 parts of 1.
  std::vector<std::string> outs;
  for (int task = 0; task < 2; ++task) {
    harness::result r = runsweep({"cells", "--task", std::to_string(task), "--of", "2", "results"}, dir.path());
    EXPECT_NE(r.status, 0) << "no results folder yet";
  }
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  for (const fs::path& run : runfolders(dir / "results")) fs::remove(run / "done");
  fs::path results = fs::canonical(dir / "results");
  for (int task = 0; task < 2; ++task) {
    harness::result r = runsweep({"cells", "--task", std::to_string(task), "--of", "2", "results"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    outs.push_back(r.out);
  }
  // 9 + 3 against 9 + 3: each big cell to its own task, the parts three and three.
  for (const std::string& out : outs) {
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
    EXPECT_EQ(out.find((results / "cells" / "big").string()), 0u) << "the largest first:\n" << out;
  }
  harness::result all = runsweep({"cells", "results"}, dir.path());
  std::vector<std::string> a, b;
  std::istringstream ia(all.out), ib(outs[0] + outs[1]);
  for (std::string l; std::getline(ia, l);) a.push_back(l);
  for (std::string l; std::getline(ib, l);) b.push_back(l);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b) << "the shares cover the runs left, once";
}

// sbatch and squeue as scripts: sbatch notes its arguments and answers job 4242;
// squeue lists 4242 while the file "queued" exists, refuses an unknown job as Slurm does
// otherwise, and fails as an unreachable controller does while "down" exists.
class SlurmStub : public ::testing::Test {
 protected:
  void SetUp() override {
    generate(dir / "set", 1, 4, "5..10", 1);
    fs::create_directories(dir / "bin");
    std::string d = dir.path().string();
    harness::put(dir / "bin" / "sbatch", "#!/bin/sh\necho \"$*\" >> '" + d + "/sbatch.log'\necho 4242\n", true);
    harness::put(dir / "bin" / "squeue",
                 "#!/bin/sh\necho \"$*\" >> '" + d +
                     "/squeue.log'\n"
                     "if [ -e '" +
                     d +
                     "/down' ]; then echo 'squeue: error: Unable to contact slurm controller' >&2; exit 1; fi\n"
                     "if [ -e '" +
                     d +
                     "/queued' ]; then echo 4242; echo 4242; exit 0; fi\n"
                     "echo 'slurm_load_jobs error: Invalid job id specified' >&2; exit 1\n",
                 true);
    harness::put(dir / "plan.toml",
                 "out = \"results\"\n[[set]]\nfolder = \"set\"\npart = 1\n"
                 "[grid]\npctneg = [10, 20]\ndlextra = [0]\nrate = [0.01]\n"
                 "[run]\nengine = \"slurm\"\n[slurm]\ntasks = 3\nthrottle = 2\n");
    path = "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH");
  }
  int submissions() {
    std::string log = harness::slurp(dir / "sbatch.log");
    return int(std::count(log.begin(), log.end(), '\n'));
  }
  harness::scratch dir;
  std::string path;
};

TEST_F(SlurmStub, ASecondArrayWaitsForTheFirst) {
  harness::result first = runsweep({"run", "plan.toml"}, dir.path(), {path});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(
      first.err.find("submitted Slurm job array 4242 (3 tasks for 8 parts, 2 to 3 instances (2 to 3 runs) a task)"),
      std::string::npos)
      << first.err;
  EXPECT_EQ(submissions(), 1);
  fs::path logs = dir / "results" / "logs";
  std::string jobs = harness::slurp(logs / "slurm-jobs");
  EXPECT_EQ(jobs.rfind("4242 ", 0), 0u) << jobs;
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), '\n'), 1);

  // The job script: the throttle, and the tasks' shares from the deal file beside it.
  std::string script, deal;
  for (const auto& e : fs::directory_iterator(logs)) {
    if (e.path().extension() == ".sh") script = e.path().filename().string();
    if (e.path().extension() == ".deal") deal = e.path().filename().string();
  }
  ASSERT_FALSE(script.empty());
  ASSERT_EQ(script.substr(0, script.size() - 3) + ".deal", deal);
  std::string text = harness::slurp(logs / script);
  EXPECT_NE(text.find("#SBATCH --array=0-2%2\n"), std::string::npos) << text;
  // The script carries the deal written beside it, and hands it to cells on its input.
  EXPECT_NE(text.find("cells --task \"$SLURM_ARRAY_TASK_ID\" --of 3 --dealt - "), std::string::npos) << text;
  EXPECT_NE(text.find("<<'MAXNPV_SWEEP_DEAL'\n" + harness::slurp(logs / deal) + "MAXNPV_SWEEP_DEAL\n} |\n"),
            std::string::npos)
      << text;
  std::string all;
  std::vector<int> shares;
  for (int task = 0; task < 3; ++task) {
    harness::result r =
        runsweep({"cells", "--task", std::to_string(task), "--of", "3", "--dealt", deal, "results"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    shares.push_back(int(std::count(r.out.begin(), r.out.end(), '\n')));
    all += r.out;
  }
  EXPECT_EQ(shares, (std::vector<int>{3, 3, 2}));
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 8);
  harness::result bad =
      runsweep({"cells", "--task", "0", "--of", "3", "--dealt", "../plan.toml", "results"}, dir.path());
  EXPECT_EQ(bad.status, 2);

  // While squeue lists the array, a second submission is refused, unless forced.
  harness::put(dir / "queued", "");
  std::string before = harness::listing(dir / "results");
  harness::result second = runsweep({"run", "plan.toml"}, dir.path(), {path});
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.err.find("its Slurm job array 4242 is still queued or running (squeue lists it)"), std::string::npos)
      << second.err;
  EXPECT_NE(second.err.find("--force"), std::string::npos) << second.err;
  EXPECT_EQ(submissions(), 1);
  EXPECT_EQ(harness::listing(dir / "results"), before);
  EXPECT_NE(harness::slurp(dir / "squeue.log").find("--jobs=4242"), std::string::npos)
      << harness::slurp(dir / "squeue.log");

  // A dry run and the local engine only say so.
  harness::result dry = runsweep({"run", "plan.toml", "--dry-run"}, dir.path(), {path});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.err.find("note: the folder's Slurm job array 4242 is still queued or running"), std::string::npos)
      << dry.err;
  if (haveparallel()) {
    harness::result local = runsweep({"run", "plan.toml", "--engine", "local"}, dir.path(), {path});
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_NE(local.err.find("the runs it holds are left to it"), std::string::npos) << local.err;
    for (const fs::path& run : runfolders(dir / "results")) fs::remove(run / "done");
  }

  harness::result forced = runsweep({"run", "plan.toml", "--force"}, dir.path(), {path});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("submitting another as --force asks"), std::string::npos) << forced.err;
  EXPECT_EQ(submissions(), 2);

  // squeue cannot answer: refused, for squeue's own words are all there is to go by.
  harness::put(dir / "down", "");
  harness::result down = runsweep({"run", "plan.toml"}, dir.path(), {path});
  EXPECT_EQ(down.status, 2);
  EXPECT_NE(
      down.err.find("cannot tell whether the folder's Slurm job arrays are still queued: squeue --jobs=4242 failed: "
                    "squeue: error: Unable to contact slurm controller"),
      std::string::npos)
      << down.err;
  EXPECT_EQ(submissions(), 2);

  // The array gone from the queue: squeue knows its id no more, and the next is submitted.
  fs::remove(dir / "down");
  fs::remove(dir / "queued");
  harness::result later = runsweep({"run", "plan.toml"}, dir.path(), {path});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(submissions(), 3);
}

// Every submission is kept in logs/slurm-jobs: with the first array still queued and a
// second submitted as --force asks (and gone from the queue since), a third is refused
// for the first. sbatch here answers 4242, 4243, ...; squeue lists the ids in "queued".
TEST_F(SlurmStub, EveryArrayIsRememberedWhileQueued) {
  std::string d = dir.path().string();
  harness::put(dir / "bin" / "sbatch",
               "#!/bin/sh\necho \"$*\" >> '" + d + "/sbatch.log'\nn=$(cat '" + d + "/next' 2>/dev/null || echo 4242)\n"
               "echo $((n + 1)) > '" + d + "/next'\necho $n\n", true);
  harness::put(dir / "bin" / "squeue",
               "#!/bin/sh\nfor a; do case $a in --jobs=*) ids=,${a#--jobs=},;; esac; done\n"
               "for id in $(cat '" + d + "/queued' 2>/dev/null); do case $ids in *,$id,*) echo $id;; esac; done\n", true);
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path(), {path}).status, 0);
  harness::put(dir / "queued", "4242\n");
  harness::result forced = runsweep({"run", "plan.toml", "--force"}, dir.path(), {path});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("submitted Slurm job array 4243"), std::string::npos) << forced.err;
  harness::result third = runsweep({"run", "plan.toml"}, dir.path(), {path});
  EXPECT_EQ(third.status, 2) << third.err;
  EXPECT_NE(third.err.find("its Slurm job array 4242 is still queued or running"), std::string::npos) << third.err;
  EXPECT_EQ(submissions(), 2);
}

// cells --dealt: a deal naming a task beyond --of is refused; only the runs still left
// are listed from it (not those done, failed, unless --retry-failed, or claimed); the
// deal is read from logs/ by a plain name, or from the standard input as "-", never from
// a path with a slash.
TEST_F(SlurmStub, DealtSharesOnlyTheRunsLeft) {
  if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path(), {path}).status, 0);
  fs::path results = fs::canonical(dir / "results"), logs = results / "logs";
  fs::path cell = results / "cells" / "set" / "p10-d0-r0.01";
  auto part = [&](int k) { return cell / ("part-" + std::to_string(k) + "-" + std::to_string(k)); };
  harness::result done = harness::run({SWEEP_EXE, "cell", "--solver", SOLVER_EXE, part(1).string()}, dir.path());
  ASSERT_EQ(done.status, 0) << done.err;
  fs::create_directories(part(2));
  harness::put(part(2) / "lock", "");
  harness::put(part(2) / "failed", "the solver exited with status 3\n");
  fs::create_directories(part(3));
  harness::put(part(3) / "lock", "");
  int held = open((part(3) / "lock").c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  std::string deal = "# dealt by hand\n";
  for (int k = 1; k <= 4; ++k) deal += "0\tcells/set/p10-d0-r0.01/part-" + std::to_string(k) + "-" + std::to_string(k) + "\n";
  harness::put(logs / "hand.deal", deal);
  harness::put(logs / "wide.deal", deal + "3\tcells/set/p20-d0-r0.01/part-1-1\n");
  fs::create_directories(logs / "sub");
  harness::put(logs / "sub" / "hand.deal", deal);
  harness::put(dir / "outside.deal", deal);

  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--of", "1", "--dealt", "hand.deal"}, 0, part(4).string() + "\n"},
      {{"--of", "1", "--dealt", "hand.deal", "--retry-failed"}, 0, part(2).string() + "\n" + part(4).string() + "\n"},
      {{"--of", "3", "--dealt", "wide.deal"}, 2, ""},
      {{"--of", "4", "--dealt", "wide.deal"}, 0, part(4).string() + "\n"},
      {{"--of", "1", "--dealt", "sub/hand.deal"}, 2, ""},
      {{"--of", "1", "--dealt", (dir / "outside.deal").string()}, 2, ""},
      {{"--of", "1", "--dealt", "../plan.toml"}, 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"cells", "--task", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("results");
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    harness::result r = runsweep(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  harness::result piped = harness::run(
      {"/bin/sh", "-c", "exec \"$0\" cells --task 0 --of 1 --dealt - results < results/logs/hand.deal", SWEEP_EXE},
      dir.path());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, part(4).string() + "\n");
  close(held);
}

}  // namespace
