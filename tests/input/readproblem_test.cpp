// The instance reader: names, the fields, the lists and their lags,
// and its two failure reports.
#include "input/input.h"
#include "store/store.h"
#include "support/console.h"
#include "support/instance.h"
#include "support/runexe.h"
#include "support/scratchreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::ElementsAre;

constexpr int none = -999999;

class reader : public scratchreader {
protected:
    // Writes D<number>.gpr (unless text is null) and reads it.
    int read(const std::string& text, int number = 1)
    {
        writefile(std::string(dir).append("/D").append(std::to_string(number)).append(".gpr"), text);
        return readnumber(number);
    }

    int readnumber(int number)
    {
        probnr = number;
        consolecapture capture;
        int result = readproblem();
        console = capture.text();
        return result;
    }

    std::string info() { return consolecapture::readall(infofile); }
    std::string output() { return consolecapture::readall(outfile); }

    std::string console;
};

template <typename value>
static std::vector<value> list(const value* row, int count)
{
    return std::vector<value>(row, row + count);
}

// Successors of i and predecessors of j, in list order.
static std::vector<int> sucs(int i)
{
    std::vector<int> found;
    for (int k = 0; k < nrsuc[i]; k++)
        found.push_back(sucarc[sucat[i] + k].other);
    return found;
}

static std::vector<int> preds(int j)
{
    std::vector<int> found;
    for (int k = 0; k < nrpred[j]; k++)
        found.push_back(predarc[predat[j] + k].other);
    return found;
}

// The lag of the pair from i to j as its entries in i's successors hold it, none when
// i lists no j (the pair is no arc); every entry of the pair in both lists holds the
// same, and the predecessors of j name i exactly as often.
static tick pairlag(int i, int j)
{
    tick lag = none, sucentries = 0, predentries = 0;
    for (int k = 0; k < nrsuc[i]; k++)
        if (sucarc[sucat[i] + k].other == j) {
            if (sucentries++ == 0)
                lag = sucarc[sucat[i] + k].lag;
            EXPECT_EQ(sucarc[sucat[i] + k].lag, lag) << "successor entry of " << i << " to " << j;
        }
    for (int k = 0; k < nrpred[j]; k++)
        if (predarc[predat[j] + k].other == i) {
            predentries++;
            EXPECT_EQ(predarc[predat[j] + k].lag, lag) << "predecessor entry of " << i << " to " << j;
        }
    EXPECT_EQ(predentries, sucentries) << "entries of " << i << " to " << j;
    return lag;
}

// Activity 2 (duration 4) names file number 5, activity 4 (duration 3).
static std::vector<activity> pairinstance(relation between)
{
    return {
        {0, {fs0(2), fs0(3), fs0(4), fs0(5)}},
        {1, {fs0(6)}},
        {4, {between, fs0(6)}},
        {2, {fs0(6)}},
        {3, {fs0(6)}},
        {0, {}},
    };
}

TEST_F(reader, LagConversionOfAllEightRelations)
{
    struct row {
        int type, kind;
        int forward;   // pairlag(2, 4)
        int backward;  // pairlag(4, 2)
    };
    const row rows[] = {
        {1, 1, 2, none},  {1, 2, -1, none}, {1, 3, 6, none},  {1, 4, 3, none},
        {2, 1, none, -2}, {2, 2, none, 1},  {2, 3, none, -6}, {2, 4, none, -3},
    };
    for (const row& r : rows) {
        // 4 lists 2 by an entry of unknown codes, which sets no lag: the reverse
        // pair is an arc when a maximal relation gives it one.
        std::vector<activity> activities = pairinstance({5, r.type, r.kind, 2});
        activities[4].successors.push_back({3, 0, 0, 0});
        ASSERT_EQ(read(instancetext(activities)), 1);
        EXPECT_EQ(pairlag(2, 4), r.forward) << "type " << r.type << " kind " << r.kind;
        EXPECT_EQ(pairlag(4, 2), r.backward) << "type " << r.type << " kind " << r.kind;
        EXPECT_EQ(sucs(4), (r.type == 1 ? std::vector<int>{5} : std::vector<int>{5, 2}));
        // A minimal relation makes (2, 4) an arc; a maximal one lands in the
        // reverse pair, so (2, 4) holds no lag and is left out of the lists.
        if (r.type == 1) {
            EXPECT_THAT(sucs(2), ElementsAre(4, 5));
            EXPECT_THAT(preds(4), ElementsAre(0, 2));
        } else {
            EXPECT_THAT(sucs(2), ElementsAre(5));
            EXPECT_THAT(preds(4), ElementsAre(0));
        }
    }
}

TEST_F(reader, UnknownCodesChangeNoLagAndMakeNoArc)
{
    const relation unknown[] = {{5, 3, 1, 2}, {5, 0, 1, 2}, {5, 1, 0, 2}, {5, 2, 5, 2}, {5, -1, -1, 2}};
    for (const relation& r : unknown) {
        // And 4 lists 2 by it: neither pair is an arc.
        std::vector<activity> activities = pairinstance(r);
        activities[4].successors.push_back({3, r.type, r.kind, r.value});
        ASSERT_EQ(read(instancetext(activities)), 1);
        EXPECT_EQ(pairlag(2, 4), none) << "type " << r.type << " kind " << r.kind;
        EXPECT_EQ(pairlag(4, 2), none) << "type " << r.type << " kind " << r.kind;
        EXPECT_THAT(sucs(2), ElementsAre(5));
        EXPECT_THAT(preds(4), ElementsAre(0));
        EXPECT_THAT(sucs(4), ElementsAre(5));
    }
    // Out of the dummy start and into the dummy end such an entry is an arc:
    // the raise of the dummies' lags gives it one.
    std::vector<activity> dummies = pairinstance(fs0(6));
    dummies[0].successors.push_back({4, 3, 1, 2});
    dummies[2].successors.push_back({6, 0, 0, 0});
    ASSERT_EQ(read(instancetext(dummies)), 1);
    EXPECT_THAT(sucs(0), ElementsAre(1, 2, 3, 4, 3));
    EXPECT_EQ(pairlag(0, 3), 0);
    EXPECT_THAT(sucs(2), ElementsAre(5, 5, 5));
    EXPECT_EQ(pairlag(2, 5), dur[2]);
}

TEST_F(reader, DuplicateSuccessorsStandTwiceAndTheCellKeepsTheLargest)
{
    // Activity 1 (duration 5) names 3 by finish-to-start 0, then by
    // start-to-start 2: the later, smaller candidate does not lower the cell.
    // It also names 2 by a minimal and a maximal relation.
    std::vector<activity> activities = {
        {0, {fs0(2), fs0(4)}},
        {5, {{4, 1, 3, 0}, {3, 1, 1, 1}, {4, 1, 1, 2}, {3, 2, 1, 9}, fs0(5)}},
        {1, {fs0(4), {2, 0, 0, 0}}},
        {2, {fs0(5)}},
        {0, {}},
    };
    // 2 lists 1 by an entry of unknown codes, so that the reverse pair of the
    // maximal relation shows.
    ASSERT_EQ(read(instancetext(activities)), 1);
    EXPECT_EQ(pairlag(1, 3), 5);
    EXPECT_EQ(pairlag(1, 2), 1);
    EXPECT_EQ(pairlag(2, 1), -9);
    EXPECT_THAT(sucs(1), ElementsAre(3, 2, 3, 2, 4));
    // Records in order, entries within a record in file order.
    EXPECT_THAT(preds(3), ElementsAre(0, 1, 1, 2));
    EXPECT_THAT(preds(2), ElementsAre(1, 1));
    EXPECT_THAT(preds(4), ElementsAre(1, 3));
    EXPECT_EQ(nrpred[0], 0);
}

TEST_F(reader, RelationsOfBothRecordsCompeteForOneCell)
{
    // A minimal relation of 4's record towards 2 and a maximal one of 2's
    // record towards 4 both land in pairlag(4, 2).
    struct row {
        int minimal;  // start-to-start value from 4 to 2
        int maximal;  // start-to-start value from 2 to 4
        int kept;
    };
    const row rows[] = {{-5, 2, -2}, {-1, 2, -1}, {-2, 2, -2}};
    for (const row& r : rows) {
        std::vector<activity> activities = pairinstance({5, 2, 1, r.maximal});
        activities[4].successors.push_back({3, 1, 1, r.minimal});
        ASSERT_EQ(read(instancetext(activities)), 1);
        EXPECT_EQ(pairlag(4, 2), r.kept) << r.minimal << " against " << r.maximal;
        EXPECT_EQ(pairlag(2, 4), none);
    }
}

// The whole store that one instance of n activities fills.
struct snapshot {
    int nract, nrres;
    tick deadline;
    std::vector<int> dur, cf;
    std::vector<tick> st;
    std::vector<int> nrsuc, nrpred, lists;
    std::vector<tick> lags;  // of every entry, in list order
    bool operator==(const snapshot&) const = default;
};

static snapshot take(int n)
{
    snapshot s{nract, nrres, deadline, list(dur, n), list(cf, n), list(st, n), list(nrsuc, n), list(nrpred, n), {}, {}};
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < nrsuc[i]; k++) {
            s.lists.push_back(sucarc[sucat[i] + k].other);
            s.lags.push_back(sucarc[sucat[i] + k].lag);
        }
        for (int k = 0; k < nrpred[i]; k++) {
            s.lists.push_back(predarc[predat[i] + k].other);
            s.lags.push_back(predarc[predat[i] + k].lag);
        }
    }
    return s;
}

static std::vector<activity> diamond()
{
    return {
        {0, {fs0(2), fs0(3)}},
        {3, {fs0(4), {3, 1, 2, 1}}},
        {2, {{4, 1, 4, 1}}},
        {4, {fs0(5), {2, 2, 1, 4}}},
        {0, {}},
    };
}

TEST_F(reader, LayoutAndResourceFieldsDoNotMatter)
{
    ASSERT_EQ(read(instancetext(diamond(), 0)), 1);
    snapshot plain = take(5);
    EXPECT_EQ(plain.nrres, 0);
    EXPECT_THAT(plain.dur, ElementsAre(0, 3, 2, 4, 0));

    std::string withresources = instancetext(diamond(), 3);
    ASSERT_EQ(read(withresources), 1);
    snapshot three = take(5);
    EXPECT_EQ(three.nrres, 3);
    three.nrres = 0;
    EXPECT_EQ(three, plain);

    // All on one line, with tabs, carriage returns and explicit plus signs.
    std::string squeezed;
    for (char c : withresources)
        squeezed += c == '\n' ? std::string("\t\r ") : std::string(1, c);
    size_t at = squeezed.find(" 17");
    squeezed.replace(at, 3, " +17");
    squeezed += "\n9 9 9 trailing text is never read";
    ASSERT_EQ(read(squeezed), 1);
    snapshot oneline = take(5);
    oneline.nrres = 0;
    EXPECT_EQ(oneline, plain);
}

TEST_F(reader, RereadingGivesTheSameStoreAlsoAfterALargerInstance)
{
    ASSERT_EQ(read(instancetext(diamond())), 1);
    snapshot first = take(5);
    ASSERT_EQ(read(instancetext(diamond()), 2), 1);
    EXPECT_EQ(take(5), first);
    // A larger instance leaves entries 5 and beyond; nothing of them shows.
    std::vector<activity> larger = chain(100);
    larger[0].successors = {fs0(2), fs0(5), fs0(100)};
    ASSERT_EQ(read(instancetext(larger), 3), 1);
    ASSERT_EQ(read(instancetext(diamond()), 4), 1);
    EXPECT_EQ(take(5), first);
    EXPECT_EQ(nrsuc[50], 1);  // left from the larger instance, not read
}

TEST_F(reader, CashFlowsAreLoggedPerActivity)
{
    std::vector<activity> six = pairinstance(fs0(5));
    ASSERT_EQ(read(instancetext(six)), 1);
    EXPECT_EQ(info(), "(0/0) (1/-239) (2/356) (3/366) (4/-451) (5/0) ");
    EXPECT_THAT(list(cf, 6), ElementsAre(0, -239, 356, 366, -451, 0));
    EXPECT_EQ(output(), "");
    EXPECT_EQ(console, "\n       D1");
}

TEST_F(reader, NameIsThePrefixAndAnyIntInDecimal)
{
    struct row {
        int number;
        const char* console;
    };
    const row rows[] = {
        {7, "\n       D7"},
        {0, "\n       D0"},
        {-3, "\n      D-3"},
        {1234567, "\n D1234567"},
        {INT_MAX, "\n D2147483647"},
        {INT_MIN, "\n D-2147483648"},
    };
    for (const row& r : rows) {
        ASSERT_EQ(read(instancetext(diamond()), r.number), 1) << r.number;
        EXPECT_EQ(console, r.console);
        EXPECT_EQ(std::string(probname), std::string("D").append(std::to_string(r.number)).append(".gpr"));
    }
}

// Number of open file descriptors of this process.
static int openfiles()
{
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (readdir(fds))
        count++;
    closedir(fds);
    return count;
}

TEST_F(reader, MissingFileIsReportedAndReseedsTheGenerator)
{
    seedrandom(12345);
    nract = 5;
    EXPECT_EQ(readnumber(7), 0);
    EXPECT_EQ(console, "\n       D7\t\t\t\t\t not found");
    EXPECT_EQ(output(), "\n    7    problem not found");
    EXPECT_EQ(info(), "");
    EXPECT_EQ(nract, 5);
    EXPECT_EQ(drawrandom(), 38);
}

TEST_F(reader, ThousandActivitiesAreReadAndOneMoreIsRefused)
{
    ASSERT_EQ(read(instancetext(chain(1000))), 1);
    EXPECT_EQ(nract, 1000);
    EXPECT_EQ(st[999], 998);
    EXPECT_EQ(deadline, 1008);
    EXPECT_EQ(console, "\n       D1");
    EXPECT_THAT(info(), ::testing::EndsWith("(998/-451) (999/0) "));
    EXPECT_EQ(output(), "");

    std::rewind(infofile);
    ASSERT_EQ(ftruncate(fileno(infofile), 0), 0);
    int before = openfiles();
    EXPECT_EQ(read(instancetext(chain(1001)), 2), 0);
    EXPECT_EQ(openfiles(), before);  // printfailure closed the instance file
    EXPECT_EQ(console, "\n       D2\t\t\t\t\t maxact too low");
    EXPECT_EQ(output(), "\n    2    too many activities");
    EXPECT_EQ(info(), "");  // no cash flow drawn
}

TEST_F(reader, EntriesThatSetALagAtTheDummiesAreRefusedAndOthersListed)
{
    struct code {
        int type, kind;
    };
    const code setting[] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4}};
    const code unknown[] = {{0, 1}, {3, 2}, {-1, 3}, {1, 0}, {2, 5}, {1, -4}};
    for (const code& c : setting) {
        // Activity 3 (line 5) names the dummy start.
        std::vector<activity> into = pairinstance(fs0(6));
        into[2].successors.push_back({1, c.type, c.kind, -3});
        EXPECT_EQ(read(instancetext(into)), 0);
        EXPECT_EQ(output(), "\n    1    invalid instance: line 5: activity 3 names the dummy start with a relation of type " +
                                std::to_string(c.type) + ", kind " + std::to_string(c.kind) +
                                "; relations into the dummy start cannot be searched");
        std::rewind(outfile);
        ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
        // The dummy end's record (line 8) names activity 2.
        std::vector<activity> outof = pairinstance(fs0(6));
        outof[5].successors.push_back({2, c.type, c.kind, 4});
        EXPECT_EQ(read(instancetext(outof)), 0);
        EXPECT_EQ(output(), "\n    1    invalid instance: line 8: the dummy end 6 has a relation of type " +
                                std::to_string(c.type) + ", kind " + std::to_string(c.kind) +
                                " to activity 2; relations in the dummy end's record cannot be searched");
        std::rewind(outfile);
        ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
    }
    EXPECT_EQ(info(), "");  // no cash flow drawn for a refused file
    for (const code& c : unknown) {
        std::vector<activity> both = pairinstance(fs0(6));
        both[2].successors.push_back({1, c.type, c.kind, -3});
        both[5].successors.push_back({2, c.type, c.kind, 4});
        both[5].successors.push_back({1, c.type, c.kind, 4});
        ASSERT_EQ(read(instancetext(both)), 1) << c.type << " " << c.kind << ": " << output();
        // Accepted, and no arc: nothing sets a lag into the dummy start.
        EXPECT_THAT(sucs(2), ElementsAre(5, 5));
        EXPECT_THAT(preds(0), ElementsAre());
        EXPECT_EQ(pairlag(2, 0), none);
        EXPECT_EQ(pairlag(5, 1), none);
    }
}

TEST_F(reader, AMaximalRelationThatAnEntryOfUnknownCodesMakesAnArcAtTheDummiesIsRefused)
{
    struct row {
        const char* shows;
        std::vector<activity> activities;
        const char* reason;  // empty: accepted
    };
    // Durations 0, 1, 2, 0; the dummy start names 2 and 3, both name the end.
    auto base = [](std::vector<relation> start, std::vector<relation> two, std::vector<relation> end) {
        start.insert(start.begin(), {fs0(2), fs0(3)});
        two.insert(two.begin(), fs0(4));
        return std::vector<activity>{{0, start}, {1, two}, {2, {fs0(4)}}, {0, end}};
    };
    const row rows[] = {
        {"maximal from the dummy start, pair listed", base({{2, 2, 3, 5}}, {{1, 3, 1, 0}}, {}),
         "lines 3 and 4: activity 2 names the dummy start, whose record has a maximal relation of kind 3 to it; "
         "relations into the dummy start cannot be searched"},
        {"maximal from the dummy start, pair not listed", base({{2, 2, 3, 5}}, {}, {}), ""},
        {"maximal from the dummy start to the end, pair listed", base({{4, 2, 1, 9}}, {}, {{1, 0, 0, 0}}),
         "lines 3 and 6: activity 4 names the dummy start, whose record has a maximal relation of kind 1 to it; "
         "relations into the dummy start cannot be searched"},
        {"maximal to the dummy end, pair listed", base({}, {{4, 2, 4, 7}}, {{2, 7, 1, 0}}),
         "lines 4 and 6: the dummy end 4 names activity 2, whose record has a maximal relation of kind 4 to the "
         "dummy end; relations in the dummy end's record cannot be searched"},
        {"maximal to the dummy end, pair not listed", base({}, {{4, 2, 4, 7}}, {{3, 7, 1, 0}}), ""},
        {"minimal to the dummy end, pair listed", base({}, {{4, 1, 4, 7}}, {{2, 7, 1, 0}}), ""},
    };
    for (const row& r : rows) {
        std::rewind(outfile);
        ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
        int got = read(instancetext(r.activities));
        EXPECT_EQ(got, *r.reason ? 0 : 1) << r.shows;
        EXPECT_EQ(output(), *r.reason ? "\n    1    invalid instance: " + std::string(r.reason) : "") << r.shows;
    }
    // All on one line, both entries share it.
    std::string oneline = instancetext(rows[0].activities);
    for (char& c : oneline)
        if (c == '\n')
            c = ' ';
    std::rewind(outfile);
    ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
    EXPECT_EQ(read(oneline), 0);
    EXPECT_THAT(output(), ::testing::StartsWith("\n    1    invalid instance: line 1: activity 2 names the dummy start"));
}

// Sets the activity limit for one test and puts back the default after it.
struct activitylimit {
    explicit activitylimit(int activities) { setmaxact(activities); }
    ~activitylimit() { setmaxact(1000); }
};

TEST_F(reader, TheActivityLimitIsSetAtRunTime)
{
    struct row {
        int limit, activities;
        bool read;
    };
    const row rows[] = {{11, 11, true},     {11, 12, false},    {1, 2, false},         {1000, 1001, false},
                        {1001, 1001, true}, {2500, 2500, true}, {2500, 2501, false}};
    for (const row& r : rows) {
        activitylimit limit(r.limit);
        std::rewind(outfile);
        ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
        EXPECT_EQ(read(instancetext(chain(r.activities))), r.read ? 1 : 0) << r.limit << " " << r.activities;
        EXPECT_EQ(output(), r.read ? "" : "\n    1    too many activities") << r.limit << " " << r.activities;
        if (r.read) {
            EXPECT_EQ(nract, r.activities);
            EXPECT_EQ(st[r.activities - 1], r.activities - 2);
        }
    }
}

TEST_F(reader, TheEntryLimitsFollowTheActivityLimit)
{
    // Four activities; the dummy start names 2 six times, 2 names 3. Then the
    // dummy start names 2 five times and 3 once, and 3 names 2 twice by entries
    // of unknown codes: 2 is named by seven entries.
    std::vector<activity> many = {{0, {fs0(2), fs0(2), fs0(2), fs0(2), fs0(2), fs0(2)}}, {1, {fs0(3), fs0(4)}},
                                  {1, {fs0(4)}}, {0, {}}};
    std::vector<activity> named = many;
    named[0].successors.resize(5);
    named[0].successors.push_back(fs0(3));
    named[2].successors.push_back({2, 0, 0, 0});
    named[2].successors.push_back({2, 0, 0, 0});
    struct row {
        int limit;
        const std::vector<activity>& activities;
        const char* reason;  // empty: read
    };
    const row rows[] = {
        {6, many, ""},
        {5, many, "line 3: activity 1 has 6 successor entries (0 to 5 allowed)"},
        {7, named, ""},
        {6, named, "activity 2 is named by more than 6 successor entries"},
    };
    for (const row& r : rows) {
        activitylimit limit(r.limit);
        std::rewind(outfile);
        ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
        EXPECT_EQ(read(instancetext(r.activities)), *r.reason ? 0 : 1) << r.limit;
        EXPECT_EQ(output(), *r.reason ? "\n    1    invalid instance: " + std::string(r.reason) : "") << r.limit;
    }
}

// A chain whose every arc has the lag 200000 (finish-to-start 100000 from a
// duration of 100000, the dummy start's too): the dummy end's earliest start is
// (n - 1) * 200000.
static std::vector<activity> longchain(int n)
{
    std::vector<activity> activities;
    for (int i = 0; i < n; i++) {
        activity a{i == n - 1 ? 0 : 100000, {}};
        if (i < n - 1)
            a.successors.push_back({i + 2, 1, 3, 100000});
        activities.push_back(a);
    }
    return activities;
}

// Starts are 64-bit: no sum of lags is refused, and a chain whose dummy end lies beyond
// 2^31 gets its earliest start and deadline exactly.
TEST_F(reader, LongChainsAreReadWhateverTheirLength)
{
    activitylimit limit(12000);
    dlextra = 7;
    for (int n : {1000, 1501, 1502, 2000, 10739, 12000}) {
        std::rewind(outfile);
        ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
        EXPECT_EQ(read(instancetext(longchain(n))), 1) << n;
        EXPECT_EQ(output(), "") << n;
        tick end = (tick)(n - 1) * 200000;
        EXPECT_EQ(st[n - 1], end) << n;
        EXPECT_EQ(deadline, end + 7) << n;
    }
    dlextra = 0;
    // Activity 3 (no duration) with the lags 0 to 4 and -100000 to 5 leaves the path's length.
    std::vector<activity> negative = longchain(1502);
    negative[2] = {0, {{4, 1, 1, 0}, {5, 1, 1, -100000}}};
    std::rewind(outfile);
    ASSERT_EQ(ftruncate(fileno(outfile), 0), 0);
    EXPECT_EQ(read(instancetext(negative)), 1);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(st[1501], 1500LL * 200000);
}
