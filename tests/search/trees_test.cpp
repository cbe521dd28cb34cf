// The starting trees on the four-activity example: 0 -> 1, 0 -> 2 (lag 0),
// 1 -> 3 (lag 2), 2 -> 3 (lag 3), durations 0, 2, 3, 0, deadline 5.
#include "search/network.h"
#include "search/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

static void loadexample()
{
    loadnetwork({0, 2, 3, 0}, {0, 30, -20, 0}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 2}, {2, 3, 3}}, 5, 0.01);
    initsearch();
}

static void expectdeadlinearc()
{
    EXPECT_EQ(nrsuc[3], 1);
    EXPECT_EQ(sucarc[sucat[3]].other, 0);
    EXPECT_EQ(sucarc[sucat[3]].lag, -5);
    EXPECT_EQ(nrpred[0], 1);
    EXPECT_EQ(predarc[predat[0]].other, 3);
    EXPECT_EQ(predarc[predat[0]].lag, -5);
}

TEST(EarlyTree, EarliestStartsTreeAndDeadlineArc)
{
    loadexample();
    earlytree();
    EXPECT_THAT(std::vector<tick>(st, st + 4), ElementsAre(0, 0, 0, 3));
    EXPECT_THAT(members(tree[0], 4), ElementsAre(1, 2));
    EXPECT_THAT(members(tree[1], 4), ElementsAre());
    EXPECT_THAT(members(tree[2], 4), ElementsAre(3));
    EXPECT_THAT(members(tree[3], 4), ElementsAre());
    expectdeadlinearc();
}

TEST(LateTree, LatestStartsTreeAndDeadlineArc)
{
    loadexample();
    latetree();
    EXPECT_THAT(std::vector<tick>(st, st + 4), ElementsAre(2, 3, 2, 5));
    EXPECT_THAT(members(tree[3], 4), ElementsAre(1, 2));
    EXPECT_THAT(members(tree[2], 4), ElementsAre(0));
    EXPECT_THAT(members(tree[1], 4), ElementsAre());
    EXPECT_THAT(members(tree[0], 4), ElementsAre());
    expectdeadlinearc();
}

// Activity 3 has tight arcs from 1 and 2; both are in the tree when the sweep
// reaches them, and the lower-numbered tail hands the tree on first.
TEST(EarlyTree, JoinsThroughLowestNumberedTightTail)
{
    loadnetwork({0, 1, 1, 2, 0}, {0, 1, 1, 1, 0},
                {{0, 1, 0}, {0, 2, 0}, {1, 3, 1}, {2, 3, 1}, {3, 4, 2}}, 10, 0.01);
    initsearch();
    earlytree();
    EXPECT_TRUE(hasbit(tree[1], 3));
    EXPECT_FALSE(hasbit(tree[2], 3));
}

// A listed pair that carries only the no-relation lag is never tight.
TEST(EarlyTree, NoRelationArcNeverRaisesNorJoins)
{
    loadnetwork({0, 1, 1, 0}, {0, 1, 1, 0},
                {{0, 1, 0}, {0, 2, 0}, {1, 2, -999999}, {1, 3, 1}, {2, 3, 1}}, 10, 0.01);
    initsearch();
    earlytree();
    EXPECT_EQ(st[2], 0);
    EXPECT_TRUE(hasbit(tree[0], 2));
    EXPECT_FALSE(hasbit(tree[1], 2));
}

// Several tight predecessors of the dummy end: the root arc goes to the last
// of the list, the sweep adds the others.
TEST(LateTree, RootArcGoesToLastTightPredecessor)
{
    loadnetwork({0, 2, 2, 2, 0}, {0, -1, -1, -1, 0},
                {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 4, 2}, {2, 4, 2}, {3, 4, 2}}, 6, 0.01);
    initsearch();
    latetree();
    EXPECT_THAT(std::vector<tick>(st, st + 5), ElementsAre(4, 4, 4, 4, 6));
    EXPECT_THAT(members(tree[4], 5), ElementsAre(1, 2, 3));
    // Activity 0 joins through the highest-numbered joined successor, 3.
    EXPECT_TRUE(hasbit(tree[3], 0));
    EXPECT_FALSE(hasbit(tree[1], 0));
    EXPECT_FALSE(hasbit(tree[2], 0));
}

// Lags raised into the dummy end after the deadline was taken leave the dummy
// start a negative latest start.
TEST(LateTree, DeadlineBelowLongestPathGivesNegativeStart)
{
    loadnetwork({0, 4, 0}, {0, -1, 0}, {{0, 1, 0}, {1, 2, 4}}, 2, 0.01);
    initsearch();
    latetree();
    EXPECT_THAT(std::vector<tick>(st, st + 3), ElementsAre(-2, -2, 2));
}

TEST(SearchDriver, WordsInUse)
{
    struct {
        int n, words;
    } cases[] = {{1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {993, 32}, {1000, 32}};
    for (auto c : cases) {
        nract = c.n;
        initsearch();
        EXPECT_EQ(nrbin, c.words) << "N = " << c.n;
    }
}
