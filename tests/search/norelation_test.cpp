// Listed pairs that hold no relation, and starts far from 0: whole runs of
// files where such a pair, taken for an arc of lag -999999, gave a wrong
// optimum, a value for an instance with no optimum, a refusal of a solvable
// instance or a cycle that is not there. The expected values are the optima
// worked out by hand (and by the tree enumeration of the differential tests).
#include "support/runexe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

// Records of `count` activities of duration 100000, activity k naming k+1 by
// finish-to-start 0, from file number `first` on.
std::string chain(int first, int count)
{
    std::string text;
    for (int k = first; k < first + count; k++)
        text += "100000 1 " + std::to_string(k + 1) + " 1 3 0\n";
    return text;
}

struct reproducer {
    const char* shows;
    std::string file;
    std::string answers;
    std::string record;  // the instance's record in output.txt, time masked
};

TEST(NoRelation, PairsWithoutARelationAreNoArcs)
{
    // Activity 2 names 3 only by a maximal relation: its lag lands in (3, 2),
    // which nothing lists. Activity 2 belongs at 1,099,999 (value 396.2501 at
    // rate 1e-6), where the pair (2, 3) would be "tight" at 999,999.
    std::string far = "15 0\n0 3 2 1 1 5 3 1 1 0 4 1 1 0\n1 2 15 1 3 0 3 2 1 0\n10 1 15 1 3 0\n" + chain(4, 11) + "0 0\n";
    // Activity 3 is reached from the dummy start only through such a pair.
    std::string unreached = "4 0\n0 1 2 1 3 0\n0 2 4 1 1 0 3 2 1 0\n5 1 4 1 1 5\n0 0\n";
    // One activity, a deadline a million time units away: the least slack
    // reaches what once marked "none found".
    std::string wide = "3 0\n0 1 2 1 3 0\n1 1 3 1 3 0\n0 0\n";
    // A chain of eleven 100000s and a maximal relation back to the dummy
    // start's successor: no cycle of positive length among the arcs.
    std::string chained = "14 0\n0 1 2 1 1 0\n0 1 3 1 3 0\n" + chain(3, 10) + "100000 2 14 1 3 0 2 2 1 5\n0 0\n";
    const reproducer cases[] = {
        {"a wrong optimum, rate 1e-6", far, "2\n2\n50\n0\n0.000001\n", "\n    2 #   396.25 #"},
        {"a wrong optimum, rate 5e-7", far, "2\n2\n50\n0\n0.0000005\n", "\n    2 #   344.40 #"},
        {"no optimum", unreached, "2\n2\n50\n0\n0.0001\n",
         "\n    2    invalid instance: activity 3 is not reached from the dummy start through arcs with a real lag"},
        {"no optimum, backward", unreached, "2\n2\n70\n0\n0.0001\n",
         "\n    2    invalid instance: activity 3 is not reached from the dummy start through arcs with a real lag"},
        {"least slack 999998", wide, "2\n2\n50\n999998\n0.000001\n", "\n    2 #   -87.92 #"},
        {"least slack 999999", wide, "2\n2\n50\n999999\n0.000001\n", "\n    2 #   -87.92 #"},
        {"least slack 1000000", wide, "2\n2\n50\n1000000\n0.000001\n", "\n    2 #   -87.92 #"},
        {"least slack 5000000", wide, "2\n2\n50\n5000000\n0.000001\n", "\n    2 #    -1.61 #"},
        {"no cycle", chained, "2\n2\n50\n0\n0.01\n", "\n    2 #  -239.00 #"},
    };
    for (const reproducer& c : cases) {
        SCOPED_TRACE(c.shows);
        std::string dir = scratchdir();
        writefile(dir + "/D2.gpr", c.file);
        runresult run = runmaxnpv(dir, c.answers, 60);
        std::filesystem::remove_all(dir);
        ASSERT_EQ(run.status, 0) << run.errors;
        // The value is what is checked: the passes and the time are masked.
        std::string output = masktimes(run.output);
        std::string record = std::regex_replace(output.substr(0, output.find("\n\n")),
                                                std::regex("^(\n *[0-9]+) +[0-9]+ "), "$1 # ");
        EXPECT_EQ(record, c.record);
    }
}

}  // namespace
