// What each solver run is given and what its folder records: the solver's flags from the
// plan (repeat, instance time limit, schedules) and the memory limit, the provenance of
// the machine and the run, the instance in progress when a bound stopped a run, and the
// digests that tie a run to the instance files it read.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/cli.h"
#include "common/sha256.h"
#include "fixture.h"
#include "sweep/sweep.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
  }
  harness::scratch dir;
};

fs::path cellof(const fs::path& results, const std::string& set, const std::string& cell) {
  return results / "cells" / set / cell;
}

struct flagcase {
  const char* name;
  std::string plan;
  std::vector<std::string> flags;
  const char* a;  // the arguments of the run of set a
  const char* b;
};

// Runs each plan over sets a and b and holds the solver's arguments in each set's run,
// and the provenance of a's, against the case.
void expectflags(const harness::scratch& dir, const std::vector<flagcase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "results");
    fs::remove(dir / "args.log");
    harness::put(dir / "plan.toml", c.plan);
    std::vector<std::string> args = {"run", "plan.toml"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    harness::result r = runsweep(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Both cells are named p10-d0-r0.01: the set is the folder above.
    std::map<std::string, std::string> got;
    std::istringstream in(harness::slurp(dir / "args.log"));
    for (std::string line; std::getline(in, line);) {
      std::size_t set = line.find("/cells/") + 7;
      std::string args = line.substr(line.find("p10-d0-r0.01") + 12);
      while (!args.empty() && args.back() == ' ') args.pop_back();
      got[line.substr(set, 1)] = args;
    }
    EXPECT_EQ(got["a"], std::string(*c.a ? " " : "") + c.a);
    EXPECT_EQ(got["b"], std::string(*c.b ? " " : "") + c.b);
    std::map<std::string, std::string> prov = flat(cellof(dir / "results", "a", "p10-d0-r0.01") / "provenance.toml");
    EXPECT_EQ(prov["schedules"], std::string(c.a).find("--schedules") == 0 ? "true" : "false");
    // The limit of activities recorded where given, as the solver got it; absent otherwise.
    std::string a = c.a;
    std::size_t flag = a.find("--max-activities ");
    std::string given = flag == std::string::npos ? "" : a.substr(flag + 17);
    EXPECT_EQ(prov.count("max_activities"), given.empty() ? 0u : 1u);
    if (!given.empty()) {
      EXPECT_EQ(prov["max_activities"], given);
    }
  }
}

const std::string twosets =
    "out = \"results\"\n[[set]]\nfolder = \"a\"\nrepeat = 4\n"
    "[[set]]\nfolder = \"b\"\ninstance_time_limit = 0.75\n"
    "[grid]\npctneg = [10]\ndlextra = [0]\nrate = [0.01]\n";

// The plan's settings reach the solver as its flags, a set's own value in place of
// [run]'s, a flag of the runner in place of both; the defaults give --schedules only.
TEST_F(Settings, TheSolverGetsThePlansFlags) {
  generate(dir / "a", 1, 2, "5..10", 3);
  generate(dir / "b", 1, 2, "5..10", 4);
  fs::path solver = standin(dir.path(), 0);
  const std::string& sets = twosets;
  const std::string run = "[run]\nsolver = \"" + solver.string() + "\"\n";
  expectflags(dir, {
      {"defaults",
       "out = \"results\"\n[[set]]\nfolder = \"a\"\n[[set]]\nfolder = \"b\"\n[grid]\npctneg = [10]\ndlextra = "
       "[0]\nrate = [0.01]\n" +
           run,
       {},
       "--schedules",
       "--schedules"},
      {"run and sets",
       sets + run + "repeat = 2\ninstance_time_limit = 2.5\n",
       {},
       "--schedules --repeat 4 --time-limit 2.5",
       "--schedules --repeat 2 --time-limit 0.75"},
      {"flags",
       sets + run + "repeat = 2\ninstance_time_limit = 2.5\n",
       {"--repeat", "7", "--no-schedules", "--instance-time-limit", "1e-3"},
       "--repeat 7 --time-limit 0.001",
       "--repeat 7 --time-limit 0.001"},
      {"schedules off, repeat 1",
       sets + run + "repeat = 1\nschedules = false\n",
       {"--repeat", "1"},
       "",
       "--time-limit 0.75"},
      {"schedules flag",
       sets + run + "schedules = false\n",
       {"--schedules"},
       "--schedules --repeat 4",
       "--schedules --time-limit 0.75"},
  });
}

// max_activities reaches the solver as --max-activities, last: a set's own, [run]'s, or
// the runner's flag for every set. (The stand-in hands the flag on to the real solver,
// which takes it from 1 to 32768.)
TEST_F(Settings, TheSolverGetsTheLimitOfActivities) {
  generate(dir / "a", 1, 2, "5..10", 3);
  generate(dir / "b", 1, 2, "5..10", 4);
  fs::path solver = standin(dir.path(), 0);
  const std::string sets = twosets.substr(0, twosets.find("repeat = 4\n") + 11) + "max_activities = 2000\n" +
                           twosets.substr(twosets.find("repeat = 4\n") + 11);
  const std::string run = "[run]\nsolver = \"" + solver.string() + "\"\n";
  expectflags(dir, {
      {"of the run and of a set",
       sets + run + "max_activities = 20000\n",
       {},
       "--schedules --repeat 4 --max-activities 2000",
       "--schedules --time-limit 0.75 --max-activities 20000"},
      {"of a set only", sets + run, {}, "--schedules --repeat 4 --max-activities 2000", "--schedules --time-limit 0.75"},
      {"flag", sets + run, {"--max-activities", "32768"}, "--schedules --repeat 4 --max-activities 32768",
       "--schedules --time-limit 0.75 --max-activities 32768"},
  });
}

// Settings a plan or flag cannot give: each refused with its own message, before
// anything is written.
TEST_F(Settings, BadFlagsAreRefused) {
  generate(dir / "set", 1, 2, "5..10", 3);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n[grid]\npctneg = [10]\ndlextra = [0]\nrate = [0.01]\n");
  struct {
    std::vector<std::string> flags;
    const char* message;
  } cases[] = {
      {{"--repeat", "0"}, "--repeat 0: expected a number of searches per instance from 1 to 10000"},
      {{"--repeat", "10001"}, "--repeat 10001: expected a number of searches per instance from 1 to 10000"},
      {{"--repeat", "2x"}, "--repeat 2x: expected"},
      {{"--instance-time-limit", "0"}, "--instance-time-limit 0: expected CPU seconds per instance from 1e-9 to 1e9"},
      {{"--instance-time-limit", "inf"}, "--instance-time-limit inf: expected"},
      {{"--memory-limit", "0"}, "--memory-limit 0: expected a whole number of MiB, 1 or more"},
      {{"--max-activities", "0"},
       "--max-activities 0: expected a number of activities per instance (both dummies included) from 1 to 32768"},
      {{"--max-activities", "32769"}, "--max-activities 32769: expected a number of activities per instance"},
      {{"--max-activities", "2e3"}, "--max-activities 2e3: expected"},
      {{"--memory-limit", "1.5"}, "--memory-limit 1.5: expected"},
      {{"--repeat"}, "--repeat needs a value"},
  };
  std::string before = harness::listing(dir.path());
  for (const auto& c : cases) {
    std::vector<std::string> args = {"run", "plan.toml"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    harness::result r = runsweep(args, dir.path());
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(harness::listing(dir.path()), before);
  }
}

// The first "model name" of /proc/cpuinfo, read here on its own.
std::string cpuinfomodel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) {
      std::string v = line.substr(line.find(':') + 1);
      v.erase(0, v.find_first_not_of(" \t"));
      return v;
    }
  return "unknown";
}

// A run records the machine it ran on, the load when it started, the runs beside it,
// what the solver was given and its peak memory; nothing stopped it, so no stopped_at.
TEST_F(Settings, ProvenanceRecordsTheMachineAndTheRun) {
  generate(dir / "set", 1, 3, "20..40", 5);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 90]\ndlextra = [0]\nrate = [0.01]\n[run]\njobs = 2\nrepeat = 3\n");
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const fs::path& run : runfolders(dir / "results")) {
    SCOPED_TRACE(run.string());
    std::map<std::string, std::string> prov = flat(run / "provenance.toml");
    EXPECT_EQ(prov["cpu_model"], cpuinfomodel());
    double load = -1;
    ASSERT_TRUE(cli::todouble(prov["load_average"], load)) << prov["load_average"];
    EXPECT_GE(load, 0);
    EXPECT_EQ(prov["host_jobs"], "2");
    EXPECT_EQ(prov["repeat"], "3");
    EXPECT_EQ(prov["schedules"], "true");
    EXPECT_EQ(prov["instance_time_limit"], "0");
    EXPECT_EQ(prov["memory_limit_mib"], "0");
    // A solver of a few hundred KiB of code and data at least, and well below a GiB.
    long kib = std::stol(prov["peak_memory_kib"]);
    EXPECT_GT(kib, 200);
    EXPECT_LT(kib, 1 << 20);
    EXPECT_EQ(prov.count("stopped_at"), 0u);
    EXPECT_EQ(prov.count("sshlogin"), 0u);
    EXPECT_EQ(prov.count("max_activities"), 0u);
  }
}

// The memory limit is the solver's address space, and a failure under it says so; a run
// its time bound stopped names the instance that was in progress.
TEST_F(Settings, BoundsNameTheInstanceInProgress) {
  generate(dir / "set", 4, 6, "5..10", 5);
  fs::path solver = standin(dir.path(), 0);
  struct {
    const char* cell;
    const char* mark;
    const char* failed;  // nullptr: done
    const char* stoppedat;
  } cases[] = {
      {"p10-d0-r0.01", "hang", "the solver ran longer than the time bound of 1 s and was stopped", "4"},
      {"p20-d0-r0.01", "partial", "the solver ran longer than the time bound of 1 s and was stopped", "5"},
      {"p30-d0-r0.01", "exit3",
       "the solver exited with status 3, see stderr.txt (under the run's memory limit of 300 MiB)", "4"},
      // The sanitizers' shadow memory does not fit a limit: that solver fails under it.
      {"p40-d0-r0.01", "ulimit", SANITIZED ? "" : nullptr, SANITIZED ? "4" : nullptr},
  };
  for (const auto& c : cases) harness::put(dir / "marks" / (std::string(c.cell) + "." + c.mark), "");
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 20, 30, 40]\ndlextra = [0]\nrate = [0.01]\n"
               "[run]\njobs = 4\ntime_bound = 1\nmemory_limit = 300\nsolver = \"" +
                   solver.string() + "\"\n");
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    fs::path cell = cellof(dir / "results", "set", c.cell);
    std::map<std::string, std::string> prov = flat(cell / "provenance.toml");
    EXPECT_EQ(prov["memory_limit_mib"], "300");
    if (c.failed && *c.failed) {
      EXPECT_EQ(harness::slurp(cell / "failed"), std::string(c.failed) + "\n");
    } else if (!c.failed) {
      EXPECT_TRUE(fs::exists(cell / "done"));
    }
    EXPECT_EQ(prov["stopped_at"], c.stoppedat ? c.stoppedat : "") << harness::slurp(cell / "provenance.toml");
  }
  // ulimit -v counts KiB.
  EXPECT_EQ(harness::slurp(dir / "marks" / "p40-d0-r0.01.ulimit"), std::to_string(300 * 1024) + "\n");
  EXPECT_TRUE(harness::lingering(dir.path()).empty()) << "processes left behind";
}

// A limit far below what a process needs to start: the solver cannot run, and the run
// fails under the limit with nothing of the range done.
TEST_F(Settings, MemoryLimitTooSmallToStart) {
  generate(dir / "set", 1, 2, "5..10", 5);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10]\ndlextra = [0]\nrate = [0.01]\n[run]\nmemory_limit = 1\n");
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  fs::path cell = cellof(dir / "results", "set", "p10-d0-r0.01");
  EXPECT_NE(harness::slurp(cell / "failed").find("(under the run's memory limit of 1 MiB)"), std::string::npos)
      << harness::slurp(cell / "failed");
  EXPECT_EQ(flat(cell / "provenance.toml")["stopped_at"], "1");
}

// instances.sha256 holds what sha256sum prints for the instance files of the run; status
// names every file that no longer matches, with the runs that read it, and only those.
TEST_F(Settings, DigestsNameTheInstanceFilesThatChanged) {
  generate(dir / "set", 1, 4, "5..20", 5);
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\npart = 2\n"
               "[grid]\npctneg = [10, 90]\ndlextra = [0]\nrate = [0.01]\n");
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  const std::pair<const char*, const char*> parts[] = {{"part-1-2", "D1.gpr D2.gpr"}, {"part-3-4", "D3.gpr D4.gpr"}};
  for (const auto& [part, files] : parts) {
    harness::result sum = harness::run({"/bin/sh", "-c", std::string("sha256sum ") + files}, dir / "set");
    ASSERT_EQ(sum.status, 0) << sum.err;
    for (const char* cell : {"p10-d0-r0.01", "p90-d0-r0.01"})
      EXPECT_EQ(harness::slurp(dir / "results" / "cells" / "set" / cell / part / "instances.sha256"), sum.out)
          << cell << "/" << part;
  }
  harness::result st = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(st.out.find("no longer match"), std::string::npos) << st.out;

  // D3 made again with another seed, D4 gone, D1 rewritten with the same bytes.
  generate(dir / "other", 3, 3, "5..20", 99);
  fs::copy_file(dir / "other" / "D3.gpr", dir / "set" / "D3.gpr", fs::copy_options::overwrite_existing);
  fs::remove(dir / "set" / "D4.gpr");
  std::string d1 = harness::slurp(dir / "set" / "D1.gpr");
  harness::put(dir / "set" / "D1.gpr", d1);
  st = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(st.status, 0);
  fs::path set = fs::canonical(dir / "set");
  EXPECT_NE(st.out.find("instance files that no longer match the digests their runs recorded (2 files, 4 runs):\n"),
            std::string::npos)
      << st.out;
  EXPECT_NE(st.out.find("  " + (set / "D3.gpr").string() +
                        ": changed since 2 runs read it (cells/set/p10-d0-r0.01/part-3-4, ...)\n"),
            std::string::npos)
      << st.out;
  EXPECT_NE(st.out.find("  " + (set / "D4.gpr").string() + ": missing since 2 runs read it"), std::string::npos)
      << st.out;
  EXPECT_EQ(st.out.find("D1.gpr"), std::string::npos) << st.out;
}

// A failed run read its instance files too: a file changed since is named with it. A
// digest file with a line that is not sha256sum's is named as unreadable, and no file is
// taken from it; lines in sha256sum's binary mode and in upper case are its digests.
TEST_F(Settings, DigestsOfFailedRunsAndDigestFilesThatCannotBeRead) {
  generate(dir / "set", 1, 2, "5..20", 5);
  fs::path solver = standin(dir.path(), 0);
  harness::put(dir / "marks" / "p90-d0-r0.01.exit3", "");
  harness::put(dir / "plan.toml",
               "out = \"results\"\n[[set]]\nfolder = \"set\"\n"
               "[grid]\npctneg = [10, 50, 90]\ndlextra = [0]\nrate = [0.01]\n[run]\nsolver = \"" + solver.string() + "\"\n");
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 1);
  fs::path cells = dir / "results" / "cells" / "set";
  ASSERT_TRUE(fs::exists(cells / "p90-d0-r0.01" / "failed"));
  std::string sums = harness::slurp(cells / "p10-d0-r0.01" / "instances.sha256");
  ASSERT_EQ(sums.size(), 2 * (64 + 2 + 6 + 1)) << sums;
  // p10: D2's line without its two spaces (as if cut by hand); p50: both in binary mode, upper case.
  std::string cut = sums.substr(0, 73) + sums.substr(73, 64) + " " + sums.substr(73 + 66);
  harness::put(cells / "p10-d0-r0.01" / "instances.sha256", cut);
  std::string upper;
  for (std::size_t at = 0; at < sums.size(); at += 73) {
    std::string hex = sums.substr(at, 64);
    for (char& c : hex) c = char(std::toupper((unsigned char)c));
    upper += hex + " *" + sums.substr(at + 66, 7);
  }
  harness::put(cells / "p50-d0-r0.01" / "instances.sha256", upper);
  harness::result st = runsweep({"status", "results"}, dir.path());
  EXPECT_EQ(st.out.find("no longer match"), std::string::npos) << st.out;
  EXPECT_NE(st.out.find("digests that cannot be read (the instance files of those runs are not checked):\n"
                        "  cells/set/p10-d0-r0.01: instances.sha256, line 2 is not '<SHA-256>  <file>'\n"),
            std::string::npos)
      << st.out;

  // D2 made anew: named with the two runs whose digests are read, the failed one too.
  generate(dir / "other", 2, 2, "5..20", 99);
  fs::copy_file(dir / "other" / "D2.gpr", dir / "set" / "D2.gpr", fs::copy_options::overwrite_existing);
  st = runsweep({"status", "results"}, dir.path());
  EXPECT_NE(st.out.find("  " + (fs::canonical(dir / "set") / "D2.gpr").string() +
                        ": changed since 2 runs read it (cells/set/p50-d0-r0.01, ...)\n"),
            std::string::npos)
      << st.out;
  EXPECT_EQ(st.out.find("D1.gpr"), std::string::npos) << st.out;
}

// sha256sum's lines, as status and collect read them: text mode and binary mode, either
// case (read in lower case), CR LF ends and empty lines; a line of any other shape is
// refused by its number, the first of them, and so is a name with a slash (a run's
// instance files lie beside it).
TEST(Sha256, SumLinesAsSha256sumWritesThem) {
  const std::string a(64, 'a'), b = "0123456789abcdef0123456789abcdef0123456789ABCDEF0123456789abcdef";
  const std::string blower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct {
    std::string text;
    std::map<std::string, std::string> read;
    std::string why;
  } cases[] = {
      {a + "  D1.gpr\n" + b + " *D2.gpr\n", {{"D1.gpr", a}, {"D2.gpr", blower}}, ""},
      {a + "  D1.gpr\r\n\n\r\n" + b + "  D 2.gpr", {{"D1.gpr", a}, {"D 2.gpr", blower}}, ""},
      {"", {}, ""},
      {a + " D1.gpr\n", {}, "line 1 is not '<SHA-256>  <file>'"},
      {a + "  D1.gpr\n" + a.substr(1) + "  D2.gpr\n" + a + "  x\n", {}, "line 2 is not '<SHA-256>  <file>'"},
      {a + "  D1.gpr\n" + "g" + a.substr(1) + "  D2.gpr\n", {}, "line 2 is not"},
      {a + "  \n", {}, "line 1 is not"},
      {a + "  sub/D1.gpr\n", {}, "line 1 is not"},
      {a + "  /etc/D1.gpr\n", {}, "line 1 is not"},
      {a + "\tD1.gpr\n", {}, "line 1 is not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::map<std::string, std::string> got;
    std::string why = sha256::readsums(c.text, got);
    EXPECT_EQ(why.substr(0, c.why.size()), c.why);
    EXPECT_EQ(why.empty(), c.why.empty()) << why;
    if (c.why.empty()) {
      EXPECT_EQ(got, c.read);
    }
  }
}

// The digests against the examples of FIPS 180-2 and sha256sum's figure for a file
// longer than a block.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256::oftext(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256::oftext("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256::oftext("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  harness::scratch dir;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7919 % 1000) + (i % 13 ? " " : "\n");
  harness::put(dir / "big.txt", text);
  harness::result sum = harness::run({"/bin/sh", "-c", "sha256sum big.txt"}, dir.path());
  ASSERT_EQ(sum.status, 0);
  EXPECT_EQ(sha256::offile(AT_FDCWD, (dir / "big.txt").string()) + "  big.txt\n", sum.out);
  EXPECT_EQ(sha256::offile(AT_FDCWD, (dir / "none").string()), "");
  EXPECT_EQ(sha256::offile(AT_FDCWD, dir.path().string()), "");
}

// The solver's flags for the settings of a run, as files16 names them.
TEST(SolverArgs, FlagsForTheSettings) {
  struct {
    bool schedules;
    int repeat;
    double limit;
    std::vector<std::string> args;
  } cases[] = {
      {false, 1, 0, {}},
      {true, 1, 0, {"--schedules"}},
      {false, 5, 0, {"--repeat", "5"}},
      {false, 1, 2.5, {"--time-limit", "2.5"}},
      {false, 1, 0.1, {"--time-limit", "0.1"}},
      {false, 1, 1e-9, {"--time-limit", "1e-09"}},
      {true, 10000, 3600, {"--schedules", "--repeat", "10000", "--time-limit", "3600"}},
      {false, 1, 1e9, {"--time-limit", "1e+09"}},
      {false, 1, 1e-4, {"--time-limit", "0.0001"}},
      {false, 1, 1234567.5, {"--time-limit", "1234567.5"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sweep::solverargs(c.schedules, c.repeat, c.limit), c.args) << c.repeat << " " << c.limit;
  // The limit of activities last, and only when given.
  struct {
    int most;
    std::vector<std::string> args;
  } limits[] = {
      {0, {"--schedules"}},
      {1, {"--schedules", "--max-activities", "1"}},
      {20000, {"--schedules", "--max-activities", "20000"}},
      {32768, {"--schedules", "--max-activities", "32768"}},
  };
  for (const auto& c : limits) EXPECT_EQ(sweep::solverargs(true, 1, 0, c.most), c.args) << c.most;
  EXPECT_EQ(sweep::solverargs(false, 3, 2.5, 1500),
            (std::vector<std::string>{"--repeat", "3", "--time-limit", "2.5", "--max-activities", "1500"}));
}

// A setting for every set at once, and each set's value read back from it.
TEST(SetSpec, EverySetsValue) {
  EXPECT_EQ(sweep::settingtext("1", {}), "1");
  EXPECT_EQ(sweep::settingtext("1", {{"j30", "5"}, {"j90", "1"}, {"ubo", "3"}}), "1,j30=5,ubo=3");
  struct {
    const char* perset;
    const char* set;
    bool ok;
    const char* value;
  } cases[] = {
      {"1", "j30", true, "1"},
      {"1,j30=5,ubo=3", "j30", true, "5"},
      {"1,j30=5,ubo=3", "ubo", true, "3"},
      {"1,j30=5,ubo=3", "j90", true, "1"},
      {"1,j30=5", "j3", true, "1"},
      {"1,j3=5", "j30", true, "1"},
      {"", "j30", false, ""},
      {"=5", "j30", false, ""},
      {"1,j30", "j30", false, ""},
      {"1,=5", "j30", false, ""},
      {"1,j30=", "j30", false, ""},
  };
  for (const auto& c : cases) {
    std::string value;
    EXPECT_EQ(sweep::pervalue(c.perset, c.set, value), c.ok) << c.perset << " " << c.set;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.perset << " " << c.set;
    }
  }
}

// The host list's job slots as GNU parallel reads them: "N/" before the login, after
// any "@hostgroups/"; lines without a count, comments and blank lines give none.
TEST(HostJobs, SlotsOfEachLogin) {
  std::string table = sweep::hostjobstable(
      "3/testhost\n2/:\n# 9/commented\n\n  4/user@host.example.org  \nplainhost\n@gpu+big/16/bignode\n"
      "8//usr/bin/ssh -p 2222 far\n12/a b%c\n");
  struct {
    const char* login;
    int jobs;
  } cases[] = {
      {"testhost", 3},
      {":", 2},
      {"user@host.example.org", 4},
      {"bignode", 16},
      {"/usr/bin/ssh -p 2222 far", 8},
      {"a b%c", 12},
      {"plainhost", 0},
      {"commented", 0},
      {"test", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sweep::hostjobsof(table, c.login), c.jobs) << c.login << " in " << table;
  EXPECT_EQ(table.find_first_of("\n\t"), std::string::npos) << table;
}

// The instance in progress: the first of the range without its record.
TEST(FirstMissing, TheInstanceInProgress) {
  const std::string r4 = "\n    4     2    88.75      0.0000", r5 = "\n    5    problem not found",
                    r6 = "\n    6    time limit 2.5 s",
                    stats = "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";
  struct {
    std::string text;
    int expect;
  } cases[] = {
      {"", 4},
      {r4, 5},
      {r4 + r5, 6},
      {r4 + r5 + r6, sweep::nonemissing},
      {r4 + r5 + r6 + stats, sweep::nonemissing},
      {r4 + r6, 5},
      {r5, 4},
      {r4 + "\n    5", 5},
      {r4 + "\n   50    problem not found", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(sweep::firstmissing(c.text, 4, 6), c.expect) << c.text;
  EXPECT_EQ(sweep::checkoutput(r4 + r5 + r6 + stats, 4, 6), "") << "a time limit record is a record";
}

}  // namespace
