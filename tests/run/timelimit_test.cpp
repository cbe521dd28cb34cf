// --time-limit: an instance whose search reaches the limit gets its own
// record, counts nowhere in the statistics, and the batch goes on. The limits
// are tiny and the instances long, so that no assertion rests on a timing.
#include "input/input.h"
#include "run/run.h"
#include "store/store.h"
#include "support/console.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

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
        EXPECT_EQ(run.errors, "") << "the search of D4 went on into the degenerate mode";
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
    std::string command = "'" MAXNPV_GEN "' --first 10 --last 10 --acts 998 --succ 50 --seed 5 '" + dir +
                          "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::rename(dir + "/D10.gpr", dir + "/D2.gpr");
    fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
    fs::copy_file(sourcedir() + "/examples/D2.gpr", dir + "/D3.gpr");
    runresult run = runmaxnpv(dir, "1 3 51 0 0.01\n", {"--time-limit", "0.002", "--schedules"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(contains(run.output, "\n    2    time limit 0.002 s\n")) << run.output;
    EXPECT_TRUE(contains(run.console, "\n       D2\t\t\t\t\t time limit 0.002 s\n")) << run.console;
    EXPECT_EQ(run.errors, "");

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
