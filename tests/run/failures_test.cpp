// Malformed and impossible instances in a batch between two valid ones: each
// gets its report, the neighbours are solved as before, and the statistics
// count only them. No run may hang.
#include "support/runexe.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

struct fault {
    const char* name;
    const char* text;    // D2.gpr
    int pct;             // picks the direction
    int extra;           // dlextra
    const char* report;  // the console text after the name, and the record after the number
    bool drawn;          // whether info.out holds D2's cash flows
};

const fault faults[] = {
    {"not an integer", "6 1\n10\n0 0 3  2 1 3 x\n", 30, 10,
     "invalid instance: line 3: the lag value of activity 1 is not an integer", false},
    {"ends early", "6 1\n10\n0 0 3  2 1 3 0\n", 30, 10,
     "invalid instance: file ends before the successor number of activity 1", false},
    {"too few activities", "1 0\n0 0\n", 30, 10,
     "invalid instance: N = 1; an instance needs at least the two dummies", false},
    {"negative K", "6 -1\n", 30, 10, "invalid instance: negative number of resource types -1", false},
    {"negative S", "3 0\n0 -1\n", 30, 10,
     "invalid instance: line 2: activity 1 has -1 successor entries (0 to 1000 allowed)", false},
    {"S above 1000", "3 0\n0 1001\n", 30, 10,
     "invalid instance: line 2: activity 1 has 1001 successor entries (0 to 1000 allowed)", false},
    {"successor above N", "3 0\n0 1 4 1 1 0\n", 30, 10,
     "invalid instance: line 2: successor 4 of activity 1 is outside 1..3", false},
    {"successor 0", "3 0\n0 1 0 1 1 0\n", 30, 10,
     "invalid instance: line 2: successor 0 of activity 1 is outside 1..3", false},
    {"duration too large", "3 0\n0 1 2 1 3 0\n100001 1 3 1 3 0\n0 0\n", 30, 10,
     "invalid instance: line 3: duration 100001 of activity 2 is beyond +-100000", false},
    {"lag too large", "3 0\n0 1 2 1 3 0\n1 1 3 1 1 -100001\n0 0\n", 30, 10,
     "invalid instance: line 3: lag value -100001 of activity 2 is beyond +-100000", false},
    {"field beyond int", "3 0\n0 1 2 1 3 0\n1 1 3 1 1 99999999999\n0 0\n", 30, 10,
     "invalid instance: line 3: the lag value of activity 2 does not fit an int", false},
    {"positive cycle", "4 0\n0 1 2 1 3 0\n1 2 3 1 1 1 4 1 3 0\n1 2 2 1 1 0 4 1 3 0\n0 0\n", 30, 10,
     "no feasible schedule: cycle of positive length through activities 3, 2", true},
    {"not reached, early tree", "4 0\n0 1 2 1 3 0\n2 1 4 1 3 0\n3 1 4 1 3 0\n0 0\n", 30, 10,
     "invalid instance: activity 3 cannot join the early tree: not reached from the dummy start through arcs "
     "with a real lag, or its earliest start is held at -999",
     true},
    {"not reached, no entering arc", "4 0\n0 1 2 1 3 0\n2 1 4 1 3 0\n3 1 4 1 3 0\n0 0\n", 70, 10,
     "invalid instance: no arc reconnects the subtree of activity 3 cut off activity 4 in pass 1", true},
    {"not linked, late tree", "4 0\n0 2 2 1 3 0 3 1 3 0\n2 1 4 1 3 0\n3 0\n0 0\n", 70, 10,
     "invalid instance: activity 3 cannot join the late tree: not linked to the dummy end through arcs with a "
     "real lag, or its latest start would pass 99999",
     true},
    {"raised lag misses the deadline", "3 0\n0 1 2 1 3 0\n4 1 3 1 1 0\n0 0\n", 30, 2,
     "no feasible schedule: deadline 2 is below the longest path 4 from the dummy start to the dummy end", true},
    {"raised lag misses the deadline, backward", "3 0\n0 1 2 1 3 0\n4 1 3 1 1 0\n0 0\n", 70, 2,
     "no feasible schedule: deadline 2 is below the longest path 4 from the dummy start to the dummy end", true},
};

std::string validinstance()
{
    return readfile(sourcedir() + "/tests/run/instances/D1.gpr");
}

runresult batch(const std::string& middle, int pct, int extra)
{
    std::string dir = scratchdir();
    writefile(dir + "/D1.gpr", validinstance());
    if (!middle.empty())
        writefile(dir + "/D2.gpr", middle);
    writefile(dir + "/D3.gpr", validinstance());
    runresult run = runmaxnpv(dir, "1\n3\n" + std::to_string(pct) + "\n" + std::to_string(extra) + "\n0.01\n", 60);
    fs::remove_all(dir);
    return run;
}

std::string line(const std::string& text, const std::string& head)
{
    size_t at = text.find(head);
    if (at == std::string::npos)
        return "";
    return text.substr(at, text.find('\n', at + 1) - at);
}

}  // namespace

TEST(FaultyInstances, EachGetsItsReportAndTheBatchGoesOn)
{
    for (const fault& f : faults) {
        // The neighbours as they come out with D2 simply missing.
        runresult reference = batch("", f.pct, f.extra);
        runresult run = batch(f.text, f.pct, f.extra);
        ASSERT_EQ(run.status, 0) << f.name << " (124 means it hung): " << run.errors;
        EXPECT_EQ(line(run.console, "\n       D2"), "\n       D2\t\t\t\t\t " + std::string(f.report)) << f.name;
        EXPECT_EQ(line(run.output, "\n    2 "), "\n    2    " + std::string(f.report)) << f.name;
        for (const char* neighbour : {"\n    1 ", "\n    3 "})
            EXPECT_EQ(masktimes(line(run.output, neighbour)), masktimes(line(reference.output, neighbour))) << f.name;
        EXPECT_EQ(masktimes(line(run.output, "\n\n Average")), masktimes(line(reference.output, "\n\n Average")));
        std::string info = line(run.info, "\n   2 : ");
        EXPECT_EQ(info == "\n   2 : ", !f.drawn) << f.name << ": " << info;
    }
}
