// Earliest starts, the deadline and the raised lags of the dummies.
#include "input/input.h"
#include "store/store.h"
#include "support/console.h"
#include "support/denselists.h"
#include "support/instance.h"
#include "support/runexe.h"
#include "support/scratchreader.h"
#include "temporal/plain.h"
#include "temporal/temporal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int none = -999999;

struct arc {
    int from, to, lag;
};

// Puts a network straight into the store: arcs in the order given, in both
// lists, every other pair without a relation.
static void network(const std::vector<int>& durations, const std::vector<arc>& arcs)
{
    nract = (int)durations.size();
    for (int i = 0; i < nract; i++) {
        dur[i] = durations[i];
        nrsuc[i] = 0;
        nrpred[i] = 0;
        for (int j = 0; j < nract; j++)
            lag[i][j] = i == j ? 0 : none;
    }
    for (const arc& a : arcs) {
        suc[a.from][nrsuc[a.from]++] = a.to;
        pred[a.to][nrpred[a.to]++] = a.from;
        lag[a.from][a.to] = a.lag;
    }
    filllistarcs();
}

static std::vector<tick> starts()
{
    return std::vector<tick>(st, st + nract);
}

TEST(EarlyStart, LongestPathsFromTheDummyStart)
{
    struct row {
        const char* shows;
        std::vector<int> durations;
        std::vector<arc> arcs;
        std::vector<int> expected;
    };
    const row rows[] = {
        {"chain of finish-to-start relations", {0, 3, 2, 0}, {{0, 1, 0}, {1, 2, 3}, {2, 3, 2}}, {0, 0, 3, 5}},
        {"the longer of two routes", {0, 4, 1, 0}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 4}, {2, 3, 1}}, {0, 0, 0, 4}},
        {"a negative lag pulls an earlier activity later",
         {0, 4, 1, 0},
         {{0, 1, 0}, {0, 2, 10}, {2, 1, -3}, {1, 3, 4}, {2, 3, 1}},
         {0, 7, 10, 11}},
        {"raises travel from high numbers down to low ones",
         {0, 1, 1, 1, 0},
         {{0, 3, 1}, {3, 2, 2}, {2, 1, 3}, {1, 4, 1}},
         {0, 6, 3, 1, 7}},
        {"start-to-finish from the dummy start goes below 0", {0, 5, 0}, {{0, 1, -5}, {1, 2, 5}}, {0, -5, 0}},
        {"a lag of -2000 stops at the floor", {0, 1, 0}, {{0, 1, -2000}, {0, 2, 0}}, {0, -999, 0}},
        {"a maximal relation listed alone moves nothing", {0, 2, 3, 0}, {{0, 1, 0}, {1, 2, none}, {1, 3, 2}}, {0, 0, -999, 2}},
        {"unreached activities are raised only by each other",
         {0, 2, 3, 0},
         {{1, 2, 5}, {0, 3, 0}},
         {0, -999, -994, 0}},
        {"an unreached activity lifts a reached one above its path from the start",
         {0, 1, 1, 0},
         {{0, 1, 0}, {2, 1, 1500}, {1, 3, 1}},
         {0, 501, -999, 502}},
        {"cycles of length zero are allowed",
         {0, 3, 2, 0},
         {{0, 1, 0}, {1, 2, 3}, {2, 1, -3}, {2, 2, 0}, {2, 3, 2}},
         {0, 0, 3, 5}},
        {"a cycle of negative length is slack", {0, 3, 2, 0}, {{0, 2, 4}, {2, 1, -3}, {1, 2, 1}, {2, 3, 2}}, {0, 1, 4, 6}},
    };
    for (const row& r : rows) {
        network(r.durations, r.arcs);
        EXPECT_EQ(earlystart(), 1) << r.shows;
        EXPECT_THAT(starts(), ElementsAreArray(r.expected)) << r.shows;
    }
}

// The reason names the cycle that the bounded whole passes meet first, in arc
// order and from the file's numbering, as it always has; the dummies' lags
// count as they will be raised.
TEST(EarlyStart, CycleOfPositiveLength)
{
    struct row {
        const char* shows;
        std::vector<int> durations;
        std::vector<arc> arcs;
        const char* reason;
    };
    const row rows[] = {
        {"two activities", {0, 3, 2, 0}, {{0, 1, 0}, {1, 2, 3}, {2, 1, -2}, {2, 3, 2}},
         "cycle of positive length through activities 3, 2"},
        {"a self-loop", {0, 3, 0}, {{0, 1, 0}, {1, 1, 2}, {1, 2, 3}}, "cycle of positive length through activities 2"},
        {"among activities the dummy start does not reach", {0, 1, 1, 1, 0},
         {{0, 3, 0}, {1, 2, 1}, {2, 1, 0}, {3, 4, 1}}, "cycle of positive length through activities 3, 2"},
        {"ten activities, eight named",
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
         {{0, 1, 0}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1}, {7, 8, 1}, {8, 9, 1}, {9, 10, 1},
          {10, 1, -8}, {10, 11, 1}},
         "cycle of positive length through activities 3, 4, 5, 6, 7, 8, 9, 10 ..."},
        {"closed by the raised lag from the dummy start", {0, 5, 0}, {{0, 1, -5}, {1, 0, 3}, {1, 2, 5}},
         "cycle of positive length through activities 2, 1"},
        {"closed by the raised lag into the dummy end", {0, 4, 0}, {{0, 1, 0}, {1, 2, 0}, {2, 1, -3}},
         "cycle of positive length through activities 3, 2"},
        {"two arcs among forward arcs that link every activity to both dummies", {0, 1, 1, 1, 1, 1, 1, 0},
         {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {0, 5, 0}, {0, 6, 0}, {1, 4, 1}, {1, 2, 0}, {1, 7, 1},
          {2, 1, 1}, {2, 5, 1}, {2, 6, 1}, {2, 7, 1}, {3, 5, 1}, {3, 7, 1}, {4, 6, 1}, {4, 7, 1}, {5, 7, 1},
          {6, 7, 1}},
         "cycle of positive length through activities 3, 2"},
        // The walk from activity 2, which the cycle raises, meets the cycle at 5 before the
        // walk from 4 meets it at 4.
        {"met first from a lower activity below it", {0, 1, 1, 1, 1, 0},
         {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {3, 4, 1}, {4, 3, 0}, {4, 1, 0}, {1, 5, 1}, {2, 5, 1}, {4, 5, 1}},
         "cycle of positive length through activities 4, 5"},
    };
    for (const row& r : rows) {
        network(r.durations, r.arcs);
        std::strcpy(failwhy, "");
        EXPECT_EQ(earlystart(), 0) << r.shows;
        EXPECT_STREQ(failwhy, r.reason) << r.shows;
        std::strcpy(failwhy, "");
        EXPECT_EQ(plaincheckcycles(), 0) << r.shows;
        EXPECT_STREQ(failwhy, r.reason) << "the plain form, " << r.shows;
    }
}

TEST(EarlyStart, CycleThroughADummyThatTheRaisedLagsKeepNegative)
{
    // Back into the dummy start by -1 after a start-to-finish from it (-5,
    // raised to 0): no cycle of positive length either way.
    network({0, 5, 0}, {{0, 1, -5}, {1, 0, -1}, {1, 2, 5}});
    EXPECT_EQ(earlystart(), 1);
    EXPECT_THAT(starts(), ElementsAre(0, -5, 0));
}

TEST(EarlyStart, OverwritesWhatAnEarlierInstanceLeft)
{
    network({0, 3, 2, 0}, {{0, 1, 0}, {1, 2, 3}, {2, 3, 2}});
    for (int i = 0; i < 4; i++)
        st[i] = 500;
    earlystart();
    EXPECT_THAT(starts(), ElementsAre(0, 0, 3, 5));
}

// Every predecessor entry holds the lag of its pair as the successor lists do.
static void expectpredecessorsagree()
{
    for (int j = 0; j < nract; j++)
        for (int k = 0; k < nrpred[j]; k++) {
            const listarc& entry = predarc[predat[j] + k];
            EXPECT_EQ(entry.lag, lag[entry.other][j]) << entry.other << " to " << j;
        }
}

TEST(DummyLags, RowOfTheStartAndColumnOfTheEndAreRaised)
{
    // Activity 3 is the dummy end; the dummy start has a duration here to
    // show that its lag to the end is raised to it. The pair from 0 to 3 is
    // listed without a relation.
    network({2, 5, 4, 6}, {{0, 1, -5}, {0, 2, 7}, {1, 3, 9}, {2, 3, 1}, {1, 2, -3}, {0, 3, none}});
    setdummylags();
    takelistarcs();
    expectpredecessorsagree();
    EXPECT_EQ(lag[0][1], 0);   // -5
    EXPECT_EQ(lag[0][2], 7);   // already above 0
    EXPECT_EQ(lag[1][3], 9);   // already above the duration 5
    EXPECT_EQ(lag[2][3], 4);   // raised to the duration
    EXPECT_EQ(lag[0][3], 2);   // no relation: above both 0 and dur[0]
    EXPECT_EQ(lag[1][2], -3);  // neither in row 0 nor in column N-1
    EXPECT_EQ(lag[2][1], none);
    EXPECT_EQ(lag[3][0], none);
    EXPECT_EQ(lag[0][0], 0);
    EXPECT_EQ(lag[3][3], 0);
    // The lists are not extended.
    EXPECT_EQ(nrsuc[0], 3);
    EXPECT_EQ(nrsuc[2], 1);
    EXPECT_EQ(nrpred[3], 3);
}

TEST(DummyLags, NoRelationBecomesZeroAndTheDuration)
{
    // Every pair out of the dummy start and into the dummy end listed without a
    // relation, and one pair between real activities.
    network({0, 3, 0, 4, 0}, {{0, 1, none}, {0, 2, none}, {0, 3, none}, {0, 4, none}, {1, 4, none}, {2, 4, none},
                              {3, 4, none}, {1, 3, none}});
    setdummylags();
    takelistarcs();
    expectpredecessorsagree();
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(lag[0][i], 0) << i;
    EXPECT_EQ(lag[1][4], 3);
    EXPECT_EQ(lag[2][4], 0);
    EXPECT_EQ(lag[3][4], 4);
    EXPECT_EQ(lag[1][3], none);
}

// The deadline is taken inside readproblem, between the two steps above.
class deadlinefromfile : public scratchreader {
protected:
    int read(const std::vector<activity>& activities)
    {
        writefile(dir + "/D1.gpr", instancetext(activities));
        consolecapture quiet;
        int result = readproblem();
        if (result == 1)
            takelistarcs();
        return result;
    }
};

TEST_F(deadlinefromfile, ChainOfFinishToStartRelations)
{
    ASSERT_EQ(read({{0, {fs0(2)}}, {3, {fs0(3)}}, {2, {fs0(4)}}, {0, {}}}), 1);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 3, 5));
    EXPECT_EQ(deadline, 15);
    EXPECT_EQ(lag[0][1], 0);
    EXPECT_EQ(lag[1][2], 3);
    EXPECT_EQ(lag[2][3], 2);
}

TEST_F(deadlinefromfile, TakenBeforeTheLagsIntoTheEndAreRaised)
{
    // Activity 3 (duration 4) reaches the end by start-to-start 0 only.
    ASSERT_EQ(read({{0, {fs0(2), fs0(3)}}, {3, {fs0(4)}}, {2, {fs0(5)}}, {4, {{5, 1, 1, 0}}}, {0, {}}}), 1);
    EXPECT_THAT(starts(), ElementsAre(0, 0, 0, 3, 3));
    EXPECT_EQ(deadline, 13);
    EXPECT_EQ(lag[3][4], 4);
}

TEST_F(deadlinefromfile, StartToFinishFromTheStartIsRaisedButStartsStay)
{
    ASSERT_EQ(read({{0, {{2, 1, 2, 0}}}, {5, {fs0(3)}}, {0, {}}}), 1);
    EXPECT_THAT(starts(), ElementsAre(0, -5, 0));
    EXPECT_EQ(deadline, 10);
    EXPECT_EQ(lag[0][1], 0);
}

TEST_F(deadlinefromfile, UnreachedDummyEnd)
{
    // Nobody names the dummy end: it keeps the floor, and the deadline is
    // taken from it before the instance is refused as not linked.
    ASSERT_EQ(read({{0, {fs0(2)}}, {3, {}}, {0, {}}}), 0);
    EXPECT_THAT(starts(), ElementsAre(0, 0, -999));
    EXPECT_EQ(deadline, 10 - 999);
    EXPECT_STREQ(failwhy, "activity 3 is not reached from the dummy start through arcs with a real lag");
}

// Latest starts where the predecessor lists hold an arc that the successor lists lack:
// no potentials serve, and the strong components are swept, taken in reverse of the
// order the earliest starts found them, ranks and all. Activities 2, 3 and 4 form one
// component (2 -> 3 -> 4 by lag 1, and back by lag -10); each case adds an arc between
// 2 and 4 to the predecessor lists alone (no cycle of positive length). Where activity 2's
// long duration holds it low, the arc 4 -> 2 lowers 4 after its turn: 4 must be swept
// again, at its own rank.
TEST_F(deadlinefromfile, LatestStartsSweptByComponentsWhereTheListsDiffer)
{
    struct {
        int start2, start3, start4;  // lags from the dummy start
        int dur2, dur3, dur4;
        int from, to, lag;           // the added arc, activities as the file counts them
    } cases[] = {{0, 0, 3, 9, 1, 1, 4, 2, -2}, {0, 3, 0, 9, 1, 1, 4, 2, -3}, {0, 3, 3, 9, 1, 1, 4, 2, -2},
                 {0, 0, 0, 1, 1, 1, 2, 4, 3}, {0, 0, 0, 9, 9, 1, 2, 4, 3}};
    for (const auto& c : cases) {
        ASSERT_EQ(read({{0, {{2, 1, 1, c.start2}, {3, 1, 1, c.start3}, {4, 1, 1, c.start4}}},
                        {c.dur2, {{3, 1, 1, 1}, fs0(5)}},
                        {c.dur3, {{4, 1, 1, 1}, {2, 1, 1, -10}, fs0(5)}},
                        {c.dur4, {{3, 1, 1, -10}, fs0(5)}},
                        {0, {}}}),
                  1);
        pred[c.to - 1][nrpred[c.to - 1]++] = c.from - 1;
        lag[c.from - 1][c.to - 1] = c.lag;
        filllistarcs();
        // The greatest starts under the deadline that meet every arc of the
        // predecessor lists, by whole passes until none lowers a start.
        std::vector<tick> expected(nract, latemarker);
        expected[nract - 1] = deadline;
        int passes = 0;
        for (bool lowered = true; lowered;) {
            ASSERT_LT(passes++, nract) << "a cycle of positive length";
            lowered = false;
            for (int x = 0; x < nract; x++)
                for (int k = 0; k < nrpred[x]; k++) {
                    const listarc& a = predarc[predat[x] + k];
                    if (expected[x] - a.lag < expected[a.other]) {
                        expected[a.other] = expected[x] - a.lag;
                        lowered = true;
                    }
                }
        }
        lateststarts();
        EXPECT_EQ(starts(), expected) << c.from << " -> " << c.to << " lag " << c.lag;
    }
}
