// The result lines of solved instances and the closing time statistics.
#include "run/run.h"
#include "store/store.h"
#include "support/console.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Drives the result reporting through its globals and compares console, record and statistics
// character for character. Each solved call sets the instance's number, passes, value and time and
// has printresult report them, which also adds to sumtime, sumsq and nrsolved; summary then has
// printsummary derive mean and deviation from those sums, so solved calls come first. The fixture
// works in a scratch directory because output.txt is named without a path.
class report : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratchdir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Old text and nonzero sums are in place before initoutput runs; from a clean state, a
        // reset that did nothing would pass too.
        writefile(dir + "/output.txt", "left by an earlier run");
        sumtime = 1.5f;
        sumsq = 2.0;
        nrsolved = 4;
        initoutput();
    }

    void TearDown() override { std::filesystem::remove_all(dir); }

    // One solved instance, as solve reports it.
    std::string solved(int number, int passes, double value, float seconds)
    {
        probnr = number;
        iter = passes;
        npv = value;
        elapsed = seconds;
        // A fresh temporary stream per instance, so that record holds this one's text alone. It is
        // read back before fclose, which deletes it.
        outfile = std::tmpfile();
        consolecapture capture;
        printresult(1);
        std::string console = capture.text();
        record = consolecapture::readall(outfile);
        std::fclose(outfile);
        outfile = nullptr;
        return console;
    }

    std::string summary()
    {
        consolecapture capture;
        printsummary();
        return capture.text();
    }

    std::string dir;
    std::string record;
};

TEST_F(report, InitoutputEmptiesTheFileAndTheStatistics)
{
    EXPECT_STREQ(outname, "output.txt");
    EXPECT_TRUE(std::filesystem::exists(dir + "/output.txt"));
    EXPECT_EQ(readfile(dir + "/output.txt"), "");
    EXPECT_EQ(sumtime, 0.0f);
    EXPECT_EQ(sumsq, 0.0);
    EXPECT_EQ(nrsolved, 0);
}

TEST_F(report, ResultRowAndRecord)
{
    struct row {
        int number, passes;
        double value;
        float seconds;
        const char* console;
        const char* record;
    };
    // The value field is 8 wide: 1234.57 gets one blank of padding, 123456.79 needs 9 places and
    // pushes the time right. 12345.678f is stored as about 12345.67773, hence 12345.678 with three
    // decimals and 12345.6777 with four.
    const row rows[] = {
        {12, 3, 1234.5678, 0.031f, "   optimal   1234.57      0.031", "\n   12     3  1234.57      0.0310"},
        {5, 1, -1234.5, 0.5f, "   optimal  -1234.50      0.500", "\n    5     1 -1234.50      0.5000"},
        // Values wider than their fields widen them instead of being cut.
        {7, 12, 123456.789, 2.25f, "   optimal  123456.79      2.250", "\n    7    12 123456.79      2.2500"},
        {-8, 123456, -10000.0, 12345.678f, "   optimal  -10000.00  12345.678",
         "\n   -8 123456 -10000.00  12345.6777"},
        {0, 1, 0.004, 0.0f, "   optimal      0.00      0.000", "\n    0     1     0.00      0.0000"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(solved(r.number, r.passes, r.value, r.seconds), r.console);
        EXPECT_EQ(record, r.record);
    }
}

TEST_F(report, ResultsAddUpInSingleAndDoublePrecision)
{
    solved(1, 1, 0.0, 0.1f);
    solved(2, 1, 0.0, 0.2f);
    EXPECT_EQ(nrsolved, 2);
    EXPECT_EQ(sumtime, 0.1f + 0.2f);
    // The time is widened to double before it is squared; a single-precision product would differ
    // in the low digits and fail this exact comparison.
    EXPECT_EQ(sumsq, (double)0.1f * (double)0.1f + (double)0.2f * (double)0.2f);
}

// The numbers come already padded to the field width of 8, as in "   0.020".
static std::string statistics(const char* average, const char* deviation)
{
    return std::string("\n\n Average computation time (seconds)    : ") + average + "  (standard deviation : " + deviation +
           ")";
}

TEST_F(report, StatisticsOfTheSolvedInstances)
{
    struct row {
        const char* shows;
        std::vector<float> times;
        const char* average;
        const char* deviation;
    };
    // For 0.010 and 0.030 the deviation is the root of (2 * 0.001 - 0.04 * 0.04) / (2 * 1) =
    // 0.0002, so 0.014; dividing by n * n would give 0.010. With one instance n - 1 is 0, and the
    // 0.000 has to come without that division.
    const row rows[] = {
        {"two instances: the sample deviation", {0.010f, 0.030f}, "   0.020", "   0.014"},
        {"none solved: nothing to average", {}, "   0.000", "   0.000"},
        {"one solved: no spread to measure", {0.25f}, "   0.250", "   0.000"},
        {"wide values widen the fields", {1000.0f, 30000.0f}, "15500.000", "20506.097"},
    };
    for (const row& r : rows) {
        initoutput();
        for (float t : r.times)
            solved(1, 1, 0.0, t);
        std::string expected = statistics(r.average, r.deviation);
        EXPECT_EQ(summary(), expected) << r.shows;
        EXPECT_EQ(readfile(dir + "/output.txt"), expected) << r.shows;
        EXPECT_EQ(outfile, nullptr);
    }
}

TEST_F(report, EqualTimesGiveNoSpreadDespiteRounding)
{
    // Three times 0.1 seconds: the single-precision sum squared exceeds three
    // times the double-precision sum of squares.
    for (int k = 0; k < 3; k++)
        solved(k, 1, 0.0, 0.1f);
    // Makes sure the rounding case really occurs here; the root of this negative difference would
    // be NaN.
    ASSERT_LT(3 * sumsq - (double)sumtime * (double)sumtime, 0.0);
    EXPECT_EQ(summary(), statistics("   0.100", "   0.000"));
    EXPECT_EQ(stdev, 0.0);
}

TEST_F(report, ManySolvedInstancesKeepTheDenominatorPositive)
{
    // 50000 instances, half of them 0 and half 0.02 seconds: n(n-1) is
    // beyond the range of an int.
    nrsolved = 50000;
    sumtime = 500.0f;
    sumsq = 25000 * 0.02 * 0.02;
    // The variance is (50000 * 10 - 500 * 500) / (50000 * 49999) = 250000 / 2499950000, while an
    // int ends at 2147483647; a wrapped product would be negative.
    EXPECT_EQ(summary(), statistics("   0.010", "   0.010"));
    EXPECT_NEAR(stdev, 0.0100001, 1e-7);
}

TEST_F(report, SummaryAppendsToTheRecordsOfTheRun)
{
    // Written after initoutput has emptied the file, so the text survives only if the summary
    // opens it for appending.
    writefile(dir + "/output.txt", "\n    1    problem not found");
    summary();
    EXPECT_EQ(readfile(dir + "/output.txt"), "\n    1    problem not found" + statistics("   0.000", "   0.000"));
}
