// The problem store's bit tables and the walk over a bit-set row.
#include "store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

// The per-activity arrays are static and sized for maxactlimit activities, the
// lists and the tree rows grow with the arcs; the search relies on 32-bit words and
// bit-set rows of a bit per activity up to maxactlimit.
static_assert(std::is_same_v<word, std::uint32_t>);
static_assert(sizeof(int) == 4);
static_assert(sizeof(bitrow) == (32768 / 32 + 1) * 4);
static_assert(sizeof(dur) == 32769 * 4 && sizeof(nrsuc) == sizeof(dur) && sizeof(predat) == sizeof(dur));
static_assert(sizeof(listarc) == 16 && sizeof(packedarc) == 16);
// An activity number and a list position each fit 15 bits.
static_assert(maxactlimit == 1 << 15);

TEST(Limits, TheLateMarkerFollowsTheActivityLimit)
{
    struct row {
        int activities;
        tick marker;
    };
    // Up to 1000 the marker of the latest starts stays; above, it lies beyond every
    // deadline and path (each within 32768 * 3 * 100000 plus an int of 0).
    const tick large = 1000000000000000LL;
    const row rows[] = {{1, 99999}, {1000, 99999}, {1001, large}, {20000, large}, {32768, large}};
    for (const row& r : rows) {
        setmaxact(r.activities);
        EXPECT_EQ(maxact, r.activities);
        EXPECT_EQ(latemarker, r.marker) << r.activities;
    }
    setmaxact(1000);
}

TEST(Limits, ListsKeepWhatTheyHeldWhenTheyGrow)
{
    roomforlists(3, 2);
    sucarc[2] = {7, -4};
    predarc[1] = {9, 5};
    roomforlists(100000, 50000);
    EXPECT_EQ(sucarc[2].other, 7);
    EXPECT_EQ(sucarc[2].lag, -4);
    EXPECT_EQ(predarc[1].other, 9);
    EXPECT_EQ(predarc[1].lag, 5);
    sucarc[99999] = {1, 1};
    predarc[49999] = {1, 1};
    roomforpacked(4);
    packed[3] = {2, 6};
    roomforpacked(70000);
    EXPECT_EQ(packed[3].other, 2);
    packed[69999] = {0, 0};
}

TEST(BitTables, PowersOfTwoStopAtTheTopBit)
{
    filltables();
    EXPECT_EQ(pow2[0], 1u);
    EXPECT_EQ(pow2[5], 32u);
    EXPECT_EQ(pow2[31], 2147483648u);
    // Doubling the top bit overflows the word: every entry from 32 on is 0.
    for (int k = 32; k <= maxactlimit; k++)
        ASSERT_EQ(pow2[k], 0u) << "k=" << k;
}

TEST(BitTables, Msb16IsTheHighestSetBitOfEveryValue)
{
    filltables();
    EXPECT_EQ(msb16[0], 0);
    EXPECT_EQ(msb16[1], 0);
    EXPECT_EQ(msb16[2], 1);
    EXPECT_EQ(msb16[3], 1);
    EXPECT_EQ(msb16[32768], 15);
    EXPECT_EQ(msb16[65535], 15);
    for (int v = 1; v < 65536; v++) {
        int high = 31 - __builtin_clz((unsigned)v);
        ASSERT_EQ(msb16[v], high) << "v=" << v;
    }
}

TEST(BitTables, FillingTwiceGivesTheSameTables)
{
    filltables();
    std::vector<word> powers(pow2, pow2 + maxact + 1);
    std::vector<int> highs(msb16, msb16 + 65536);
    pow2[3] = 0;
    msb16[100] = 0;
    filltables();
    EXPECT_EQ(std::vector<word>(pow2, pow2 + maxact + 1), powers);
    EXPECT_EQ(std::vector<int>(msb16, msb16 + 65536), highs);
}

TEST(BitTables, Msb32AcrossTheHalfWordBoundary)
{
    filltables();
    struct probe {
        word x;
        int high;
    };
    const probe probes[] = {
        {0u, 0},          {1u, 0},          {65535u, 15}, {65536u, 16},
        {131071u, 16},    {2147483648u, 31}, {4294967295u, 31}, {0x00010001u, 16},
    };
    for (const probe& p : probes)
        EXPECT_EQ(msb32(p.x), p.high) << "x=" << p.x;
}

// The walk the searches use: members from the highest activity down.
static std::vector<int> walk(const bitrow row, int words)
{
    std::vector<int> members;
    for (int w = words - 1; w >= 0; w--) {
        word x = row[w];
        while (x) {
            int b = msb32(x);
            x = x ^ pow2[b];
            members.push_back(32 * w + b);
        }
    }
    return members;
}

TEST(BitRow, WalkVisitsMembersInDescendingOrderAndKeepsTheRow)
{
    filltables();
    bitrow row = {};
    for (int j : {0, 31, 32, 999})
        row[j >> 5] |= pow2[j & 31];
    EXPECT_EQ(row[0], 0x80000001u);
    EXPECT_EQ(row[1], 1u);  // activity 32 is bit 0 of word 1
    EXPECT_EQ(walk(row, 32), (std::vector<int>{999, 32, 31, 0}));
    EXPECT_EQ(row[0], 0x80000001u);
    EXPECT_EQ(row[1], 1u);
    EXPECT_EQ(row[31], pow2[999 & 31]);
}

// A tree row keeps its ends ascending and each once, whatever order they come in, and
// drops one at either end or inside: the walks up and down a row rely on the order. Row 0
// grows past its room again and again (and moves in the pool) between the ends of row 1,
// which must stay as they are.
TEST(TreeRows, AddAndDropKeepTheEndsAscendingAndOnce)
{
    struct step {
        bool add;
        int end;
        std::vector<int> after;
    };
    const step steps[] = {
        {true, 40, {40}},
        {true, 3, {3, 40}},
        {true, 32767, {3, 40, 32767}},
        {true, 0, {0, 3, 40, 32767}},
        {true, 40, {0, 3, 40, 32767}},   // already there
        {true, 41, {0, 3, 40, 41, 32767}},
        {false, 0, {3, 40, 41, 32767}},  // the lowest
        {false, 32767, {3, 40, 41}},     // the highest
        {false, 40, {3, 41}},            // inside
        {false, 7, {3, 41}},             // not there
        {true, 32767, {3, 41, 32767}},
        {true, 5, {3, 5, 41, 32767}},
        {true, 6, {3, 5, 6, 41, 32767}},
        {true, 4, {3, 4, 5, 6, 41, 32767}},
        {true, 2, {2, 3, 4, 5, 6, 41, 32767}},
        {true, 1, {1, 2, 3, 4, 5, 6, 41, 32767}},
        {true, 42, {1, 2, 3, 4, 5, 6, 41, 42, 32767}},
        {false, 3, {1, 2, 4, 5, 6, 41, 42, 32767}},
        {false, 41, {1, 2, 4, 5, 6, 42, 32767}},
        {false, 32767, {1, 2, 4, 5, 6, 42}},
        {false, 1, {2, 4, 5, 6, 42}},
    };
    treerows rows;
    rows.reset(2);
    std::vector<int> other;
    for (int k = 0; k < 40; k += 3) {
        rows[1].add(k);
        other.push_back(k);
    }
    std::vector<int> before;
    for (const step& s : steps) {
        const char* what = s.add ? "add " : "drop ";
        bool changed = s.add ? rows[0].add(s.end) : rows[0].drop(s.end);
        EXPECT_EQ(changed, before != s.after) << what << s.end;
        before = s.after;
        EXPECT_EQ(rows.list(0), s.after) << what << s.end;
        EXPECT_EQ(rows.list(1), other) << "row 1 after " << what << s.end;
        for (int b : {0, 1, 3, 7, 40, 41, 42, 32767})
            EXPECT_EQ(rows.has(0, b), std::find(s.after.begin(), s.after.end(), b) != s.after.end())
                << "after " << what << s.end << ", end " << b;
    }
    EXPECT_FALSE(rows[0].drop(1));
    EXPECT_FALSE(rows[0].add(42));
    EXPECT_TRUE(rows[0].add(43));

    // A copy holds the same rows; one changed end shows in that row alone.
    treerows copy;
    copy.copyrows(rows, 2);
    EXPECT_TRUE(copy.samerow(rows, 0) && copy.samerow(rows, 1));
    copy[1].drop(39);
    EXPECT_TRUE(copy.samerow(rows, 0));
    EXPECT_FALSE(copy.samerow(rows, 1));
    rows.reset(2);
    EXPECT_EQ(rows.count(0), 0);
    EXPECT_EQ(rows.count(1), 0);
}

// A builder's rows: ends appended in any order (a row left from before included) come
// out ascending and once after sortrow.
TEST(TreeRows, AppendedEndsSortedOnce)
{
    treerows rows;
    rows.reset(3);
    for (int b : {9, 2, 7, 2, 30000, 0})
        rows.append(1, b);
    rows.sortrow(1);
    EXPECT_EQ(rows.list(1), (std::vector<int>{0, 2, 7, 9, 30000}));
    EXPECT_EQ(rows.count(0), 0);
    EXPECT_EQ(rows.count(2), 0);
}
