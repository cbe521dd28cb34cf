// The tree arcs that --schedules writes are checked by the solver before the
// row is printed: tree arcs are read at the listed pairs, and unless they are
// N-1 and reach every activity from the root the instance gets a report
// instead of its row. Each fault is put into the rows of a real final tree.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"
#include "support/console.h"
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void setbit(int r, int b)
{
    tree[r].add(b);
}
void clearbit(int r, int b)
{
    tree[r].drop(b);
}
bool hasbit(int r, int b)
{
    return tree[r].has(b);
}

}  // namespace

TEST(FinalTree, ATreeThatIsNoTreeOfArcsIsTheInstancesReport)
{
    // examples D1 forward at dlextra 10: the final tree (schedules.csv)
    // hangs 2 and 4 from 1, 3 from 2, the dummy end 6 from 1 by the deadline
    // arc and 5 from 6; file numbers, rows of the tail.
    struct row {
        const char* shows;
        void (*fault)();
        const char* reason;
    };
    const row rows[] = {
        {"none", [] {}, nullptr},
        // 1 -> 3 is an arc, but 3 hangs from 2 already.
        {"an arc too many", [] { setbit(0, 2); }, "the search's final tree holds more than 5 arcs"},
        {"an activity cut off", [] { clearbit(1, 2); },
         "the search's final tree does not reach activity 3 from the root"},
        // 4 cut off from 1, and 2 -> 5 closing the cycle 1 2 5 6.
        {"a cycle", [] { clearbit(0, 3), setbit(1, 4); },
         "the search's final tree does not reach activity 4 from the root"},
        // 2 -> 4 is no arc of examples D1: a bit there joins nothing.
        {"a bit at a pair that is no arc", [] { clearbit(0, 3), setbit(1, 3); },
         "the search's final tree does not reach activity 4 from the root"},
    };
    std::string dir = scratchdir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    fs::copy_file(sourcedir() + "/examples/D1.gpr", dir + "/D1.gpr");
    std::strcpy(prefix, "D");
    probnr = 1;
    pctneg = 30;
    dlextra = 10;
    rate = 0.01;
    infofile = std::tmpfile();
    outfile = std::tmpfile();
    for (const row& r : rows) {
        {
            consolecapture quiet;
            ASSERT_EQ(readproblem(), 1);
            solve();
        }
        ASSERT_TRUE(hasbit(0, 1) && hasbit(1, 2) && hasbit(0, 3) && hasbit(5, 0) && hasbit(4, 5))
            << "not the tree of schedules.csv";
        r.fault();
        failwhy[0] = 0;
        int spans = treeparents();
        EXPECT_EQ(spans, r.reason == nullptr) << r.shows;
        if (r.reason) {
            EXPECT_STREQ(failwhy, r.reason) << r.shows;
        }
    }
    std::fclose(infofile);
    std::fclose(outfile);
    infofile = outfile = nullptr;
    fs::remove_all(dir);
}
