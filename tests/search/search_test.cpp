// The forward and backward passes and the driver on small networks whose
// outcome can be followed by hand.
#include "search/network.h"
#include "search/search.h"

#include <cmath>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// solve() prints its row; give it somewhere to write.
struct solvefixture : ::testing::Test {
    void SetUp() override { outfile = std::tmpfile(); }
    void TearDown() override
    {
        std::fclose(outfile);
        outfile = nullptr;
    }
};

// The four-activity example: 0 -> 1, 0 -> 2 (lag 0), 1 -> 3 (lag 2),
// 2 -> 3 (lag 3), durations 0, 2, 3, 0, deadline 5.
void loadexample(int cf1, int cf2)
{
    loadnetwork({0, 2, 3, 0}, {0, cf1, cf2, 0}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 2}, {2, 3, 3}}, 5, 0.01);
}

std::vector<tick> starts()
{
    return std::vector<tick>(st, st + nract);
}

double onepass(bool forward)
{
    depth = 0;
    for (int w = 0; w < nrbin; w++)
        visited[w] = 0;
    return forward ? fwdsearch(0) : bwdsearch(nract - 1);
}

const double examplevalue = 30 * std::exp(-0.02) - 20 * std::exp(-0.05);

}  // namespace

TEST(ForwardSearch, ExamplePassByPass)
{
    loadexample(30, -20);
    initsearch();
    earlytree();

    EXPECT_EQ(onepass(true), fwdrestart);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 2, 5));
    EXPECT_THAT(members(tree[0], 4), ElementsAre(1));
    EXPECT_THAT(members(tree[3], 4), ElementsAre(0));  // the deadline arc joined the tree
    EXPECT_EQ(minshift, 2);

    EXPECT_NEAR(onepass(true), examplevalue, 1e-9);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 2, 5));
}

TEST(BackwardSearch, ExamplePassByPass)
{
    loadexample(30, -20);
    initsearch();
    latetree();

    EXPECT_EQ(onepass(false), bwdrestart);
    EXPECT_THAT(starts(), ElementsAre(2, 2, 2, 5));
    EXPECT_THAT(members(tree[1], 4), ElementsAre(0));

    EXPECT_EQ(onepass(false), bwdrestart);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 2, 5));
    EXPECT_THAT(members(tree[0], 4), ElementsAre(3));  // the deadline arc joined the tree
    EXPECT_EQ(minshift, 2);

    double compounded = 30 * std::exp(0.03) - 20;
    EXPECT_NEAR(onepass(false), compounded, 1e-9);
}

TEST_F(solvefixture, BothDirectionsReachTheExampleOptimum)
{
    struct {
        int pct, passes;
    } cases[] = {{50, 2}, {51, 3}};
    for (auto c : cases) {
        loadexample(30, -20);
        pctneg = c.pct;
        solve();
        EXPECT_EQ(iter, c.passes) << "pctneg " << c.pct;
        EXPECT_THAT(starts(), ElementsAre(0, 0, 2, 5)) << "pctneg " << c.pct;
        EXPECT_NEAR(npv, examplevalue, 1e-9) << "pctneg " << c.pct;
    }
}

// Nothing gains from moving: one pass, and the starting schedule is final.
TEST_F(solvefixture, FirstPassWithoutCutKeepsStartingSchedule)
{
    loadexample(30, 20);
    pctneg = 0;
    solve();
    EXPECT_EQ(iter, 1);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 0, 3));

    loadexample(-30, -20);
    pctneg = 100;
    solve();
    EXPECT_EQ(iter, 1);
    EXPECT_THAT(starts(), ElementsAre(2, 3, 2, 5));
}

TEST_F(solvefixture, ZeroRateGivesPlainSumOfCashFlows)
{
    for (int pct : {50, 51}) {
        loadexample(30, -20);
        rate = 0;
        pctneg = pct;
        solve();
        EXPECT_EQ(npv, 10.0) << "pctneg " << pct;
    }
}

// A rate for which activity 1 (cash flow -24, finishing at 1) is worth
// exactly -1e-05 at time 0; the next lower rate makes it worth a little less.
static double exactthresholdrate()
{
    double r = -std::log(1e-05 / 24);
    for (int step = 0; step < 200; step++) {
        if (std::exp(-r * 1.0) * -24.0 == -1e-05)
            return r;
        r = std::nextafter(r, std::exp(-r) * 24 > 1e-05 ? 100.0 : 0.0);
    }
    return 0;
}

// Chain 0 -> 1 -> 2 with durations 0, 1, 0; activity 1 finishes at 1 when
// earliest and one unit before the deadline when latest.
static void loadthresholdchain(int cf1, double r)
{
    loadnetwork({0, 1, 0}, {0, cf1, 0}, {{0, 1, 0}, {1, 2, 2}}, 6, r);
}

TEST_F(solvefixture, FirstLoopThresholdIsInclusive)
{
    double r = exactthresholdrate();
    if (r == 0)
        GTEST_SKIP() << "this platform's exp has no rate giving exactly 1e-05";
    double beyond = std::nextafter(r, 0.0);

    // Forward: -1e-05 exactly is merged, anything below is cut.
    struct {
        double rate;
        int passes;
    } forward[] = {{r, 1}, {beyond, 2}};
    for (auto c : forward) {
        loadthresholdchain(-24, c.rate);
        pctneg = 50;
        solve();
        EXPECT_EQ(iter, c.passes) << "rate " << c.rate;
    }

    // Backward, mirrored by a negative rate: +1e-05 exactly is merged.
    struct {
        double rate;
        int passes;
    } backward[] = {{-r, 1}, {-beyond, 2}};
    for (auto c : backward) {
        loadthresholdchain(24, c.rate);
        pctneg = 51;
        solve();
        EXPECT_EQ(iter, c.passes) << "rate " << c.rate;
    }
}

// Activity 1 (-10) hangs from 0 with the dummy end below it; its only other
// leaving arc, to 2 (+10), is tight: the cut swaps the tree arc, moves nothing,
// and still ends the pass.
TEST_F(solvefixture, ZeroSlackCutSwapsTreeArcAndRestarts)
{
    loadnetwork({0, 1, 1, 0}, {0, -10, 10, 0},
                {{0, 1, 0}, {0, 2, 0}, {1, 3, 1}, {1, 2, 0}, {2, 3, 1}}, 4, 0.01);
    initsearch();
    earlytree();
    ASSERT_TRUE(hasbit(tree[0], 1));
    ASSERT_TRUE(hasbit(tree[1], 3));

    EXPECT_EQ(onepass(true), fwdrestart);
    EXPECT_EQ(minshift, 0);
    EXPECT_EQ(bestfrom, 1);
    EXPECT_EQ(bestto, 2);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 0, 1));
    EXPECT_FALSE(hasbit(tree[0], 1));
    EXPECT_TRUE(hasbit(tree[1], 2));

    EXPECT_EQ(onepass(true), 0.0);
}

// T = {1, 2} is cut off 0; every leaving arc has slack 2. The winner is the
// highest-numbered member's last list entry: (2, 5).
TEST(ForwardSearch, LeastSlackTiesGoToHighestMemberAndLastEntry)
{
    loadnetwork({0, 0, 0, 0, 0, 0}, {0, -5, 1, 10, 10, 0},
                {{0, 1, 0}, {0, 3, 2}, {0, 4, 2},
                 {1, 2, 0}, {1, 3, 0}, {1, 4, 0}, {1, 5, 0},
                 {2, 3, 0}, {2, 5, 0},
                 {3, 5, 0}, {4, 5, 0}},
                2, 0.01);
    initsearch();
    earlytree();
    ASSERT_TRUE(hasbit(tree[1], 2));

    EXPECT_EQ(onepass(true), fwdrestart);
    EXPECT_EQ(minshift, 2);
    EXPECT_EQ(bestfrom, 2);
    EXPECT_EQ(bestto, 5);
    EXPECT_THAT(starts(), ElementsAre(0, 2, 2, 2, 2, 2));
}

// The mirror: T = {1, 2} is cut off the dummy end; every entering arc has
// slack 2, and (2, 3) wins as the highest member's last predecessor entry.
TEST(BackwardSearch, LeastSlackTiesGoToHighestMemberAndLastEntry)
{
    loadnetwork({0, 0, 0, 0, 0, 0}, {0, 5, -1, -10, -10, 0},
                {{0, 2, 0}, {3, 2, 0}, {0, 1, 0}, {3, 1, 0}, {4, 1, 0},
                 {0, 3, 0}, {0, 4, 0},
                 {2, 1, 0}, {1, 5, 0}, {3, 5, 2}, {4, 5, 2}},
                2, 0.01);
    initsearch();
    latetree();
    ASSERT_THAT(starts(), ElementsAre(0, 2, 2, 0, 0, 2));
    ASSERT_TRUE(hasbit(tree[5], 1));
    ASSERT_TRUE(hasbit(tree[1], 2));

    EXPECT_EQ(onepass(false), bwdrestart);
    EXPECT_EQ(minshift, 2);
    EXPECT_EQ(bestfrom, 2);
    EXPECT_EQ(bestto, 3);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 0, 0, 0, 2));
}

// A chain of maxact activities: every pass recurses maxact levels deep.
TEST_F(solvefixture, ChainOfMaxactActivitiesInBothDirections)
{
    std::vector<int> durations(maxact, 1), cashflows(maxact, 0);
    std::vector<arc> arcs;
    for (int i = 0; i + 1 < maxact; i++)
        arcs.push_back({i, i + 1, 1});
    for (int pct : {0, 100}) {
        for (int i = 1; i + 1 < maxact; i++)
            cashflows[i] = pct == 0 ? 7 : -7;
        loadnetwork(durations, cashflows, arcs, maxact + 20, 0.01);
        pctneg = pct;
        solve();
        EXPECT_EQ(iter, 1) << "pctneg " << pct;
        EXPECT_EQ(nrbin, 32);
        EXPECT_EQ(st[maxact - 1], pct == 0 ? maxact - 1 : maxact + 20);
    }
}

// Compounding to a far deadline overflows a double: the instance is given up
// instead of being steered by inf and NaN.
TEST_F(solvefixture, ValueBeyondDoubleRangeGivesUp)
{
    loadnetwork({0, 1, 0}, {0, 24, 0}, {{0, 1, 0}, {1, 2, 1}}, 1000, 1.0);
    pctneg = 51;
    int solvedbefore = nrsolved;
    solve();
    EXPECT_EQ(failcode, 2);
    EXPECT_EQ(nrsolved, solvedbefore);
    EXPECT_NE(std::string(failwhy).find("beyond the range of a double"), std::string::npos) << failwhy;
}

// Latest starts count down from 99999: a deadline beyond it is refused for
// the backward search as a limit of the search (invalid, not infeasible), while
// the forward search takes it.
TEST_F(solvefixture, DeadlineBeyondLatestStartMarker)
{
    struct {
        int pct;
        bool solved;
    } cases[] = {{51, false}, {50, true}};
    for (auto c : cases) {
        loadexample(30, -20);
        deadline = 100000;
        pctneg = c.pct;
        probnr = 1;
        int solvedbefore = nrsolved;
        solve();
        EXPECT_EQ(nrsolved - solvedbefore, c.solved ? 1 : 0) << "pctneg " << c.pct;
        if (!c.solved) {
            EXPECT_EQ(std::string(failwhy), "deadline 100000 is beyond 99999, the limit of the latest starts");
            char record[160] = "";
            std::rewind(outfile);
            record[std::fread(record, 1, sizeof record - 1, outfile)] = 0;
            EXPECT_STREQ(record,
                         "\n    1    invalid instance: deadline 100000 is beyond 99999, the limit of the latest starts");
        }
    }
}

// A pass that leaves the schedule breaking arcs, as a faulty pass would: the search
// names the first arc broken in list order (the tail's successor list, the tail from the
// lowest number), not the first that a faster check meets.
namespace {
int breakafter;  // the activity the final pass moves
double passthenbreak(int root)
{
    double r = root == 0 ? fwdsearch(root) : bwdsearch(root);
    if (r != fwdrestart && r != bwdrestart)
        st[breakafter] -= 50;
    return r;
}
}  // namespace

TEST_F(solvefixture, ScheduleThatBreaksAnArcIsNamedByTheFirstInListOrder)
{
    struct {
        int moved;
        const char* why;
    } cases[] = {
        // Activity 3 (index 2) earlier breaks 1 -> 3 (its only arc in) first.
        {2, "the search ended on a schedule that breaks the arc from activity 1 to 3"},
        // Activity 4 (index 3) earlier breaks 2 -> 4 and 3 -> 4; listed first: 2 -> 4.
        {3, "the search ended on a schedule that breaks the arc from activity 2 to 4"},
    };
    for (auto c : cases)
        for (int pct : {30, 70}) {
            // 0 -> 2, 0 -> 1, 1 -> 3 then 1 -> 2 in 1's list, 2 -> 3.
            loadnetwork({0, 2, 3, 0}, {0, 30, -20, 0}, {{0, 2, 0}, {0, 1, 0}, {1, 3, 2}, {1, 2, 0}, {2, 3, 3}}, 5,
                        0.01);
            pctneg = pct;
            breakafter = c.moved;
            setsearchhooks({passthenbreak, passthenbreak, nullptr});
            int solvedbefore = nrsolved;
            solve();
            setsearchhooks({});
            EXPECT_EQ(nrsolved, solvedbefore) << "pctneg " << pct;
            EXPECT_EQ(failcode, 0);
            EXPECT_EQ(std::string(failwhy), c.why) << "pctneg " << pct;
        }
}
