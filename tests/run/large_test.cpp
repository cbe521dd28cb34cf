// Whole runs above 1000 activities with --max-activities: the file is read, its
// temporal analysis made, the instance searched and its record written, with no stack
// overflow or other fault (the test runs under the sanitizers too).
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// N activities: each (the dummy start too) names the next three by finish-to-start
// 0, and every sixth also the one six ahead by a maximal start-to-start lag of 60,
// which that one lists back by an entry of unknown codes so that the pair is an arc;
// durations 1 to 5.
std::string layered(int n)
{
    std::string text = std::to_string(n) + " 0\n";
    for (int i = 1; i <= n; i++) {
        std::vector<std::string> entries;
        for (int j = i + 1; j <= i + 3 && j <= n; j++)
            entries.push_back(std::to_string(j) + " 1 3 0");
        if (i % 6 == 0 && i > 1 && i + 6 < n)
            entries.push_back(std::to_string(i + 6) + " 2 1 60");
        if (i % 6 == 0 && i - 6 > 1 && i < n)
            entries.push_back(std::to_string(i - 6) + " 0 0 0");
        text += std::to_string(i == 1 || i == n ? 0 : 1 + i % 5) + " " + std::to_string(entries.size());
        for (const std::string& e : entries)
            text += "  " + e;
        text += "\n";
    }
    return text;
}

TEST(LargeRuns, TwoThousandAndTwentyThousandActivities)
{
    struct row {
        int activities;
        const char* answers;
    };
    const row rows[] = {{2000, "1 1 30 10 0.01\n"}, {2000, "1 1 70 10 0.01\n"}, {20000, "1 1 30 10 0.01\n"},
                        {20000, "1 1 70 10 0.01\n"}};
    for (const row& r : rows) {
        std::string dir = scratchdir();
        writefile(dir + "/D1.gpr", layered(r.activities));
        runresult run = runmaxnpv(dir, r.answers, {"--max-activities", "20000"}, 600);
        std::string shown = std::to_string(r.activities) + " " + r.answers;
        ASSERT_EQ(run.status, 0) << shown << run.errors;
        EXPECT_EQ(run.errors, "") << shown;
        // Read through, analysed and searched: a solved record.
        bool solved = run.output.rfind("\n    1    ", 0) == 0 && run.output.find("invalid") == std::string::npos &&
                      run.output.find("no feasible") == std::string::npos &&
                      run.output.find("too many") == std::string::npos;
        EXPECT_TRUE(solved) << shown << run.output;
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
