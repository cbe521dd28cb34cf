// Plans and results folders that are refused with one clear error before anything is
// written; what a dry run prints; which output files count as complete.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "sweep/sweep.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

// Smallest plan these tests run successfully, and the text from which the plans below are made by
// a small edit. Its layout matters: "set" in quotes stands once, so a replacement hits the folder
// line, and the closing line break lets a case append a [run] or [slurm] table.
const std::string good =
    "out = \"results\"\n[[set]]\nfolder = \"set\"\n[grid]\npctneg = [30]\ndlextra = [0]\nrate = [0.01]\n";

// Changes the first match only and leaves the caller's string alone, since text is a copy.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  // Text without a match comes back unchanged. A misspelt from therefore leaves a plan unedited,
  // and a case that expects a refusal fails because the plan is accepted.
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Puts a name line right after the folder line and leaves the folder as it is. The name goes
// between TOML quotes unescaped, so a\\nb in a C++ literal reaches the parser as the escape \n and
// becomes a real line break there.
std::string named(const std::string& name) { return replaced(good, "\"set\"\n", "\"set\"\nname = \"" + name + "\"\n"); }

// One refused plan. The expected message is kept apart from the plan so that a single test body
// serves the whole table.
struct badplan {
  // Ends up in the GoogleTest test name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::string plan;
  // Environment entries of the form NAME=value handed to runsweep; empty for the cases whose fault
  // lies in the plan itself.
  std::vector<std::string> env;
  // Looked up as a part of stderr, which lets a case leave out text that varies, such as the
  // scratch folder's path.
  const char* message;
};

std::vector<badplan> badplans() {
  // Escapes pass two readers here: \\n in a C++ literal is \n in the TOML text and a line break
  // once parsed. The expected messages hold \\n as well, because the error has to show the
  // character escaped; printed raw, it would also break the count of one line per error.
  return {
      {"MissingSetFolder", replaced(good, "\"set\"", "\"nowhere\""), {}, "set folder nowhere does not exist"},
      {"SetWithoutInstances", replaced(good, "\"set\"", "\"empty\""), {}, "set folder empty holds no D<k>.gpr or psp<k>.sch files"},
      {"RangeWithoutInstances", replaced(good, "\"set\"\n", "\"set\"\nfirst = 50\nlast = 60\n"), {}, "no instance in 50..60 (the folder holds 1..3)"},
      {"FirstAboveLast", replaced(good, "\"set\"\n", "\"set\"\nfirst = 3\nlast = 2\n"), {}, "first 3 lies above last 2"},
      {"NoSet", replaced(good, "[[set]]\nfolder = \"set\"\n", ""), {}, "the plan names no instance set"},
      {"EmptyList", replaced(good, "[30]", "[]"), {}, "grid.pctneg is empty"},
      {"NoRates", replaced(good, "rate = [0.01]\n", ""), {}, "the plan has no grid.rate"},
      {"PctnegAbove100", replaced(good, "[30]", "[30, 101]"), {}, "grid.pctneg: 101 is outside 0..100"},
      {"PctnegBelow0", replaced(good, "[30]", "[-1]"), {}, "grid.pctneg: -1 is outside 0..100"},
      {"PctnegNotWhole", replaced(good, "[30]", "[30.5]"), {}, "grid.pctneg: 30.5 is not a whole number"},
      {"RateNotANumber", replaced(good, "[0.01]", "[0.01, \"abc\"]"), {}, "grid.rate: \"abc\" is not a number"},
      {"RateTrue", replaced(good, "[0.01]", "[true]"), {}, "grid.rate: \"true\" is not a number"},
      {"RateNegative", replaced(good, "[0.01]", "[-0.01]"), {}, "grid.rate: -0.01 is negative"},
      {"RateNegativeString", replaced(good, "[0.01]", "[\"-0.5\"]"), {}, "grid.rate: -0.5 is negative"},
      {"RateTwice", replaced(good, "[0.01]", "[0.01, 0.010]"), {}, "grid.rate: 0.010 is listed twice"},
      {"RateZeroTwice", replaced(good, "[0.01]", "[0, -0]"), {}, "grid.rate: -0 is listed twice"},
      {"TomlSyntax", replaced(good, "[30]", "[30"), {}, "plan.toml:6: Error while parsing array"},
      {"UnknownSetting", replaced(good, "pctneg", "pctnge"), {}, "unknown setting grid.pctnge"},
      {"JobsZero", good + "[run]\njobs = 0\n", {}, "run.jobs must be 1 or more"},
      {"TimeBoundZero", good + "[run]\ntime_bound = 0\n", {}, "run.time_bound must be a number of seconds above 0"},
      {"UnknownEngine", good + "[run]\nengine = \"grid\"\n", {}, "engine grid is not one of local, ssh, slurm"},
      {"SolverMissing", good + "[run]\nsolver = \"nosolver\"\n", {}, "nosolver is not an executable file"},
      {"SshWithoutHosts", good + "[run]\nengine = \"ssh\"\n", {}, "the ssh engine needs a host list"},
      {"ResultsUnderAFile", replaced(good, "\"results\"", "\"afile/results\""), {}, "cannot be made: "},
      {"MalformedSch", replaced(good, "\"set\"", "\"badsch\""), {}, "psp3.sch: line"},
      {"NoParallel", good, {"PATH=/nonexistent"}, "GNU parallel is not installed (no parallel on PATH)"},
      {"NoSbatch", good + "[run]\nengine = \"slurm\"\n", {"PATH=/nonexistent"}, "sbatch is not on PATH"},
      // Paths that would split into lines of GNU parallel's input or of a job script.
      {"OutWithLineBreaks", replaced(good, "\"results\"", "\"res\\ntouch INJECTED\\nx\""), {},
       "/res\\ntouch INJECTED\\nx\" holds a control character; give it another name"},
      {"OutWithLineBreaksForSlurm", replaced(good, "\"results\"", "\"res\\ntouch INJECTED\\nx\"") + "[run]\nengine = \"slurm\"\n",
       {}, "holds a control character; give it another name"},
      {"OutWithC1Control", replaced(good, "\"results\"", "\"res\\u0085x\""), {}, "holds a control character"},
      {"OutWithBackslash", replaced(good, "\"results\"", "\"res\\\\ults\""), {},
       "holds a backslash, which Slurm cannot keep in the path of a job's output"},
      {"SetFolderWithTab", replaced(good, "\"set\"", "\"bad\\tset\""), {}, "/bad\\tset\" holds a control character; rename it"},
      {"SolverWithLineBreak", good + "[run]\nsolver = \"sol\\nver\"\n", {}, "/sol\\nver\" holds a control character; rename it"},
      {"HostListWithLineBreak", good + "[run]\nengine = \"ssh\"\n[ssh]\nsshloginfile = \"ho\\nsts\"\n", {},
       "/ho\\nsts\" holds a control character; rename it"},
      {"SlurmOptionWithCR", good + "[slurm]\noptions = [\"--comment=a\\rb\"]\n", {}, "slurm.options: each entry is one sbatch option"},
      {"SlurmPartitionWithCR", good + "[slurm]\npartition = \"batch\\r\"\n", {}, "slurm.partition must be a word in quotes"},
      // What each solver run is given.
      {"RepeatZero", good + "[run]\nrepeat = 0\n", {}, "run.repeat must be a number of searches per instance from 1 to 10000"},
      {"RepeatOfASetTooMany", replaced(good, "\"set\"\n", "\"set\"\nrepeat = 10001\n"), {},
       "set.repeat must be a number of searches per instance from 1 to 10000"},
      {"RepeatNotWhole", good + "[run]\nrepeat = 2.5\n", {}, "run.repeat: 2.5 is not a whole number"},
      {"TimeLimitZero", good + "[run]\ninstance_time_limit = 0\n", {},
       "run.instance_time_limit must be a number of CPU seconds per instance from 1e-9 to 1e9"},
      {"TimeLimitText", good + "[run]\ninstance_time_limit = \"2\"\n", {}, "run.instance_time_limit must be a number"},
      {"TimeLimitOfASetTooLarge", replaced(good, "\"set\"\n", "\"set\"\ninstance_time_limit = 2e9\n"), {},
       "set.instance_time_limit must be a number of CPU seconds per instance from 1e-9 to 1e9"},
      {"MemoryLimitNotWhole", good + "[run]\nmemory_limit = 1.5\n", {}, "run.memory_limit must be a whole number of MiB"},
      {"MemoryLimitOfASetZero", replaced(good, "\"set\"\n", "\"set\"\nmemory_limit = 0\n"), {},
       "set.memory_limit must be a whole number of MiB per solver run, 1 or more"},
      {"MaxActivitiesZero", good + "[run]\nmax_activities = 0\n", {},
       "run.max_activities must be a number of activities per instance (both dummies included) from 1 to 32768"},
      {"MaxActivitiesOfASetTooMany", replaced(good, "\"set\"\n", "\"set\"\nmax_activities = 32769\n"), {},
       "set.max_activities must be a number of activities per instance (both dummies included) from 1 to 32768"},
      {"MaxActivitiesNotWhole", good + "[run]\nmax_activities = 2.5\n", {}, "run.max_activities: 2.5 is not a whole number"},
      {"MaxActivitiesText", good + "[run]\nmax_activities = \"2000\"\n", {}, "run.max_activities: \"2000\" is not a whole number"},
      {"SchedulesNotABoolean", good + "[run]\nschedules = 1\n", {}, "run.schedules must be true or false"},
      {"SchedulesOfASet", replaced(good, "\"set\"\n", "\"set\"\nschedules = false\n"), {}, "unknown setting set.schedules"},
      {"ThrottleZero", good + "[slurm]\nthrottle = 0\n", {}, "slurm.throttle must be 1 or more"},
      // A set's name: what collect would leave out as a formula, a hidden folder, an overlong one.
      {"SetNameLeadingMinus", named("-neg"), {}, "set name \"-neg\" must begin with a letter or digit"},
      {"SetNameLeadingPlus", named("+neg"), {}, "set name \"+neg\" must begin with a letter or digit"},
      {"SetNameLeadingDot", named(".neg"), {}, "set name \".neg\" must begin with a letter or digit"},
      {"SetNameLeadingUnderscore", named("_neg"), {}, "set name \"_neg\" must begin with a letter or digit"},
      {"SetNameWithSpace", named("a b"), {}, "hold at most 100 letters, digits, . _ + - (give one with name"},
      {"SetNameWithLineBreak", named("a\\nb"), {}, "set name \"a\\nb\" must begin"},
      {"SetNameOf101", named(std::string(101, 'a')), {}, "at most 100 letters"},
      {"SetFolderLeadingMinus", replaced(good, "\"set\"", "\"-neg\""), {},
       "set name \"-neg\" (the folder's name) must begin with a letter or digit"},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of badplan.
// Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const badplan& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own: each case builds its folder inside the test body, so cases cannot
// affect one another.
class BadPlan : public ::testing::TestWithParam<badplan> {};

// Lays out one folder that suits the whole table, runs the plan for real rather than dry, and
// compares the folder before and after. A refusal that comes only after something was created
// therefore fails.
TEST_P(BadPlan, RefusedBeforeAnythingIsWritten) {
  const badplan& c = GetParam();
  harness::scratch dir;
  // Instances 1 to 3, the numbers RangeWithoutInstances expects in "the folder holds 1..3".
  generate(dir / "set", 1, 3, "5..10", 1);
  fs::create_directories(dir / "empty");
  // A file that is no instance, so the case covers a folder that has content and still holds
  // nothing to solve.
  harness::put(dir / "empty" / "README", "no instances here");
  // A regular file where "afile/results" needs a folder, which makes creating the results folder
  // impossible.
  harness::put(dir / "afile", "a file, not a folder");
  // This folder and -neg exist but hold no instances. The expected messages speak of the control
  // character and of the name, so those complaints have to come out rather than one about an
  // absent or empty folder.
  fs::create_directories(dir / "bad\tset");
  fs::create_directories(dir / "badsch");
  fs::create_directories(dir / "-neg");
  // MalformedSch expects the error to name psp3.sch, so the message must point at the right one of
  // the two files.
  for (const char* name : {"psp1.sch", "psp3.sch"}) fs::copy_file(fs::path(FIXTURES) / "import" / name, dir / "badsch" / name);
  harness::put(dir / "plan.toml", c.plan);
  // Taken after the whole setup, the plan included, so any difference later on comes from the run.
  std::string before = harness::listing(dir.path());
  harness::result r = runsweep({"run", "plan.toml"}, dir.path(), c.env);
  // Status 2 marks a refusal throughout these tests; an accepted plan ends with 0.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Counting line breaks catches both a second error and a message that lets a line break from a
  // path through unescaped.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one error, one line: " << r.err;
  EXPECT_EQ(harness::listing(dir.path()), before);
}

// The generator replaces GoogleTest's default numbering, so a case can be picked by name, such as
// Plans/BadPlan.RefusedBeforeAnythingIsWritten/NoSet.
INSTANTIATE_TEST_SUITE_P(Plans, BadPlan, ::testing::ValuesIn(badplans()), [](const auto& info) { return std::string(info.param.name); });

// Base of the tests that really run a plan. It gives each of them three instances and the good
// plan, which a test may overwrite.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, and GoogleTest then leaves out the test body, so
    // nothing there has to check for parallel again.
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
    generate(dir / "set", 1, 3, "5..10", 1);
    harness::put(dir / "plan.toml", good);
  }
  // GoogleTest makes a new fixture object for each test, so this folder and the results in it are
  // not shared between tests.
  harness::scratch dir;
};

// A results folder belongs to the plan that made it: sets, ranges, parts, grid, instance
// time limit and solver define it; engine, jobs, time bound, repeat, memory limit and
// schedules do not.
TEST_F(Folder, BelongsToOnePlan) {
  // Creates results with its single cell p30-d0-r0.01 and fixes the definition that later plans
  // are held against. Without it there would be nothing to differ from, hence the assertion.
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  harness::put(dir / "other.toml", good + "[run]\njobs = 3\ntime_bound = 100\nrepeat = 3\nmemory_limit = 2048\nschedules = false\n");
  EXPECT_EQ(runsweep({"run", "other.toml"}, dir.path()).status, 0);
  // An edit of good and the difference the refusal must show. Values absent from the plan appear
  // resolved: last = 3 comes from the three instances in the folder and part = 0 means no parts. A
  // limit under [run] is reported in the same words as one under [[set]].
  struct change {
    const char* from;
    const char* to;
    const char* shows;
  } changes[] = {
      {"[0.01]", "[0.02]", "it holds rate = [\"0.01\"], this plan gives rate = [\"0.02\"]"},
      {"\"set\"\n", "\"set\"\nlast = 2\n", "it holds last = 3, this plan gives last = 2"},
      {"\"set\"\n", "\"set\"\npart = 2\n", "it holds part = 0, this plan gives part = 2"},
      {"[30]", "[30, 40]", "it holds pctneg = [30], this plan gives pctneg = [30, 40]"},
      {"\"set\"\n", "\"set\"\ninstance_time_limit = 2.5\n", "it holds (nothing), this plan gives instance_time_limit = 2.5"},
      {"rate = [0.01]\n", "rate = [0.01]\n[run]\ninstance_time_limit = 60\n",
       "it holds (nothing), this plan gives instance_time_limit = 60"},
      {"\"set\"\n", "\"set\"\nmax_activities = 2000\n", "it holds (nothing), this plan gives max_activities = 2000"},
      {"rate = [0.01]\n", "rate = [0.01]\n[run]\nmax_activities = 1000\n",
       "it holds (nothing), this plan gives max_activities = 1000"},
  };
  for (const change& c : changes) {
    harness::put(dir / "other.toml", replaced(good, c.from, c.to));
    // Taken anew in each round because other.toml has just been rewritten.
    std::string before = harness::listing(dir.path());
    harness::result r = runsweep({"run", "other.toml"}, dir.path());
    EXPECT_EQ(r.status, 2) << c.to;
    // The closing bracket is part of the search, so the message must name this one difference and
    // no further one.
    EXPECT_NE(r.err.find("holds results of a different plan (" + std::string(c.shows) + ")"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos);
    EXPECT_EQ(harness::listing(dir.path()), before);
  }
  // An instance file serves as a solver path that exists but cannot be executed.
  harness::result solver = runsweep({"run", "plan.toml", "--solver", (dir / "set" / "D1.gpr").string()}, dir.path());
  EXPECT_NE(solver.err.find("is not an executable file"), std::string::npos) << solver.err;

  // Forced, the new plan runs, and the cells it shares with the old one are kept.
  harness::put(dir / "other.toml", replaced(good, "[30]", "[30, 40]"));
  harness::result forced = runsweep({"run", "other.toml", "--force"}, dir.path());
  EXPECT_EQ(forced.status, 0) << forced.err;
  // After a forced run the folder keeps the new plan's text byte for byte.
  EXPECT_EQ(harness::slurp(dir / "results" / "plan.toml"), harness::slurp(dir / "other.toml"));
  // The new grid has 2 x 1 x 1 cells: p30 from the first run and p40 from this one.
  EXPECT_EQ(countdone(dir / "results"), 2);

  // A folder of something else is no results folder.
  fs::create_directories(dir / "papers");
  // An empty file is enough: the folder has content, but none of it comes from a sweep.
  harness::put(dir / "papers" / "draft.tex", "");
  harness::result other = runsweep({"run", "plan.toml", "--out", "papers"}, dir.path());
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("it is not a results folder of maxnpv-sweep"), std::string::npos) << other.err;
}

// -0 is the rate 0 for the sweep as for the solver, which logs it as 0.
TEST_F(Folder, MinusZeroRateRunsAsZero) {
  harness::put(dir / "plan.toml", replaced(good, "[0.01]", "[-0]"));
  harness::result r = runsweep({"run", "plan.toml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The folder name keeps the rate as the plan wrote it, so -0 gives r-0 and not r0.
  fs::path cell = dir / "results" / "cells" / "set" / "p30-d0-r-0";
  EXPECT_TRUE(fs::exists(cell / "done")) << harness::listing(dir.path());
  // The leading line break ties the match to the start of a line, and the value has no minus sign.
  // The blank before the final line break belongs to the solver's format.
  EXPECT_NE(harness::slurp(cell / "info.out").find("\ninterest : 0.000000 \n"), std::string::npos);
}

TEST_F(Folder, UnwritableResultsFolder) {
  // Permission bits do not stop root, so the write would succeed and the refusal could not be
  // seen.
  if (geteuid() == 0) GTEST_SKIP() << "runs as root, which may write into any folder";
  fs::create_directories(dir / "locked");
  // Read and search without write: locked can be entered and listed, but results cannot be created
  // in it.
  chmod((dir / "locked").c_str(), 0555);
  std::string before = harness::listing(dir.path());
  harness::result r = runsweep({"run", "plan.toml", "--out", "locked/results"}, dir.path());
  // Given back as soon as the run is over, so the checks and the clean-up meet an ordinary folder.
  chmod((dir / "locked").c_str(), 0755);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
  EXPECT_EQ(harness::listing(dir.path()), before);
}

// "cells" lists the runs left, and its task shares are disjoint and cover them all: the
// runs, three instances each, dealt in the grid's order to the task with the fewest.
TEST_F(Folder, CellsListsTheRunsLeftInShares) {
  // Seven runs, of which three are made incomplete below, so a listing that ignored the done
  // markers would show too many.
  harness::put(dir / "plan.toml", replaced(good, "[30]", "[0, 10, 20, 30, 40, 50, 60]"));
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  // Canonical because the command prints resolved paths, while the scratch folder may lie behind a
  // link.
  fs::path cells = fs::canonical(dir / "results") / "cells" / "set";
  // Removing the marker alone turns a finished run into one that is left; its output files stay.
  for (const char* cell : {"p10-d0-r0.01", "p40-d0-r0.01", "p50-d0-r0.01"}) fs::remove(cells / cell / "done");
  std::string all;
  for (int task = 0; task < 2; ++task) {
    harness::result r = runsweep({"cells", "--task", std::to_string(task), "--of", "2", "results"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    all += r.out;
  }
  // Dealing by hand: p10 goes to task 0 (3 instances), p40 to task 1 (3), and p50 meets a tie,
  // which the lower task wins. Task 0 therefore prints p10 and p50, then task 1 prints p40, which
  // is why p50 stands before p40 here.
  EXPECT_EQ(all, (cells / "p10-d0-r0.01").string() + "\n" + (cells / "p50-d0-r0.01").string() + "\n" +
                     (cells / "p40-d0-r0.01").string() + "\n");
}

// A run claimed by another runner is neither listed for this one's engine nor for a
// Slurm array task; the dry run counts it as running elsewhere.
TEST_F(Folder, ClaimedRunsAreNotListedAsLeft) {
  // The three runs end up in three states: p30 done, p40 claimed, p50 left.
  harness::put(dir / "plan.toml", replaced(good, "[30]", "[30, 40, 50]"));
  ASSERT_EQ(runsweep({"run", "plan.toml"}, dir.path()).status, 0);
  fs::path cells = fs::canonical(dir / "results") / "cells" / "set";
  fs::path held = cells / "p40-d0-r0.01", left = cells / "p50-d0-r0.01";
  fs::remove(held / "done");
  fs::remove(left / "done");
  // Opened without O_CREAT, so this relies on the earlier run having left its lock file in the
  // cell.
  int lock = open((held / "lock").c_str(), O_RDWR);
  // The test plays the other runner. A flock belongs to the open file, so the sweep, opening lock
  // by itself in another process, finds it taken. LOCK_NB makes an unexpected holder fail the test
  // instead of hanging it.
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  harness::result dry = runsweep({"run", "plan.toml", "--dry-run"}, dir.path());
  harness::result list = runsweep({"cells", "results"}, dir.path());
  // Closing releases the claim, so it must come after both commands; earlier, p40 would count as
  // left.
  close(lock);
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("1 of 3 cells to run in "), std::string::npos) << dry.out;
  // The line accounts for the whole grid: 1 to run, 1 done, 0 failed and 1 elsewhere make 3.
  EXPECT_NE(dry.out.find("(1 done, 0 failed and kept, 1 running elsewhere)"), std::string::npos) << dry.out;
  std::string line = left.string() + "\n";
  EXPECT_NE(dry.out.find(line), std::string::npos) << dry.out;
  EXPECT_EQ(dry.out.find(held.string()), std::string::npos) << dry.out;
  // Compared whole, so neither the finished p30 nor the claimed p40 may slip in.
  EXPECT_EQ(list.out, line);
}

// A dry run writes nothing; for Slurm it prints the job script with the plan's settings.
TEST(DryRun, PrintsTheJobScriptAndWritesNothing) {
  harness::scratch dir;
  generate(dir / "set", 1, 3, "5..10", 1);
  // To GNU parallel the entry ":" means the local computer, so the host list is valid without
  // naming a remote one.
  harness::put(dir / "hosts", ":\n");
  // Holds the tables of both engines, so one plan serves both dry runs and --engine picks which
  // table matters.
  harness::put(dir / "plan.toml", replaced(good, "[30]", "[30, 40, 50]") + "[run]\njobs = 3\ntime_bound = 60\nrepeat = 5\n"
                                         "memory_limit = 1024\n[ssh]\nsshloginfile = \"hosts\"\n"
                                         "[slurm]\npartition = \"debug\"\ntime = \"00:10:00\"\ncpus_per_task = 4\n"
                                         "tasks = 2\nthrottle = 1\noptions = [\"--mem=1G\"]\n");
  std::string before = harness::listing(dir.path());
  harness::result slurm = runsweep({"run", "plan.toml", "--engine", "slurm", "--dry-run"}, dir.path());
  EXPECT_EQ(slurm.status, 0) << slurm.err;
  // Each piece follows from the plan: 2 tasks and throttle 1 give --array=0-1%1. Three runs of 3
  // instances are dealt p30 to task 0, p40 to task 1 and p50 to task 0 again, hence 3 to 6
  // instances, 1 to 2 runs a task, and the line that gives p50 to task 0. The order of the pieces
  // is not checked.
  for (const char* line : {"#!/bin/sh\n", "#SBATCH --cpus-per-task=4\n", "#SBATCH --partition=debug\n",
                           "#SBATCH --time=00:10:00\n", "#SBATCH --mem=1G\n", "cells --task \"$SLURM_ARRAY_TASK_ID\" --of 2 ",
                           "parallel --will-cite --ungroup --halt never --jobs 3 ", "cell --engine slurm --solver ", "--time-bound 60",
                           " --repeat 5 --memory-limit 1024 --schedules {}", "#SBATCH --array=0-1%1\n",
                           "# The runs left were dealt to the 2 array tasks at submission, the largest first, each to the\n"
                           "# task with the fewest instances so far: 3 to 6 instances (1 to 2 runs) a task", "--dealt - ",
                           "\n0\tcells/set/p50-d0-r0.01\n"})
    EXPECT_NE(slurm.out.find(line), std::string::npos) << line << " not in\n" << slurm.out;
  harness::result ssh = runsweep({"run", "plan.toml", "--engine", "ssh", "--dry-run"}, dir.path());
  EXPECT_EQ(ssh.status, 0) << ssh.err;
  // The plan names hosts relative to its folder; the command must carry the resolved path.
  EXPECT_NE(ssh.out.find("--sshloginfile " + fs::canonical(dir / "hosts").string()), std::string::npos) << ssh.out;
  // Still 3 of 3, since the Slurm dry run before it completed nothing.
  EXPECT_NE(ssh.out.find("3 of 3 cells to run"), std::string::npos) << ssh.out;
  EXPECT_EQ(harness::listing(dir.path()), before);
}

// The names a set may have at the edges of the rule, and a folder with a leading '-' run
// under a name of its own.
TEST(DryRun, SetNamesThatFit) {
  harness::scratch dir;
  generate(dir / "-neg", 1, 3, "5..10", 1);
  // A plain name, one that begins with a digit and uses . _ + and -, and one of exactly 100
  // characters (an a and 99 minus signs). One character more is the refused case SetNameOf101.
  for (const std::string& name : {std::string("neg"), std::string("9a.b_c+d-e"), "a" + std::string(99, '-')}) {
    SCOPED_TRACE(name);
    // named adds the name first, then the folder line, the first place where "set" stands in
    // quotes, is pointed at -neg. The folder's own name would be refused, so this passes only if
    // the given name takes its place.
    harness::put(dir / "plan.toml", replaced(named(name), "\"set\"", "\"-neg\"") + "[run]\nengine = \"slurm\"\n");
    harness::result r = runsweep({"run", "plan.toml", "--dry-run"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

// The plan's own name stands in the Slurm job script: one with line breaks is refused,
// the dry run too, before anything is printed or written.
TEST(DryRun, RefusesAPlanNamedWithLineBreaks) {
  harness::scratch dir;
  generate(dir / "set", 1, 3, "5..10", 1);
  // The file name holds real line breaks, not escapes.
  harness::put(dir / "p\ntouch PWNED\n.toml", good + "[run]\nengine = \"slurm\"\n");
  std::string before = harness::listing(dir.path());
  for (bool dry : {true, false}) {
    std::vector<std::string> args = {"run", "p\ntouch PWNED\n.toml"};
    if (dry) args.push_back("--dry-run");
    harness::result r = runsweep(args, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    // The dry run prints the job script to stdout, so empty output shows that the refusal came
    // before any of it.
    EXPECT_EQ(r.out, "");
    // The path has to appear quoted with its line breaks written as \n, so the error itself stays
    // on one line.
    EXPECT_NE(r.err.find("the plan's path \"" + dir.path().string() + "/p\\ntouch PWNED\\n.toml\" holds a control character"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(harness::listing(dir.path()), before);
  }
}

// What may stand in a path the engines are handed: any UTF-8 text without a control
// character; everything else is quoted.
TEST(UnsafeText, ControlCharactersAndBrokenUtf8) {
  struct {
    const char* text;
    // The complete reason expected back, or an empty string where the text may be used. Blanks,
    // quotes, $ and % are among the accepted ones.
    const char* why;
  } cases[] = {
      {"/plain/path", ""},
      {"/a b'c\"d $(x) `y` ;z %j %% {} -e", ""},
      {"/\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x99\x82", ""},  // été, 日本, an emoji
      {"a\nb", "holds a control character"},
      {"a\rb", "holds a control character"},
      {"a\x7f", "holds a control character"},
      {"a\xc2\x85", "holds a control character"},  // U+0085, a C1 control
      {"a\xc2\xa0", ""},                           // U+00A0, the first one past them
      {"a\xff", "is not UTF-8"},
      {"a\xc0\xaf", "is not UTF-8"},          // an overlong '/'
      {"a\xed\xa0\x80", "is not UTF-8"},      // a surrogate
      {"a\xf4\x90\x80\x80", "is not UTF-8"},  // past U+10FFFF
      {"a\xe2\x82", "is not UTF-8"},          // cut short
      {"a\x80", "is not UTF-8"},
  };
  // Two bytes decode as (first & 0x1f) << 6 | (second & 0x3f): c2 85 is U+0085 and refused as a
  // control, c0 af is 0x2f, a slash in two bytes where one is due, and so not UTF-8. f4 90 80 80
  // gives 0x110000, one past the last code point.
  for (auto& c : cases) EXPECT_EQ(sweep::unsafetext(c.text), c.why) << c.text;
}

// A set's parts split its range into runs of part instances that neither overlap nor
// leave a gap; part 0 is one run of the whole range.
TEST(Runs, PartsCoverTheRangeOnceInOrder) {
  struct {
    // The range includes both ends. A part larger than the range is allowed, as in 1..7 with part
    // 100.
    int first, last, part;
    std::vector<std::string> runs;  // the run folders below the cell
  } cases[] = {
      {1, 7, 3, {"part-1-3", "part-4-6", "part-7-7"}},
      {1, 6, 3, {"part-1-3", "part-4-6"}},
      {3, 10, 4, {"part-3-6", "part-7-10"}},
      {5, 5, 1, {"part-5-5"}},
      {1, 3, 1, {"part-1-1", "part-2-2", "part-3-3"}},
      {1, 7, 7, {"part-1-7"}},
      {1, 7, 100, {"part-1-7"}},
      {1, 7, 0, {""}},
  };
  // The definition is filled by hand and no instance is read, so /sets/s need not exist. With one
  // value on each grid axis there is a single cell, and what runs returns is just that cell's
  // parts.
  for (auto& c : cases) {
    sweep::definition def;
    // Positional, so the order of the fields matters; the last three are first, last and part.
    def.sets.push_back({"s", "/sets/s", false, "/sets/s", c.first, c.last, c.part});
    def.pctneg = {30};
    def.dlextra = {0};
    def.rates = {"0.01"};
    std::vector<std::string> got;
    for (const sweep::run& r : sweep::runs(def)) {
      // Run folders are relative to the results folder. Taking them relative to the cell leaves
      // part-4-6, or "." for a run that uses the cell itself.
      fs::path rel = fs::relative(r.dir, fs::path("cells") / "s" / "p30-d0-r0.01");
      got.push_back(rel == "." ? "" : rel.string());
      // Ties the folder name to the bounds the run carries. For 1..7 in parts of 3 the last run is
      // cut at 7, so it must be called part-7-7 and not part-7-9.
      if (c.part > 0) EXPECT_EQ(rel.string(), "part-" + std::to_string(r.first) + "-" + std::to_string(r.last));
      else EXPECT_TRUE(r.first == c.first && r.last == c.last) << r.first << ".." << r.last;
    }
    // Comparing the lists in order shows a gap, an overlap or a swapped part at once.
    EXPECT_EQ(got, c.runs) << c.first << ".." << c.last << " in parts of " << c.part;
  }
}

// A run stays complete only while output.txt and info.out (and the solver's CSV files the
// marker records) keep the sizes its done marker recorded, all regular files: a file cut
// short, or a link in the place of one, makes it incomplete again.
TEST(CheckOutput, CompleteWhileTheFilesKeepTheirSizes) {
  harness::scratch dir;
  const std::string marker = "records = 1\noutput_bytes = 5\ninfo_bytes = 9\ninstances_bytes = 19\nschedules_bytes = 35\n"
                             "times_bytes = 23\n";
  struct {
    const char* name;
    const char* damaged;  // the file changed, "" for none
    const char* text;     // its new text; nullptr: a link to a copy of the old one
    // What complete must answer once the damage is done.
    bool complete;
  } cases[] = {
      {"whole", "", "", true},
      {"info cut", "info.out", "info.", false},
      {"info longer", "info.out", "info.out.more", false},
      {"output cut", "output.txt", "outp", false},
      {"info a link", "info.out", nullptr, false},
      {"output a link", "output.txt", nullptr, false},
      {"done a link", "done", nullptr, false},
      {"done gone", "done", "", false},
      // The solver's CSV files count once the marker records them.
      {"instances cut", "instances.csv", "instance,dir", false},
      {"schedules longer", "schedules.csv", "instance,activity,start,parent,arc\n1,1,0,,root\n", false},
      {"times a link", "times.csv", nullptr, false},
      {"times gone", "times.csv", "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path run = dir / c.name;
    fs::create_directories(run);
    harness::put(run / "output.txt", "outpu");
    harness::put(run / "info.out", "info.out!");
    harness::put(run / "instances.csv", "instance,direction\n");
    harness::put(run / "schedules.csv", "instance,activity,start,parent,arc\n");
    harness::put(run / "times.csv", "instance,repeat,cpu_ns\n");
    harness::put(run / "done", marker);
    // Checked before the damage too, so a false answer afterwards can come only from the damage.
    EXPECT_TRUE(sweep::complete(run));
    std::string damaged = c.damaged;
    // The order of these branches matters: the whole case has an empty text as well and must not
    // reach the removal, and the null test has to come before *c.text reads the pointer.
    if (damaged.empty()) {
    } else if (!c.text) {
      // The original moves out of the run folder and a link takes its place. Size and content seen
      // through the link are unchanged, so a check that followed links would wrongly accept it.
      fs::rename(run / damaged, dir / (std::string(c.name) + ".copy"));
      fs::create_symlink(dir / (std::string(c.name) + ".copy"), run / damaged);
    } else if (*c.text == 0) {
      // An empty text means that the file goes away altogether, not that it is emptied.
      fs::remove(run / damaged);
    } else {
      harness::put(run / damaged, c.text);
    }
    EXPECT_EQ(sweep::complete(run), c.complete);
  }
  // A marker made before the solver wrote CSV files holds no sizes of them: whatever
  // stands there, the run is complete as it was.
  fs::path old = dir / "old marker";
  fs::create_directories(old);
  harness::put(old / "output.txt", "outpu");
  harness::put(old / "info.out", "info.out!");
  // 9 bytes instead of a real header, with the other two CSV files absent; neither may count
  // against this marker.
  harness::put(old / "instances.csv", "anything\n");
  harness::put(old / "done", "records = 1\noutput_bytes = 5\ninfo_bytes = 9\n");
  EXPECT_TRUE(sweep::complete(old));
}

// The completion check: output.txt must hold each record of the range in order, then the
// statistics record, and nothing after it.
TEST(CheckOutput, OnlyAWholeOutputCounts) {
  // The three forms a record can take: a result, a problem not found and an invalid instance. Each
  // starts with its own line break and ends without one, so a whole output has no final line
  // break.
  const std::string r1 = "\n    1     2    88.75      0.0000", r2 = "\n    2    problem not found",
                    r3 = "\n    3    invalid instance: line 7: successor 13 of activity 5 is outside 1..12",
                    stats = "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";
  struct output {
    std::string text;
    // The range the text is checked against, which need not be the one it holds: the same full
    // text fails for 1..2, where record 3 stands in place of the statistics, and for 1..4, where
    // the statistics stand in place of record 4.
    int first, last;
    const char* fault;  // "" for whole
  } cases[] = {
      {r1 + r2 + r3 + stats, 1, 3, ""},
      {r2 + r3 + stats, 2, 3, ""},
      {"", 1, 3, "ends before the record of instance 1"},
      {r1 + r2, 1, 3, "ends before the record of instance 3"},
      {r1 + r3 + stats, 1, 3, "where the record of instance 2 belongs"},
      {r2 + r1 + r3 + stats, 1, 3, "where the record of instance 1 belongs"},
      {r1 + r2 + r3, 1, 3, "no statistics record"},
      {r1 + r2 + r3 + stats.substr(0, stats.size() - 4), 1, 3, "no statistics record"},
      {r1 + r2 + r3 + stats + "\n", 1, 3, "goes on after the statistics record"},
      {r1 + r2 + r3 + stats, 1, 2, "no statistics record"},
      {r1 + r2 + r3 + stats, 1, 4, "where the record of instance 4 belongs"},
  };
  // The cut statistics record loses its last four characters, "000)", and must count as none at
  // all, since a run stopped while writing can end that way.
  for (const output& c : cases) {
    std::string got = sweep::checkoutput(c.text, c.first, c.last);
    // A whole output must give exactly an empty string; a fault is matched by part of its text, as
    // the message may say more.
    if (*c.fault == 0) EXPECT_EQ(got, "") << c.text;
    else EXPECT_NE(got.find(c.fault), std::string::npos) << got << " for\n" << c.text;
  }
}

}  // namespace
