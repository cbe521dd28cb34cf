// A file of more lines than an int counts (CTest label "slow", run with
// MAXNPV_SLOW=1; it writes 2.2 GB): the line in a reason must not wrap.
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

TEST(LongFile, LineNumbersPastTwoToTheThirtyOne)
{
    if (!std::getenv("MAXNPV_SLOW"))
        GTEST_SKIP() << "the 2.2 GB file is written with MAXNPV_SLOW=1";
    std::string dir = scratchdir();
    const long long newlines = 2200000000LL;
    {
        std::FILE* f = std::fopen((dir + "/D1.gpr").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("3 0\n", f);
        std::string block(1 << 24, '\n');
        long long left = newlines - 1;  // the header's own line end counts too
        while (left > 0) {
            size_t n = left < (long long)block.size() ? (size_t)left : block.size();
            ASSERT_EQ(std::fwrite(block.data(), 1, n, f), n);
            left -= (long long)n;
        }
        std::fputs("x\n", f);
        ASSERT_EQ(std::fclose(f), 0);
    }
    runresult run = runmaxnpv(dir, "1\n1\n30\n10\n0.01\n", 600);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(run.output.substr(0, run.output.find("\n\n")),
              "\n    1    invalid instance: line " + std::to_string(newlines + 1) +
                  ": the duration of activity 1 is not an integer");
}
