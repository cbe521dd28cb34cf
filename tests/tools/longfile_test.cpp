// The verifier's reader on a file of more line ends than an int counts (CTest label
// "slow", run with MAXNPV_SLOW=1; it writes 2.2 GB).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratch.h"
#include "verify/verify.h"

// A file of whitespace may hold more line ends than an int counts: the line of a bad field
// is still named right. 2.2 GB of line ends, so it runs with MAXNPV_SLOW=1 only.
TEST(Reader, LineNumbersBeyondTheRangeOfAnInt) {
  if (!std::getenv("MAXNPV_SLOW")) GTEST_SKIP() << "2.2 GB of line ends: runs with MAXNPV_SLOW=1";
  scratch::dir d;
  const long long ends = 2200000000LL;
  {
    std::FILE* f = std::fopen((d / "D1.gpr").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("3 0", f);
    std::string block(1 << 20, '\n');
    for (long long left = ends; left > 0; left -= (long long)block.size())
      ASSERT_EQ(std::fwrite(block.data(), 1, std::size_t(std::min<long long>(left, block.size())), f),
                std::size_t(std::min<long long>(left, block.size())));
    std::fputs("x", f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  verify::problem p;
  EXPECT_EQ(verify::readgpr((d / "D1.gpr").string(), p), "activity 1 (line 2200000001): 'x' is not an integer");
}

