// --repeat: every search of an instance starts from the instance as read and
// does the same work, and each is compared with the first. In process: what
// solve changes is put back whole, a later search makes no cycle check the
// first did not, and a difference becomes the instance's failure report.
// Whole runs: times.csv and instances.csv hold every search and the median.
#include "input/input.h"
#include "run/records.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"
#include "support/console.h"
#include "support/runexe.h"
#include "temporal/cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string example(int k)
{
    return readfile(sourcedir() + "/examples/D" + std::to_string(k) + ".gpr");
}

// The dummy end's record names itself with codes that set no lag: an arc
// of lag 0 out of the dummy end, so every earliest-start computation makes
// the bounded cycle check.
const std::string selfnamingend = "4 0\n0 2 2 1 3 0 3 1 3 0\n2 1 4 1 3 0\n3 1 4 1 3 0\n0 1 4 0 0 0\n";

// Everything of the instance that the search reads, as read.
struct instancestate {
    int n = 0;
    tick deadlineat = 0;
    std::vector<int> dur, cf, lists;
    std::vector<tick> lags, starts;
    bool operator==(const instancestate&) const = default;
};

instancestate instancenow()
{
    instancestate s;
    s.n = nract;
    s.deadlineat = deadline;
    for (int i = 0; i < nract; i++) {
        s.dur.push_back(dur[i]);
        s.cf.push_back(cf[i]);
        s.starts.push_back(st[i]);
        s.lists.push_back(nrsuc[i]);
        for (int k = 0; k < nrsuc[i]; k++) {
            s.lists.push_back(sucarc[sucat[i] + k].other);
            s.lags.push_back(sucarc[sucat[i] + k].lag);
        }
        s.lists.push_back(nrpred[i]);
        for (int k = 0; k < nrpred[i]; k++) {
            s.lists.push_back(predarc[predat[i] + k].other);
            s.lags.push_back(predarc[predat[i] + k].lag);
        }
    }
    return s;
}

// One instance read in a scratch directory, with the streams the run opens.
class repeated : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchdir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::strcpy(prefix, "D");
        probnr = 1;
        dlextra = 10;
        rate = 0.01;
        infofile = std::tmpfile();
        outfile = std::tmpfile();
    }

    void TearDown() override
    {
        repeats = 0;
        wantschedules = 0;
        timelimit = 0;
        timelimitns = 0;
        setsearchhooks({});
        std::fclose(infofile);
        std::fclose(outfile);
        infofile = outfile = nullptr;
        fs::remove_all(dir);
    }

    // Reads the text as instance 1 at the given percentage.
    bool read(const std::string& text, int percentage)
    {
        writefile(dir + "/D1.gpr", text);
        pctneg = percentage;
        consolecapture quiet;
        return readproblem() == 1;
    }

    // The searches of the instance read, the console row and output.txt's
    // record they leave.
    std::string search(std::string* row = nullptr)
    {
        std::fflush(outfile);
        long at = std::ftell(outfile);
        consolecapture capture;
        searchinstance();
        if (row)
            *row = capture.text();
        std::string all = consolecapture::readall(outfile);
        std::fseek(outfile, 0, SEEK_END);
        return all.substr((size_t)at);
    }

    std::string dir;
};

}  // namespace

TEST_F(repeated, RestoringPutsBackEverythingTheSearchChanged)
{
    struct row {
        const char* name;
        std::string text;
    };
    const row rows[] = {
        {"examples D1", example(1)},
        {"examples D4", example(4)},
        {"examples D12", example(12)},
        {"degenerate mode", readfile(sourcedir() + "/tests/search/degenerate/D2.gpr")},
        {"dummy end naming itself", selfnamingend},
    };
    for (const row& r : rows)
        for (int percentage : {30, 51}) {
            ASSERT_TRUE(read(r.text, percentage)) << r.name;
            dlextra = percentage == 51 ? 0 : 10;
            instancestate asread = instancenow();
            keepinstance();
            {
                consolecapture quiet;
                tstart = readclock();
                solve();
            }
            EXPECT_NE(instancenow(), asread) << r.name << ": the search changed nothing to put back";
            restoreinstance();
            EXPECT_EQ(instancenow(), asread) << r.name << " at pctneg " << percentage;
        }
}

TEST_F(repeated, LaterSearchesMakeTheCycleChecksOfTheFirstAndNoMore)
{
    struct row {
        const char* name;
        std::string text;
        int withoutrestore;  // checks that a second search makes beyond the first's when nothing is put back
    };
    const row rows[] = {
        // No arc enters the dummy start or leaves the dummy end: the first
        // search makes no check; the deadline arc left in place would make one.
        {"examples D1", example(1), 1},
        {"examples D9", example(9), 1},
        // The dummy end's own arc makes every search check, restored or not.
        {"dummy end naming itself", selfnamingend, 0},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(read(r.text, 30)) << r.name;
        long long before = cyclechecks;
        repeats = 1;
        std::string once = search();
        long long first = cyclechecks - before;

        ASSERT_TRUE(read(r.text, 30)) << r.name;
        before = cyclechecks;
        repeats = 5;
        std::string five = search();
        EXPECT_EQ(cyclechecks - before, 5 * first) << r.name;
        EXPECT_EQ(masktimes(five), masktimes(once)) << r.name;
        EXPECT_FALSE(contains(once, "invalid")) << once;

        // The control: two plain searches with nothing put back in between.
        ASSERT_TRUE(read(r.text, 30)) << r.name;
        before = cyclechecks;
        {
            consolecapture quiet;
            solve();
            solve();
        }
        EXPECT_EQ(cyclechecks - before, 2 * first + r.withoutrestore) << r.name;
    }
}

// A pass in place of the search's own that makes one pass more, or breaks
// the schedule, on the second search of the instance only.
static double extrapassforward(int root)
{
    if (repetition == 2 && iter == 1)
        return fwdrestart;
    return fwdsearch(root);
}
static double extrapassbackward(int root)
{
    if (repetition == 2 && iter == 1)
        return bwdrestart;
    return bwdsearch(root);
}
static double brokenforward(int root)
{
    double value = fwdsearch(root);
    if (repetition == 2 && value != fwdrestart)
        st[0] += 1;  // the dummy start leaves its tight arc to activity 2 behind
    return value;
}

// Another tree at the same starts after the second search's last pass: the end n of
// row r is taken in or out.
static void toggleend(int r, int n)
{
    if (tree[r].has(n))
        tree[r].drop(n);
    else
        tree[r].add(n);
}
static double othertreeinfirstrow(int root)
{
    double value = fwdsearch(root);
    if (repetition == 2 && value != fwdrestart)
        toggleend(0, nract - 1);
    return value;
}
static double othertreeinlastrow(int root)
{
    double value = bwdsearch(root);
    if (repetition == 2 && value != bwdrestart)
        toggleend(nract - 1, 0);
    return value;
}

TEST_F(repeated, ASearchUnlikeTheFirstIsTheInstancesFailureReport)
{
    struct row {
        const char* shows;
        searchhooks hooks;
        int percentage;
        const char* record;  // output.txt's record
        const char* errors;  // part of the error stream, or empty
    };
    // Examples D1 at dlextra 10, rate 0.01: 2 passes forward, 4 backward
    // (tests/search/golden).
    const row rows[] = {
        {"one pass more forward", {extrapassforward, nullptr, nullptr}, 50,
         "\n    1    invalid instance: search 2 of the instance made 3 passes, the first 2", ""},
        {"one pass more backward", {nullptr, extrapassbackward, nullptr}, 51,
         "\n    1    invalid instance: search 2 of the instance made 5 passes, the first 4", ""},
        {"a broken schedule", {brokenforward, nullptr, nullptr}, 50,
         "\n    1    invalid instance: the search ended on a schedule that breaks the arc from activity 1 to 2",
         "maxnpv: D1: search 2 of the instance failed where the first succeeded\n"},
        // D1 has 6 activities; the rows of the dummy start and of the dummy end.
        {"another tree, first row", {othertreeinfirstrow, nullptr, nullptr}, 50,
         "\n    1    invalid instance: search 2 of the instance ended on another tree than the first, in the row of "
         "activity 1",
         ""},
        {"another tree, last row", {nullptr, othertreeinlastrow, nullptr}, 51,
         "\n    1    invalid instance: search 2 of the instance ended on another tree than the first, in the row of "
         "activity 6",
         ""},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(read(example(1), r.percentage)) << r.shows;
        setsearchhooks(r.hooks);
        repeats = 3;
        std::string console;
        testing::internal::CaptureStderr();
        std::string record = search(&console);
        std::string errors = testing::internal::GetCapturedStderr();
        setsearchhooks({});
        EXPECT_EQ(record, r.record) << r.shows;
        EXPECT_TRUE(contains(console, "\t\t\t\t\t invalid instance: ")) << console;
        EXPECT_FALSE(contains(console, "optimal")) << console;
        EXPECT_EQ(errors, r.errors) << r.shows;
    }
}

namespace {

// The median as a harness takes it: the middle time, or the mean of the two
// middle ones (to the nanosecond below) of an even number.
long long medianof(std::vector<long long> times)
{
    std::sort(times.begin(), times.end());
    size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace

TEST(Repeat, EverySearchIsRecordedAndOutputTxtShowsTheMedian)
{
    std::string dir = scratchdir();
    for (int k = 1; k <= 12; k++)
        fs::copy_file(sourcedir() + "/examples/D" + std::to_string(k) + ".gpr",
                      dir + "/D" + std::to_string(k) + ".gpr");
    fs::copy_file(sourcedir() + "/tests/search/degenerate/D2.gpr", dir + "/D13.gpr");
    for (const char* answers : {"1 14 30 10 0.01\n", "1 14 51 0 0.01\n"})
        for (int searches : {3, 4}) {
            std::string shown = std::string(answers) + " --repeat " + std::to_string(searches);
            runresult plain = runmaxnpv(dir, answers);
            runresult run = runmaxnpv(dir, answers, {"--repeat", std::to_string(searches)});
            ASSERT_EQ(run.status, 0) << shown << run.errors;
            EXPECT_EQ(masktimes(run.output), masktimes(plain.output)) << shown;
            EXPECT_EQ(run.errors, plain.errors) << shown << ": one degenerate-mode line an instance";
            EXPECT_FALSE(fs::exists(dir + "/schedules.csv"));

            csvfile instances = readcsv(readfile(dir + "/instances.csv"));
            csvfile times = readcsv(readfile(dir + "/times.csv"));
            ASSERT_TRUE(instances.wellformed && times.wellformed) << shown;
            ASSERT_EQ(times.names, (std::vector<std::string>{"instance", "repeat", "cpu_ns"}));
            ASSERT_EQ(instances.rows.size(), 13u) << shown;
            ASSERT_EQ(times.rows.size(), 13u * searches) << shown;
            for (size_t r = 0; r < instances.rows.size(); r++) {
                std::string k = instances.field(r, "instance");
                EXPECT_EQ(k, std::to_string(r + 1));
                std::vector<long long> each;
                for (int s = 0; s < searches; s++) {
                    size_t t = r * searches + s;
                    long long ns = 0;
                    EXPECT_EQ(times.field(t, "instance"), k);
                    EXPECT_EQ(times.field(t, "repeat"), std::to_string(s + 1));
                    ASSERT_TRUE(integerfield(times.field(t, "cpu_ns"), &ns));
                    EXPECT_GT(ns, 0);
                    each.push_back(ns);
                }
                EXPECT_EQ(instances.field(r, "repeats"), std::to_string(searches));
                EXPECT_EQ(instances.field(r, "cpu_ns"), std::to_string(each[0])) << "the first search's time";
                long long median = medianof(each);
                EXPECT_EQ(instances.field(r, "cpu_ns_median"), std::to_string(median));

                // output.txt's time field, four decimals of a second, is the median's.
                char head[24];
                std::snprintf(head, sizeof head, "\n%5s ", k.c_str());
                size_t at = run.output.find(head);
                ASSERT_NE(at, std::string::npos) << k;
                std::string line = run.output.substr(at + 1, run.output.find('\n', at + 1) - at - 1);
                double printed = std::stod(line.substr(line.rfind(' ') + 1));
                EXPECT_NEAR(printed, median / 1e9, 0.00005 + 1e-7) << line;
            }
        }
    fs::remove_all(dir);
}
