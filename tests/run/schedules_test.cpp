// The files of --schedules through real runs, read by the tests' own model
// (tests/run/records.h): every solved instance's schedule meets every arc and
// the deadline, its tree of tight arcs spans from the root, instances.csv
// agrees with output.txt and with the schedule, nothing is written for an
// instance that is not solved, and a run killed mid-batch keeps every
// instance it finished.
#include "run/records.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the real program on scratch directories of instance files and recomputes from those files
// what its CSV output claims. checkrun is the core: it groups schedules.csv by instance, matches
// the groups with the solved records of output.txt, and then tests each instances.csv row against
// the instance model, the schedule and the cash flows. It also adds to a coverage count, which the
// first test inspects at the end to show that both directions and the four arc kinds occurred. The
// other two tests look at batches with unsolved instances and at a run killed halfway.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A solved record of output.txt: passes, and the value as printed.
struct record {
    // The value stays text because it is compared with a printed number, digit for digit.
    long long passes;
    std::string value;
};
// Keyed by instance number, so iteration is in ascending order, which checkrun takes as the batch
// order.
std::map<int, record> solvedrecords(const std::string& output)
{
    std::map<int, record> solved;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, passes, value, seconds, more;
        long long k = 0, p = 0;
        // A solved record has exactly four fields. "2 problem not found" has four as well, but its
        // second is no integer; longer messages and the closing statistics fail on the count or on
        // the numbers.
        if (fields >> number >> passes >> value >> seconds && !(fields >> more) && integerfield(number, &k) &&
            integerfield(passes, &p) && contains(value, "."))
            solved[(int)k] = {p, value};
    }
    return solved;
}

// The instances of one batch directory, D<k>.gpr read by the model.
std::map<int, gprmodel> models(const std::string& dir, int first, int last)
{
    // An instance whose text is empty or refused by the model gets no entry; checkrun fails if the
    // run nevertheless solved it.
    std::map<int, gprmodel> read;
    for (int k = first; k <= last; k++) {
        std::string text = readfile(dir + "/D" + std::to_string(k) + ".gpr");
        gprmodel model;
        if (!text.empty() && model.read(text))
            read[k] = model;
    }
    return read;
}

// The answers to the program's prompts, in the order text() writes them; extra is what checkrun
// adds to the earliest end to get the deadline.
struct answers {
    int first, last, pct, extra;
    double rate;
    std::string text() const
    {
        char line[96];
        // 17 significant digits carry a double through text unchanged, so the program discounts at
        // the very rate that presentvalue is given.
        std::snprintf(line, sizeof line, "%d %d %d %d %.17g\n", first, last, pct, extra, rate);
        return line;
    }
};

// What the whole runs covered, so that a test can say it saw every case.
struct coverage {
    // Counts tree arcs by the text of the arc column; a kind not yet seen reads as 0.
    std::map<std::string, int> arcs;  // root, in, out, deadline
    int forward = 0, backward = 0, instances = 0;
};

// Checks the two files of a run with --schedules against output.txt, the
// instance files and info.out's cash flows.
void checkrun(const std::string& dir, const answers& a, const runresult& run, coverage& seen)
{
    // The ASSERT macros return from this function only, so after a fatal failure the calling test
    // goes on with its next setting.
    std::string context = dir + ": " + a.text();
    csvfile schedules = readcsv(readfile(dir + "/schedules.csv"));
    csvfile instances = readcsv(readfile(dir + "/instances.csv"));
    ASSERT_TRUE(schedules.wellformed && instances.wellformed) << context;
    ASSERT_EQ(schedules.names, (std::vector<std::string>{"instance", "activity", "start", "parent", "arc"}));
    for (const char* name :
         {"instance", "direction", "root", "deadline", "value", "passes", "cpu_ns", "repeats", "cpu_ns_median"})
        ASSERT_GE(instances.column(name), 0) << name;

    std::map<int, record> solved = solvedrecords(run.output);
    std::map<int, gprmodel> read = models(dir, a.first, a.last);
    std::map<int, std::vector<long long>> flows = cashflows(run.info);
    // Up to 50 the search runs forward from activity 1, above that backward from activity n;
    // settings 50 and 51 lie on either side of the border.
    bool forward = a.pct <= 50;

    // Rows by instance, in file order; instances in batch order.
    std::map<int, std::vector<schedulerow>> rows;
    std::vector<int> order;
    for (size_t r = 0; r < schedules.rows.size(); r++) {
        // The root's row has an empty parent cell and keeps this -1.
        long long k = 0, activity = 0, start = 0, parent = -1;
        ASSERT_TRUE(integerfield(schedules.field(r, "instance"), &k)) << context;
        ASSERT_TRUE(integerfield(schedules.field(r, "activity"), &activity)) << context;
        ASSERT_TRUE(integerfield(schedules.field(r, "start"), &start)) << context << " row " << r;
        const std::string& p = schedules.field(r, "parent");
        if (!p.empty()) {
            ASSERT_TRUE(integerfield(p, &parent)) << context;
        }
        if (rows.find((int)k) == rows.end())
            order.push_back((int)k);
        std::vector<schedulerow>& list = rows[(int)k];
        // Numbers must run 1, 2, 3 within an instance, since the position in the list is what
        // identifies the activity from here on.
        ASSERT_EQ(activity, (long long)list.size() + 1) << context << " instance " << k << ": activities in order";
        // Parents are numbered from 1 in the file and from 0 in the model, so "3" becomes 2 and
        // the root stays at -1.
        list.push_back({start, p.empty() ? -1 : (int)parent - 1, schedules.field(r, "arc")});
    }
    std::vector<int> solvedorder;
    for (const auto& [k, rec] : solved)
        solvedorder.push_back(k);
    // Also catches a schedule written for an instance that output.txt reports as unsolved.
    EXPECT_EQ(order, solvedorder) << context << ": schedules of exactly the solved instances, in order";
    // Fatal, because the loop below indexes solvedorder by the row number.
    ASSERT_EQ(instances.rows.size(), solved.size()) << context;

    for (size_t r = 0; r < instances.rows.size(); r++) {
        long long k = 0, root = 0, deadline = 0, passes = 0, ns = 0, repeats = 0, median = 0;
        ASSERT_TRUE(integerfield(instances.field(r, "instance"), &k));
        ASSERT_EQ(k, solvedorder[r]) << context;
        std::string where = context + " instance " + std::to_string(k);
        // Checked before the lookups, as operator[] would quietly create an empty model or an
        // empty list of flows.
        ASSERT_TRUE(read.count((int)k) && flows.count((int)k)) << where;
        const gprmodel& model = read[(int)k];
        EXPECT_EQ(instances.field(r, "direction"), forward ? "forward" : "backward") << where;
        ASSERT_TRUE(integerfield(instances.field(r, "root"), &root));
        EXPECT_EQ(root, forward ? 1 : model.n) << where;
        ASSERT_TRUE(integerfield(instances.field(r, "deadline"), &deadline));
        // endstart comes from the model's own reading of the instance, not from the program.
        EXPECT_EQ(deadline, model.endstart + a.extra) << where;
        ASSERT_TRUE(integerfield(instances.field(r, "passes"), &passes));
        EXPECT_EQ(passes, solved[(int)k].passes) << where;
        ASSERT_TRUE(integerfield(instances.field(r, "cpu_ns"), &ns));
        ASSERT_TRUE(integerfield(instances.field(r, "repeats"), &repeats));
        ASSERT_TRUE(integerfield(instances.field(r, "cpu_ns_median"), &median));
        EXPECT_GT(ns, 0) << where;
        // Without --repeat there is one search, so the median has to be that search's time itself.
        EXPECT_EQ(repeats, 1) << where;
        EXPECT_EQ(median, ns) << where;

        const std::vector<schedulerow>& schedule = rows[(int)k];
        std::vector<std::string> faults = schedulefaults(model, schedule, forward, deadline);
        // The message is evaluated only when the check fails, so front() is not reached on an
        // empty list.
        EXPECT_TRUE(faults.empty()) << where << ": " << faults.size() << " faults, first: " << faults.front();
        // A faulty schedule is already reported; its value would add nothing, and it must not
        // count towards the coverage.
        if (!faults.empty())
            continue;

        // The value at full precision, from the schedule and the cash flows
        // drawn, and as output.txt prints it.
        const std::string& text = instances.field(r, "value");
        double value = std::stod(text);
        double expected = presentvalue(model, schedule, flows[(int)k], a.rate);
        // The tolerance is relative with a floor: 5e-6 at a value of 5000, but 1e-9 for values
        // between -1 and 1, where a purely relative one would shrink to nothing.
        EXPECT_NEAR(value, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << where;
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.2f", value);
        EXPECT_EQ(printed, solved[(int)k].value) << where;
        char again[64];
        // Printing the parsed value again must give the same characters. A file with fewer digits,
        // say 1234.57, would come back as a longer number and fail.
        std::snprintf(again, sizeof again, "%.17g", value);
        EXPECT_EQ(text, again) << where << ": the value keeps every digit";

        seen.instances++;
        (forward ? seen.forward : seen.backward)++;
        for (const schedulerow& row : schedule)
            seen.arcs[row.arc]++;
    }
}

// Copies the examples as D1..D12 and the degenerate mode's fixture as D13.
std::string examplebatch()
{
    // The caller removes the directory. The thirteen instances match the range 1 to 13 in the
    // settings.
    std::string dir = scratchdir();
    for (int k = 1; k <= 12; k++)
        fs::copy_file(sourcedir() + "/examples/D" + std::to_string(k) + ".gpr",
                      dir + "/D" + std::to_string(k) + ".gpr");
    fs::copy_file(sourcedir() + "/tests/search/degenerate/D2.gpr", dir + "/D13.gpr");
    return dir;
}

}  // namespace

TEST(Schedules, EveryScheduleMeetsEveryArcOnATreeOfTightArcsThatSpans)
{
    // Extra time of 0 leaves the end no slack beyond its earliest start, 200 leaves plenty; a rate
    // of 0 is the case without discounting.
    const answers settings[] = {
        {1, 13, 30, 10, 0.01}, {1, 13, 70, 10, 0.01}, {1, 13, 50, 0, 0.0},   {1, 13, 51, 0, 0.01},
        {1, 13, 100, 200, 0.05}, {1, 13, 0, 200, 0.5}, {1, 13, 80, 3, 1.0},
    };
    coverage seen;
    std::string dir = examplebatch();
    for (const answers& a : settings) {
        runresult run = runmaxnpv(dir, a.text(), {"--schedules"});
        ASSERT_EQ(run.status, 0) << a.text() << run.errors;
        // Guards the fixture: if D13 no longer led into this mode, the batch would still pass
        // without having covered it.
        if (a.pct == 51) {
            EXPECT_TRUE(contains(run.errors, "maxnpv: D13: degenerate mode")) << "the mode was not entered";
        }
        checkrun(dir, a, run, seen);
    }
    fs::remove_all(dir);

#ifdef MAXNPV_GEN
    // Generated networks of every relation kind and size, maximal lags
    // written both ways, up to 1000 activities.
    struct family {
        const char* options;
        int count;
    };
    // The seeds are fixed, so a failure can be repeated. The generator adds the two dummies to
    // --acts, which makes 998 the 1000 activities.
    const family families[] = {
        {"--acts 1..60 --max-share 0.5 --max-as-min 0.5 --seed 161", 30},
        {"--acts 100..300 --max-share 0.3 --seed 162", 4},
        {"--acts 990..998 --max-share 0.2 --seed 163", 2},
    };
    for (const family& f : families) {
        std::string set = scratchdir();
        // The single quotes keep paths with blanks in one piece for the shell.
        std::string command = "'" MAXNPV_GEN "' --first 1 --last " + std::to_string(f.count) + " " + f.options +
                              " '" + set + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (const answers& a : {answers{1, f.count, 20, 10, 0.01}, answers{1, f.count, 90, 50, 0.1}}) {
            runresult run = runmaxnpv(set, a.text(), {"--schedules"}, 300);
            ASSERT_EQ(run.status, 0) << f.options << run.errors;
            checkrun(set, a, run, seen);
        }
        fs::remove_all(set);
    }
#endif
    EXPECT_GT(seen.forward, 0);
    EXPECT_GT(seen.backward, 0);
    for (const char* kind : {"root", "in", "out", "deadline"})
        EXPECT_GT(seen.arcs[kind], 0) << "no tree arc of kind " << kind << " was seen";
    // One root row per checked instance: a second root would mean a tree in two pieces, a missing
    // one a cycle of parents.
    EXPECT_EQ(seen.arcs["root"], seen.instances);
}

TEST(Schedules, NothingIsWrittenForAnInstanceThatIsNotSolved)
{
    std::string dir = scratchdir();
    fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
    // 2 missing; 3 refused by the reader; 4 a cycle of positive length;
    // 5 infeasible under the deadline; 6 stopped by the time limit below.
    writefile(dir + "/D3.gpr", "3 0\n0 1 4 1 1 0\n");
    // Activity 2 leads to 3 with lag 1 and 3 leads back to 2 with lag 0, so going round adds at
    // least 1 and activity 2 would have to start after itself.
    writefile(dir + "/D4.gpr", "4 0\n0 1 2 1 3 0\n1 2 3 1 1 1 4 1 3 0\n1 2 2 1 1 0 4 1 3 0\n0 0\n");
    writefile(dir + "/D5.gpr", "3 0\n0 1 2 1 3 0\n4 1 3 1 1 0\n0 0\n");
    fs::copy_file(sourcedir() + "/examples/D2.gpr", dir + "/D7.gpr");
    // An extra of -2 puts the deadline 2 before the earliest possible end.
    runresult run = runmaxnpv(dir, "1 7 30 -2 0.01\n", {"--schedules"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(contains(run.output, "\n    2    problem not found\n    3    invalid instance: ")) << run.output;
    EXPECT_TRUE(contains(run.output, "\n    4    no feasible schedule: cycle")) << run.output;
    EXPECT_TRUE(contains(run.output, "\n    5    no feasible schedule: deadline")) << run.output;
    // With dlextra -2 the examples are infeasible too: nothing solved at all.
    EXPECT_EQ(solvedrecords(run.output).size(), 0u) << run.output;
    // The header is there even with no row to follow, so a reader finds a valid, empty table.
    EXPECT_EQ(readfile(dir + "/schedules.csv"), "instance,activity,start,parent,arc\n");
    EXPECT_EQ(readfile(dir + "/instances.csv"),
              "instance,direction,root,deadline,value,passes,cpu_ns,repeats,cpu_ns_median\n");

    // Solved around the unsolved ones, each searched twice.
    runresult mixed = runmaxnpv(dir, "1 7 51 0 0.01\n", {"--schedules", "--repeat", "2"});
    ASSERT_EQ(mixed.status, 0) << mixed.errors;
    std::map<int, record> solved = solvedrecords(mixed.output);
    EXPECT_EQ(solved.size(), 2u) << mixed.output;
    EXPECT_TRUE(solved.count(1) && solved.count(7)) << mixed.output;
    // times.csv is included because --repeat writes it; a stray row there would belong to a search
    // without a result.
    for (const char* name : {"schedules.csv", "instances.csv", "times.csv"}) {
        csvfile file = readcsv(readfile(dir + "/" + name));
        ASSERT_TRUE(file.wellformed) << name;
        for (size_t r = 0; r < file.rows.size(); r++) {
            const std::string& k = file.field(r, "instance");
            EXPECT_TRUE(k == "1" || k == "7") << name << " has a row of instance " << k;
        }
    }
    fs::remove_all(dir);

    // The time limit: the degenerate mode's fixture is stopped after its
    // first pass, long before the mode would begin (and print its line).
    std::string limited = scratchdir();
    fs::copy_file(sourcedir() + "/examples/D1.gpr", limited + "/D1.gpr");
    fs::copy_file(sourcedir() + "/tests/search/degenerate/D2.gpr", limited + "/D2.gpr");
    // The answers 2 2 pass over D1. The limit of one nanosecond has run out by the first time it
    // is looked at.
    runresult stopped = runmaxnpv(limited, "2 2 51 0 0.01\n", {"--schedules", "--time-limit", "1e-9"});
    ASSERT_EQ(stopped.status, 0) << stopped.errors;
    EXPECT_TRUE(contains(stopped.output, "\n    2    time limit 1e-09 s")) << stopped.output;
    // rfind with position 0 matches at the very start only, so this line must be the first on the
    // error stream.
    EXPECT_EQ(stopped.errors.rfind("maxnpv: D2: the search reached the time limit at ", 0), 0u) << stopped.errors;
    EXPECT_FALSE(contains(stopped.errors, "degenerate mode")) << stopped.errors;
    EXPECT_EQ(readcsv(readfile(limited + "/schedules.csv")).rows.size(), 0u);
    EXPECT_EQ(readcsv(readfile(limited + "/instances.csv")).rows.size(), 0u);
    fs::remove_all(limited);
}

TEST(Schedules, ARunKilledMidBatchKeepsEveryInstanceItFinished)
{
#ifndef MAXNPV_GEN
    GTEST_SKIP() << "built without the companion tools: no generator for the long instance";
#else
    // Instance 2 is a dense network of 1000 activities whose search takes
    // about a second (far longer under the sanitizers); the run is killed as
    // soon as instance 1 is in instances.csv.
    std::string dir = scratchdir();
    fs::copy_file(sourcedir() + "/examples/D4.gpr", dir + "/D1.gpr");
    // Generated under number 10 and then renamed, which keeps it clear of the D1 already in place.
    std::string command = "'" MAXNPV_GEN "' --first 10 --last 10 --acts 998 --succ 50 --seed 5 '" + dir +
                          "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::rename(dir + "/D10.gpr", dir + "/D2.gpr");
    fs::copy_file(sourcedir() + "/examples/D5.gpr", dir + "/D3.gpr");
    writefile(dir + "/answers.in", "1 3 51 0 0.01\n");

    // Text still buffered at the fork would exist in both processes, and the child's freopen would
    // write it a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        // The child finds its answers and leaves its output in files of the scratch directory;
        // output.txt and the CSV files land there as well.
        if (chdir(dir.c_str()) != 0 || !std::freopen("answers.in", "r", stdin) ||
            !std::freopen("console.out", "w", stdout) || !std::freopen("errors.out", "w", stderr))
            _exit(127);
        execl(MAXNPV_EXE, MAXNPV_EXE, "--schedules", "--repeat", "2", (char*)nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and stream buffers inherited
        // from the test process.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    bool seen = false;
    // Gives up after 60000 rounds of at least a millisecond, so a run that never writes its first
    // row ends the test instead of hanging it.
    for (int round = 0; round < 60000 && !seen; round++) {
        seen = readcsv(readfile(dir + "/instances.csv")).rows.size() >= 1;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int raw = 0;
    // Killed and reaped before the first assertion, so that a failure leaves no process behind.
    // SIGKILL cannot be caught, so the program gets no chance to flush or close its files.
    kill(child, SIGKILL);
    waitpid(child, &raw, 0);
    ASSERT_TRUE(seen) << "instance 1 never reached instances.csv";
    // Had the run ended by itself, complete files would prove nothing about what a kill leaves.
    ASSERT_TRUE(WIFSIGNALED(raw)) << "the run ended before it was killed";

    csvfile instances = readcsv(readfile(dir + "/instances.csv"));
    csvfile schedules = readcsv(readfile(dir + "/schedules.csv"));
    csvfile times = readcsv(readfile(dir + "/times.csv"));
    EXPECT_TRUE(instances.wellformed && schedules.wellformed && times.wellformed);
    ASSERT_EQ(instances.rows.size(), 1u);
    EXPECT_EQ(instances.field(0, "instance"), "1");
    // One row for each of the two searches that --repeat 2 asks for.
    EXPECT_EQ(times.rows.size(), 2u);
    gprmodel model;
    ASSERT_TRUE(model.read(readfile(dir + "/D1.gpr")));
    // A row for each activity: the schedule was on disk in full by the time instances.csv showed
    // its instance.
    ASSERT_EQ(schedules.rows.size(), (size_t)model.n);
    std::vector<schedulerow> rows;
    for (size_t r = 0; r < schedules.rows.size(); r++) {
        EXPECT_EQ(schedules.field(r, "instance"), "1");
        const std::string& p = schedules.field(r, "parent");
        rows.push_back({std::stoll(schedules.field(r, "start")), p.empty() ? -1 : std::stoi(p) - 1,
                        schedules.field(r, "arc")});
    }
    // false stands for backward, as the answers give 51; the deadline is taken from the surviving
    // row.
    std::vector<std::string> faults = schedulefaults(model, rows, false, std::stoll(instances.field(0, "deadline")));
    EXPECT_TRUE(faults.empty()) << faults.front();
    // output.txt has the record of every instance in the other files.
    std::map<int, record> solved = solvedrecords(readfile(dir + "/output.txt"));
    EXPECT_EQ(solved.size(), 1u);
    EXPECT_TRUE(solved.count(1));
    // The same pass count in both files shows that the record and the row describe the same
    // finished search.
    EXPECT_EQ(std::to_string(solved[1].passes), instances.field(0, "passes"));
    fs::remove_all(dir);
#endif
}
