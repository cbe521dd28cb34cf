// --time-limit: an instance whose search reaches the limit gets its own
// record, counts nowhere in the statistics, and the batch goes on. The limits
// are tiny and the instances long, so that no assertion rests on a timing.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"
#include "support/console.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

#ifdef MAXNPV_GEN
// The generator's instances of these options in dir; its exit status.
int generate(const std::string& options, const std::string& dir)
{
    std::string command = "'" MAXNPV_GEN "' " + options + " '" + dir + "' > /dev/null 2>&1";
    return std::system(command.c_str());
}
#endif

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const std::string nostatistics =
    "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";

std::string degeneratefixture()
{
    return sourcedir() + "/tests/search/degenerate/D2.gpr";
}

}  // namespace

TEST(TimeLimit, TheLeastLimitStopsEverySearchAfterItsFirstPass)
{
    // The examples and the degenerate mode's fixture, which at these answers
    // enters the mode at pass 405 and prints its line when its search ends.
    std::string dir = scratchdir();
    for (int k = 1; k <= 3; k++)
        fs::copy_file(sourcedir() + "/examples/D" + std::to_string(k) + ".gpr",
                      dir + "/D" + std::to_string(k) + ".gpr");
    fs::copy_file(degeneratefixture(), dir + "/D4.gpr");
    runresult plain = runmaxnpv(dir, "1 5 51 0 0.01\n");
    ASSERT_TRUE(contains(plain.errors, "maxnpv: D4: degenerate mode")) << plain.errors;
    for (const char* limit : {"1e-9", "0.000000001"}) {
        runresult run = runmaxnpv(dir, "1 5 51 0 0.01\n", {"--time-limit", limit});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, "\n    1    time limit 1e-09 s\n    2    time limit 1e-09 s\n    3    time limit 1e-09 s"
                              "\n    4    time limit 1e-09 s\n    5    problem not found" +
                                  nostatistics);
        for (int k = 1; k <= 4; k++)
            EXPECT_TRUE(contains(run.console, "\n       D" + std::to_string(k) + "\t\t\t\t\t time limit 1e-09 s\n"))
                << run.console;
        EXPECT_TRUE(contains(run.console, nostatistics)) << run.console;
        EXPECT_EQ(run.info, plain.info);
        EXPECT_FALSE(contains(run.errors, "degenerate mode")) << "the search of D4 went on into the mode";
        for (int k = 1; k <= 4; k++)
            EXPECT_TRUE(std::regex_search(run.errors, std::regex("(^|\n)maxnpv: D" + std::to_string(k) +
                                                                 ": the search reached the time limit at "
                                                                 "[0-9]+\\.[0-9]{9} s of CPU time, after 1 passes\n")))
                << run.errors;
    }
    fs::remove_all(dir);
}

TEST(TimeLimit, ALongSearchIsStoppedAndTheBatchGoesOn)
{
#ifndef MAXNPV_GEN
    GTEST_SKIP() << "built without the companion tools: no generator for the long instance";
#else
    // A dense network of 1000 activities whose search makes 4873 passes and
    // enters the degenerate mode at the last of them (about 20 ms, a few
    // microseconds a pass); stopped after 2 ms, it never gets there. Around it
    // the two smallest examples, searched in well under a tenth of that even
    // first (cold) on a loaded machine.
    std::string dir = scratchdir();
    ASSERT_EQ(generate("--first 10 --last 10 --acts 998 --succ 50 --seed 5", dir), 0);
    fs::rename(dir + "/D10.gpr", dir + "/D2.gpr");
    fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
    fs::copy_file(sourcedir() + "/examples/D2.gpr", dir + "/D3.gpr");
    runresult run = runmaxnpv(dir, "1 3 51 0 0.01\n", {"--time-limit", "0.002", "--schedules"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(contains(run.output, "\n    2    time limit 0.002 s\n")) << run.output;
    EXPECT_TRUE(contains(run.console, "\n       D2\t\t\t\t\t time limit 0.002 s\n")) << run.console;
    EXPECT_EQ(run.errors.rfind("maxnpv: D2: the search reached the time limit at ", 0), 0u) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;

    // The neighbours as they come out without it.
    fs::rename(dir + "/D2.gpr", dir + "/long.gpr");
    runresult without = runmaxnpv(dir, "1 3 51 0 0.01\n");
    std::string expected = masktimes(without.output);
    const std::string missing = "\n    2    problem not found";
    ASSERT_TRUE(contains(expected, missing)) << expected;
    expected.replace(expected.find(missing), missing.size(), "\n    2    time limit 0.002 s");
    EXPECT_EQ(masktimes(run.output), expected);
    std::string rows = readfile(dir + "/instances.csv");
    EXPECT_TRUE(contains(rows, "\n1,backward,") && contains(rows, "\n3,backward,") && !contains(rows, "\n2,")) << rows;

    // Alone, it leaves nothing to average.
    fs::rename(dir + "/long.gpr", dir + "/D2.gpr");
    runresult alone = runmaxnpv(dir, "2 2 51 0 0.01\n", {"--time-limit", "0.002"});
    ASSERT_EQ(alone.status, 0) << alone.errors;
    EXPECT_EQ(alone.output, "\n    2    time limit 0.002 s" + nostatistics);
    fs::remove_all(dir);
#endif
}

TEST(TimeLimit, TheClockIsReadWhenTheFirstPassEnds)
{
    // In process: with a limit of one nanosecond the first reading, due after
    // the first pass, stops the search there.
    std::string dir = scratchdir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fs::copy_file(degeneratefixture(), dir + "/D2.gpr");
    std::strcpy(prefix, "D");
    probnr = 2;
    pctneg = 51;
    dlextra = 0;
    rate = 0.01;
    infofile = std::tmpfile();
    outfile = std::tmpfile();
    timelimit = 1e-9;
    timelimitns = 1;
    {
        consolecapture capture;
        ASSERT_EQ(readproblem(), 1);
        searchinstance();
        EXPECT_TRUE(contains(capture.text(), "\t\t\t\t\t time limit 1e-09 s")) << capture.text();
    }
    EXPECT_EQ(iter, 1);
    EXPECT_EQ(consolecapture::readall(outfile), "\n    2    time limit 1e-09 s");
    timelimit = 0;
    timelimitns = 0;
    std::fclose(infofile);
    std::fclose(outfile);
    infofile = outfile = nullptr;
    fs::remove_all(dir);
}

TEST(TimeLimit, TheNextReadingComesBeforeTheLimitAtThePaceSoFar)
{
    // 10 passes in at least 50 us: at that pace at most 10 more fit in the
    // 50 us left of a limit of 100 us, and at most 200 in a millisecond.
    struct {
        long long limitns;
        int most;
    } cases[] = {{100000, 10}, {1000000000, 200}};
    for (const auto& c : cases) {
        timelimitns = c.limitns;
        iter = 10;
        tstart = readclock() - 50000;
        ASSERT_EQ(withintimelimit(), 1);
        EXPECT_GE(clockdue - iter, 1) << c.limitns;
        EXPECT_LE(clockdue - iter, c.most) << c.limitns;
    }
    timelimitns = 100000;
    tstart = readclock() - 100000;
    EXPECT_EQ(withintimelimit(), 0) << "the limit used";
    timelimitns = 0;
    clockdue = INT_MAX;
}

TEST(TimeLimit, AStoppedSearchSaysWhenTheClockStoppedIt)
{
#ifndef MAXNPV_GEN
    GTEST_SKIP() << "built without the companion tools: no generator for the long instance";
#else
    // A sparse network of 1000 activities, some 350 passes and a millisecond of
    // search, after an example that takes the cold start. The first reading
    // comes after the first pass, so the stop can come no sooner than a run
    // under the least limit finds; after it the pace keeps the stop within
    // about twice the limit, a bound no load of the machine reaches.
    std::string dir = scratchdir();
    ASSERT_EQ(generate("--first 2 --last 2 --acts 998 --succ 3 --seed 7", dir), 0);
    fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
    auto stoppedat = [&](const char* limit) {
        runresult run = runmaxnpv(dir, "1 2 30 20 0.01\n", {"--time-limit", limit});
        EXPECT_TRUE(contains(run.output, "\n    2    time limit " + std::string(limit) + " s")) << run.output;
        std::smatch m;
        if (!std::regex_search(run.errors, m,
                               std::regex("maxnpv: D2: the search reached the time limit at ([0-9.]+) s of CPU time, "
                                          "after ([0-9]+) passes\n")))
            ADD_FAILURE() << run.errors;
        return m.empty() ? 0.0 : std::stod(m[1]);
    };
    double first = stoppedat("1e-09");
    double stopped = stoppedat("0.0001");
    EXPECT_GE(stopped, 1e-4);
    EXPECT_LE(stopped, 2 * std::max(1e-4, first)) << "the first reading at " << first << " s";
    fs::remove_all(dir);
#endif
}

namespace {

// Search 3 of a repeated instance burns its first pass past the limit.
double slowthirdpass(int root)
{
    if (repetition == 3)
        while (readclock() - tstart < timelimitns) {
        }
    return fwdsearch(root);
}

}  // namespace

TEST(TimeLimit, ALaterSearchStoppedByTheLimitSaysSo)
{
    std::string dir = scratchdir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
    std::strcpy(prefix, "D");
    probnr = 1;
    pctneg = 30;
    dlextra = 10;
    rate = 0.01;
    infofile = std::tmpfile();
    outfile = std::tmpfile();
    timelimit = 0.01;
    timelimitns = 10000000;
    repeats = 4;
    searchhooks hooks;
    hooks.fwdpass = slowthirdpass;
    setsearchhooks(hooks);
    std::FILE* errors = std::tmpfile();
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(fileno(errors), STDERR_FILENO);
    {
        consolecapture capture;
        ASSERT_EQ(readproblem(), 1);
        searchinstance();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    setsearchhooks(searchhooks());
    std::string said = consolecapture::readall(errors);
    EXPECT_EQ(consolecapture::readall(outfile), "\n    1    time limit 0.01 s");
    EXPECT_TRUE(std::regex_match(said, std::regex("maxnpv: D1: search 3 of the instance reached the time limit at "
                                                  "0\\.0[0-9]{8} s of CPU time, after 1 passes \\(the first search "
                                                  "took 0\\.[0-9]{9} s\\)\n")))
        << said;
    repeats = 0;
    timelimit = 0;
    timelimitns = 0;
    std::fclose(errors);
    std::fclose(infofile);
    std::fclose(outfile);
    infofile = outfile = nullptr;
    fs::remove_all(dir);
}
