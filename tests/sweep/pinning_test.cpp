// Times that hold on a busy machine: each run's solver pinned to a CPU of its own from the
// CPUs the sweep may use, the binding in the provenance; more runs at once than CPUs
// warned of and shared; runs that started under a load above their CPUs named by run,
// status and collect.
#include <sched.h>

#include <sstream>

#include "fixture.h"
#include "sweep/sweep.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

// The CPUs this test may use, from its own mask; the last ones, which other sweeps on
// the host (their first runs start from the first CPU) are the least likely to hold.
std::vector<int> lastcpus(std::size_t n) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  std::vector<int> all;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &mask)) all.push_back(cpu);
  if (all.size() < n) return {};
  return std::vector<int>(all.end() - long(n), all.end());
}

// The CPUs the stand-in solver found it could run on, by its run folder.
std::map<std::string, std::string> solveraffinity(const fs::path& root) {
  std::map<std::string, std::string> found;
  std::istringstream in(harness::slurp(root / "affinity.log"));
  for (std::string line; std::getline(in, line);) {
    std::size_t space = line.rfind(' ');
    if (line.rfind("affinity ", 0) == 0 && space > 9) found[line.substr(9, space - 9)] = line.substr(space + 1);
  }
  return found;
}

// "3,5" (appended piece by piece: GCC 12 warns, wrongly, of the chained sum).
std::string joined(const std::vector<int>& cpus) {
  std::string list;
  for (int cpu : cpus) {
    if (!list.empty()) list += ',';
    list += std::to_string(cpu);
  }
  return list;
}

class Pinning : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
    harness::result found = harness::run({"/bin/sh", "-c", "command -v taskset"}, dir.path());
    if (found.status != 0) GTEST_SKIP() << "taskset is not installed (Debian: util-linux)";
    taskset = found.out.substr(0, found.out.find('\n'));
    // Claims of their own: the suite's other sweeps, run beside these, claim CPUs too.
    setenv("MAXNPV_CPU_CLAIMS", (dir / "claims").c_str(), 1);
    generate(dir / "set", 1, 2, "5..10", 3);
    solver = standin(dir.path(), 0.4);
  }
  // Six cells, jobs at once, under taskset on the given CPUs.
  harness::result sweep(const std::vector<int>& cpus, int jobs) {
    harness::put(dir / "plan.toml", "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
                                    "[grid]\npctneg = [10, 20, 30, 40, 50, 60]\ndlextra = [0]\nrate = [0.01]\n"
                                    "[run]\njobs = " + std::to_string(jobs) + "\nsolver = \"" + solver.string() + "\"\n");
    return harness::run({taskset, "-c", joined(cpus), SWEEP_EXE, "run", "plan.toml"}, dir.path(), {}, 120);
  }
  harness::scratch dir;
  fs::path solver;
  std::string taskset;
};



// Two runs at once on two CPUs: each solver ran on the one CPU its provenance names, a
// CPU of the mask, and no two runs under way at once shared one. One CPU for two runs at
// once: warned, both on it, the second one's binding says it shares.
TEST_F(Pinning, EachRunOnACpuOfItsOwnWhileThereAreEnough) {
  struct {
    std::size_t cpus;
    int jobs;
    bool warned;
  } cases[] = {{2, 2, false}, {1, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs on " + std::to_string(c.cpus) + " CPUs");
    fs::remove_all(dir / "results");
    fs::remove(dir / "affinity.log");
    std::vector<int> cpus = lastcpus(c.cpus);
    if (cpus.empty()) GTEST_SKIP() << "fewer CPUs than the case needs";
    harness::result r = sweep(cpus, c.jobs);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string warning = std::to_string(c.jobs) + " runs at once on the " + std::to_string(c.cpus) +
                          " CPUs this process may use: runs share CPUs, pinned round-robin";
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
    std::map<std::string, std::string> ran = solveraffinity(dir.path());
    struct span {
      std::string start, end;
      int cpu;
      std::string how;
    };
    std::vector<span> spans;
    // As a CPU list writes them: a range where they follow one another.
    std::string allowed = joined(cpus);
    if (cpus.size() == 2 && cpus[1] == cpus[0] + 1) allowed[allowed.find(',')] = '-';
    for (const fs::path& run : runfolders(dir / "results")) {
      SCOPED_TRACE(run.string());
      std::map<std::string, std::string> prov = flat(run / "provenance.toml");
      int cpu = std::atoi(prov["pinned_cpu"].c_str());
      EXPECT_NE(std::find(cpus.begin(), cpus.end(), cpu), cpus.end()) << prov["pinned_cpu"];
      EXPECT_EQ(prov["affinity"], std::to_string(cpu));
      EXPECT_EQ(ran[fs::canonical(run).string()], std::to_string(cpu)) << "the solver's own mask";
      EXPECT_EQ(prov["cpus_allowed"], allowed);
      EXPECT_EQ(prov["cores"], std::to_string(c.cpus));
      EXPECT_GE(std::atoi(prov["job_slot"].c_str()), 1);
      EXPECT_LE(std::atoi(prov["job_slot"].c_str()), c.jobs);
      spans.push_back({prov["start"], prov["end"], cpu, prov["pinning"]});
    }
    ASSERT_EQ(spans.size(), 6u);
    int overlapping = 0, shared = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      shared += spans[i].how.find("shared cpu") != std::string::npos;
      for (std::size_t j = i + 1; j < spans.size(); ++j) {
        bool together = spans[i].start < spans[j].end && spans[j].start < spans[i].end;
        overlapping += together;
        if (together && c.cpus >= std::size_t(c.jobs)) {
          EXPECT_NE(spans[i].cpu, spans[j].cpu) << i << " and " << j;
        }
      }
    }
    EXPECT_GT(overlapping, 0) << "runs of 0.4 s two at a time";
    EXPECT_EQ(shared > 0, c.warned);
  }
}

// Two sweeps at once on the same two CPUs, one run at a time each: both runners' job
// slots are 1, yet the CPU claims of the host keep their runs under way at once apart.
TEST_F(Pinning, TwoSweepsAtOnceDoNotShareACpu) {
  std::vector<int> cpus = lastcpus(2);
  if (cpus.empty()) GTEST_SKIP() << "fewer than two CPUs";
  std::vector<harness::child> runners;
  for (const char* name : {"a", "b"}) {
    harness::put(dir / (std::string(name) + ".toml"),
                 std::string("out = \"") + name + "\"\n[[set]]\nfolder = \"set\"\n"
                 "[grid]\npctneg = [10, 20, 30, 40]\ndlextra = [0]\nrate = [0.01]\n"
                 "[run]\njobs = 1\nsolver = \"" + solver.string() + "\"\n");
    runners.push_back(harness::start({taskset, "-c", joined(cpus), SWEEP_EXE, "run", std::string(name) + ".toml"},
                                     dir.path()));
  }
  for (harness::child& c : runners) ASSERT_EQ(harness::wait(c, 120).status, 0);
  struct span {
    std::string start, end, cpu;
  };
  std::vector<span> a, b;
  for (const auto& [folder, spans] : {std::pair<const char*, std::vector<span>*>{"a", &a}, {"b", &b}})
    for (const fs::path& run : runfolders(dir / folder)) {
      std::map<std::string, std::string> prov = flat(run / "provenance.toml");
      EXPECT_EQ(prov["job_slot"], "1");
      spans->push_back({prov["start"], prov["end"], prov["pinned_cpu"]});
    }
  int together = 0;
  for (const span& x : a)
    for (const span& y : b)
      if (x.start < y.end && y.start < x.end) {
        ++together;
        EXPECT_NE(x.cpu, y.cpu) << x.start << " and " << y.start;
      }
  EXPECT_GT(together, 0) << "two runners of 1.6 s side by side";
}

// The order CPUs are handed out in: one of each physical core first.
TEST(PinOrder, OneCpuOfEachCoreFirst) {
  struct {
    std::vector<std::pair<int, std::string>> cpus;
    std::vector<int> order;
  } cases[] = {
      {{{0, "p0c0"}, {1, "p0c0"}, {2, "p0c1"}, {3, "p0c1"}}, {0, 2, 1, 3}},
      {{{0, "p0c0"}, {1, "p0c1"}, {2, "p0c0"}, {3, "p0c1"}}, {0, 1, 2, 3}},
      {{{4, "p0c0"}, {5, "p1c0"}, {6, "p0c0"}}, {4, 5, 6}},
      {{{7, "p0c3"}}, {7}},
  };
  for (const auto& c : cases) EXPECT_EQ(sweep::cpuorder(c.cpus), c.order);
  EXPECT_EQ(sweep::cpulist({0, 1, 2, 5, 8, 7}), "0-2,5,7-8");
  EXPECT_EQ(sweep::cpulist({3}), "3");
}

// A run whose recorded load at its start exceeded the CPUs it could use is named by
// status, by the runner's summary and by collect, with its load; others are not.
TEST_F(Pinning, BusyStartsAreNamed) {
  std::vector<int> cpus = lastcpus(2);
  if (cpus.empty()) GTEST_SKIP() << "fewer than two CPUs";
  ASSERT_EQ(sweep(cpus, 2).status, 0);
  // The loads recorded stand in for a busy machine: the real one's varies.
  for (const fs::path& run : runfolders(dir / "results")) {
    std::string prov = harness::slurp(run / "provenance.toml");
    std::size_t at = prov.find("load_average = ");
    ASSERT_NE(at, std::string::npos);
    std::string load = run.filename() == "p30-d0-r0.01" ? "2.50" : run.filename() == "p50-d0-r0.01" ? "31.07" : "2.00";
    prov.replace(at, prov.find('\n', at) - at, "load_average = " + load);
    harness::put(run / "provenance.toml", prov);
  }
  harness::result st = runsweep({"status", "results"}, dir.path());
  EXPECT_NE(st.out.find("warning: 2 runs started while the load average exceeded the CPUs they could use"),
            std::string::npos)
      << st.out;
  EXPECT_NE(st.out.find("  cells/set/p30-d0-r0.01: load 2.50 on 2 CPUs\n  cells/set/p50-d0-r0.01: load 31.07 on 2 CPUs\n"),
            std::string::npos)
      << st.out;
  EXPECT_EQ(st.out.find("p10-d0-r0.01: load"), std::string::npos) << st.out;
  harness::result again = runsweep({"run", "plan.toml"}, dir.path());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("warning: 2 runs started while the load average exceeded the CPUs they could use"),
            std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("  cells/set/p50-d0-r0.01: load 31.07 on 2 CPUs\n"), std::string::npos) << again.err;
  harness::result col = runsweep({"collect", "--no-plots", "results"}, dir.path());
  EXPECT_EQ(col.status, 0) << col.err;
  EXPECT_NE(col.err.find("warning: 2 runs started while the load average exceeded the CPUs the run could use: "
                         "cells/set/p30-d0-r0.01 (load 2.50 on 2 CPUs), cells/set/p50-d0-r0.01 (load 31.07 on 2 CPUs);"),
            std::string::npos)
      << col.err;
}

// retime: the chosen runs solved again one at a time, each pinned, with what the runs
// they repeat were given, into RESULTS/retimed; the same values and passes pass, another
// pass count is an error naming the record; a run not done, or one outside the folder,
// is refused.
TEST_F(Pinning, RetimeRepeatsChosenRunsOneAtATime) {
  harness::put(dir / "plan.toml", "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
                                  "[grid]\npctneg = [10, 20, 30]\ndlextra = [0]\nrate = [0.01]\n"
                                  "[run]\njobs = 3\nrepeat = 3\nsolver = \"" + solver.string() + "\"\n");
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  fs::remove(dir / "affinity.log");
  fs::remove(dir / "args.log");
  harness::result r = runsweep({"retime", "results", "cells/set/p10-d0-r0.01", "cells/set/p20-d0-r0.01/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 runs timed again into " + fs::canonical(dir / "results").string() + "/retimed (0 kept from "
                       "before), 0 with another result, 0 failed"),
            std::string::npos)
      << r.out;
  fs::path retimed = dir / "results" / "retimed" / "cells" / "set";
  EXPECT_FALSE(fs::exists(retimed / "p30-d0-r0.01"));
  std::map<std::string, std::string> ran = solveraffinity(dir.path()), args = startedwith(dir.path());
  std::vector<std::pair<std::string, std::string>> spans;
  for (const char* cell : {"p10-d0-r0.01", "p20-d0-r0.01"}) {
    SCOPED_TRACE(cell);
    fs::path run = retimed / cell;
    ASSERT_TRUE(sweep::complete(run));
    EXPECT_EQ(harness::slurp(run / "answers.txt"), harness::slurp(dir / "results/cells/set" / cell / "answers.txt"));
    std::map<std::string, std::string> prov = flat(run / "provenance.toml");
    EXPECT_EQ(prov["engine"], "retime");
    EXPECT_EQ(prov["job_slot"], "1");
    EXPECT_EQ(prov["host_jobs"], "1");
    EXPECT_EQ(prov["repeat"], "3");
    EXPECT_EQ(ran[fs::canonical(run).string()], prov["pinned_cpu"]) << "the solver's own mask";
    EXPECT_NE(args[cell].find("--repeat 3"), std::string::npos) << args[cell];
    spans.push_back({prov["start"], prov["end"]});
  }
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_TRUE(spans[0].second < spans[1].first || spans[1].second < spans[0].first) << "one at a time";
  harness::result col = runsweep({"collect", "--no-plots", "results/retimed"}, dir.path());
  EXPECT_EQ(col.status, 0) << col.err;
  EXPECT_NE(col.out.find("collected 2 cells"), std::string::npos) << col.out;

  // The first run's record of instance 1 made to say another pass count: retimed again
  // (kept), it no longer agrees, and that is an error.
  fs::path first = dir / "results" / "cells" / "set" / "p20-d0-r0.01";
  std::string output = harness::slurp(first / "output.txt");
  std::size_t at = output.find("\n    1 ") + 1 + 10;
  output[at] = output[at] == '7' ? '8' : '7';
  harness::put(first / "output.txt", output);
  harness::put(first / "done", "output_bytes = " + std::to_string(output.size()) + "\ninfo_bytes = " +
                                   std::to_string(fs::file_size(first / "info.out")) + "\n");
  harness::result bad = runsweep({"retime", "results", "cells/set/p20-d0-r0.01"}, dir.path());
  EXPECT_EQ(bad.status, 1) << bad.err;
  EXPECT_NE(bad.err.find("cells/set/p20-d0-r0.01: not the result it gave before: output.txt was \"" +
                         output.substr(at - 10, 10)),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.out.find("(1 kept from before), 1 with another result"), std::string::npos) << bad.out;

  fs::remove(dir / "results" / "cells" / "set" / "p30-d0-r0.01" / "done");
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"retime", "results", "cells/set/p30-d0-r0.01"},
        {"retime", "results", (dir / "results" / "cells").string()},
        {"retime", "results", "../elsewhere"},
        {"retime", "results", "cells/other"},
        {"retime", "results"}}) {
    harness::result no = runsweep(refused, dir.path());
    EXPECT_EQ(no.status, 2) << refused.back() << ": " << no.err;
  }
}

}  // namespace
