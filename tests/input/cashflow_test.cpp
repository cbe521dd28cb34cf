// The system's own random generator and the cash flows it draws.
#include "input/input.h"
#include "input/plainreader.h"
#include "store/store.h"
#include "support/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RandomSource, FirstTenDrawsAfterSeedingWithZero)
{
    seedrandom(0);
    std::vector<int> draws;
    for (int k = 0; k < 10; k++)
        draws.push_back(drawrandom());
    EXPECT_EQ(draws, (std::vector<int>{38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}));
}

TEST(RandomSource, ReseedingStartsTheSequenceAgain)
{
    seedrandom(0);
    for (int k = 0; k < 37; k++)
        drawrandom();
    seedrandom(0);
    EXPECT_EQ(drawrandom(), 38);
    EXPECT_EQ(drawrandom(), 7719);
}

TEST(RandomSource, StateWrapsModulo32Bits)
{
    // 4294967295 * 214013 + 2531011 wraps to 2316998, then to 1948984945.
    seedrandom(4294967295u);
    EXPECT_EQ(drawrandom(), 2316998 >> 16);
    EXPECT_EQ(drawrandom(), (1948984945 >> 16) & 0x7FFF);
}

struct drawn {
    std::vector<int> cf;
    std::string log;
};

// Cash flows of activities 0..n-1 as readproblem draws them: seed 0, then one
// step per activity in order.
static drawn drawcashflows(int n, int negative)
{
    nract = n;
    pctneg = negative;
    infofile = std::tmpfile();
    seedrandom(0);
    for (int i = 0; i < n; i++)
        cashflow(i);
    drawn result{std::vector<int>(cf, cf + n), consolecapture::readall(infofile)};
    std::fclose(infofile);
    infofile = nullptr;
    return result;
}

TEST(CashFlow, SixActivitiesAtThreeShares)
{
    struct row {
        int pctneg;
        const char* log;
    };
    // Second draws of activities 1..4: 37, 97, 85, 12; magnitudes 239, 356, 366, 451.
    const row rows[] = {
        {50, "(0/0) (1/-239) (2/356) (3/366) (4/-451) (5/0) "},
        {0, "(0/0) (1/239) (2/356) (3/366) (4/451) (5/0) "},
        {100, "(0/0) (1/-239) (2/-356) (3/-366) (4/-451) (5/0) "},
        {-7, "(0/0) (1/239) (2/356) (3/366) (4/451) (5/0) "},
        {250, "(0/0) (1/-239) (2/-356) (3/-366) (4/-451) (5/0) "},
    };
    for (const row& r : rows)
        EXPECT_EQ(drawcashflows(6, r.pctneg).log, r.log) << "pctneg " << r.pctneg;
}

TEST(CashFlow, SignComparisonIsStrict)
{
    // Activity 1's second draw is 37 (modulo 100).
    EXPECT_EQ(drawcashflows(6, 37).cf[1], 239);
    EXPECT_EQ(drawcashflows(6, 38).cf[1], -239);
    // Activity 3's is 85.
    EXPECT_EQ(drawcashflows(6, 85).cf[3], 366);
    EXPECT_EQ(drawcashflows(6, 86).cf[3], -366);
}

TEST(CashFlow, ActivityDependsOnlyOnItsNumber)
{
    // The dummies use up their draws, so N only decides which activity is the
    // dummy end.
    EXPECT_EQ(drawcashflows(3, 50).log, "(0/0) (1/-239) (2/0) ");
    EXPECT_EQ(drawcashflows(8, 50).cf, (std::vector<int>{0, -239, 356, 366, -451, -354, 143, 0}));
    EXPECT_EQ(drawcashflows(7, 50).cf, (std::vector<int>{0, -239, 356, 366, -451, -354, 0}));
}

TEST(CashFlow, SingleActivityIsTheDummyStartAndEnd)
{
    EXPECT_EQ(drawcashflows(1, 50).log, "(0/0) ");
}

TEST(CashFlow, LogIsWhatFprintfWrote)
{
    // Against the plain form on the largest instance, every share, both
    // signs, one to three digits on either side of the slash.
    for (int negative : {0, 37, 50, 100}) {
        drawn fast = drawcashflows(maxact, negative);
        nract = maxact;
        pctneg = negative;
        infofile = std::tmpfile();
        seedrandom(0);
        for (int i = 0; i < maxact; i++)
            plaincashflow(i);
        drawn plain{std::vector<int>(cf, cf + maxact), consolecapture::readall(infofile)};
        std::fclose(infofile);
        infofile = nullptr;
        EXPECT_EQ(fast.cf, plain.cf) << "pctneg " << negative;
        EXPECT_EQ(fast.log, plain.log) << "pctneg " << negative;
    }
}
