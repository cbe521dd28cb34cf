// Malformed and impossible instances in a batch between two valid ones: each
// gets its report, the neighbours are solved as before, and the statistics
// count only them. No run may hang.
#include "support/runexe.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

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
    // Every start must be bounded both ways by arcs, whatever the direction.
    {"not reached, forward", "4 0\n0 1 2 1 3 0\n2 1 4 1 3 0\n3 1 4 1 3 0\n0 0\n", 30, 10,
     "invalid instance: activity 3 is not reached from the dummy start through arcs with a real lag", true},
    {"not reached, backward", "4 0\n0 1 2 1 3 0\n2 1 4 1 3 0\n3 1 4 1 3 0\n0 0\n", 70, 10,
     "invalid instance: activity 3 is not reached from the dummy start through arcs with a real lag", true},
    {"not linked to the end", "4 0\n0 2 2 1 3 0 3 1 3 0\n2 1 4 1 3 0\n3 0\n0 0\n", 70, 10,
     "invalid instance: activity 3 has no path through arcs with a real lag to the dummy end", true},
    // Reached only through a maximal relation, which lands in the reverse pair.
    {"reached only by a maximal relation", "4 0\n0 1 2 1 3 0\n2 2 4 1 3 0 3 2 1 5\n3 1 4 1 3 0\n0 0\n", 30, 10,
     "invalid instance: activity 3 is not reached from the dummy start through arcs with a real lag", true},
    {"earliest start below the floor", "4 0\n0 1 2 1 1 0\n0 1 3 1 1 -5000\n0 1 4 1 3 0\n0 0\n", 30, 10,
     "invalid instance: activity 3 cannot join the early tree: not reached from the dummy start through arcs "
     "with a real lag, or its earliest start is held at -999",
     true},
    {"raised lag misses the deadline", "3 0\n0 1 2 1 3 0\n4 1 3 1 1 0\n0 0\n", 30, 2,
     "no feasible schedule: deadline 2 is below the longest path 4 from the dummy start to the dummy end", true},
    {"raised lag misses the deadline, backward", "3 0\n0 1 2 1 3 0\n4 1 3 1 1 0\n0 0\n", 70, 2,
     "no feasible schedule: deadline 2 is below the longest path 4 from the dummy start to the dummy end", true},
    // The search holds the dummy start at 0 and puts the deadline arc in place
    // of the dummy end's record: lags into the one or out of the other are refused.
    {"relation into the dummy start", "3 0\n0 1 2 1 1 0\n4 2 3 1 3 0 1 1 1 -2\n0 0\n", 70, 3,
     "invalid instance: line 3: activity 2 names the dummy start with a relation of type 1, kind 1; relations into "
     "the dummy start cannot be searched",
     false},
    {"maximal relation into the dummy start", "3 0\n0 1 2 1 3 0\n2 2 3 1 3 0 1 2 4 -2\n0 0\n", 30, 10,
     "invalid instance: line 3: activity 2 names the dummy start with a relation of type 2, kind 4; relations into "
     "the dummy start cannot be searched",
     false},
    {"relation in the dummy end's record", "4 0\n0 2 2 1 1 0 3 1 1 0\n10 1 4 1 3 0\n1 1 4 1 3 0\n0 1 3 1 1 -5\n",
     30, 10,
     "invalid instance: line 5: the dummy end 4 has a relation of type 1, kind 1 to activity 3; relations in the "
     "dummy end's record cannot be searched",
     false},
    {"the dummy end names itself", "3 0\n0 1 2 1 3 0\n1 1 3 1 3 0\n0 1 3 2 2 0\n", 70, 10,
     "invalid instance: line 4: the dummy end 3 has a relation of type 2, kind 2 to activity 3; relations in the "
     "dummy end's record cannot be searched",
     false},
    // An entry of unknown codes sets no lag, yet it lists the pair whose cell a
    // maximal relation of the other record fills.
    {"listed pair into the dummy start", "3 0\n0 2 2 2 1 2 3 1 3 0\n3 2 1 3 1 0 3 1 3 0\n0 0\n", 70, 10,
     "invalid instance: lines 2 and 3: activity 2 names the dummy start, whose record has a maximal relation of kind "
     "1 to it; relations into the dummy start cannot be searched",
     false},
    {"listed pair out of the dummy end", "4 0\n0 2 2 1 3 0 3 1 3 0\n1 2 4 1 3 0 4 2 3 5\n8 1 4 1 3 0\n0 1 2 0 1 0\n",
     30, 10,
     "invalid instance: lines 3 and 5: the dummy end 4 names activity 2, whose record has a maximal relation of kind "
     "3 to the dummy end; relations in the dummy end's record cannot be searched",
     false},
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

// Unknown codes naming the dummy start, or in the dummy end's record, list a
// pair and set no lag; with no maximal relation to fill the pair's cell the
// instance is solved as without them.
TEST(FaultyInstances, UnknownCodesAtTheDummiesAreAccepted)
{
    const char* plain = "4 0\n0 2 2 1 3 0 3 1 3 0\n1 1 4 1 3 0\n8 1 4 1 3 0\n0 0\n";
    const char* withunknown[] = {
        "4 0\n0 3 2 1 3 0 3 1 3 0 1 3 1 0\n1 1 4 1 3 0\n8 1 4 1 3 0\n0 0\n",
        "4 0\n0 2 2 1 3 0 3 1 3 0\n1 2 4 1 3 0 1 1 0 5\n8 1 4 1 3 0\n0 0\n",
        "4 0\n0 2 2 1 3 0 3 1 3 0\n1 1 4 1 3 0\n8 1 4 1 3 0\n0 3 1 0 2 2 2 5 4 3 4 -1 1 7\n",
        // A maximal relation whose reverse pair nobody lists takes no effect.
        "4 0\n0 3 2 1 3 0 3 1 3 0 2 2 1 1\n1 1 4 1 3 0\n8 1 4 1 3 0\n0 0\n",
    };
    for (int pct : {30, 70}) {
        std::string answers = "1 1 " + std::to_string(pct) + " 4 0.05\n";
        std::string dir = scratchdir();
        writefile(dir + "/D1.gpr", plain);
        runresult reference = runmaxnpv(dir, answers, 60);
        ASSERT_NE(reference.output.find("\n    1     "), std::string::npos) << reference.output;
        for (const char* text : withunknown) {
            writefile(dir + "/D1.gpr", text);
            runresult run = runmaxnpv(dir, answers, 60);
            EXPECT_EQ(masktimes(run.output), masktimes(reference.output)) << text;
            EXPECT_EQ(run.info, reference.info) << text;
        }
        fs::remove_all(dir);
    }
}

// Two files that once gave values beyond and below the optimum (-29.27 for
// -39.51, and 139.59 for 119.01), each with the answers that showed it.
TEST(FaultyInstances, RelationsAtTheDummiesAreRefusedWithTheAnswersThatGaveWrongValues)
{
    struct {
        const char* text;
        const char* answers;
        const char* record;
    } cases[] = {
        {"3 0\n0 1 2 1 1 0\n4 2 3 1 3 0 1 1 1 -2\n0 0\n", "1 1 51 3 0.3\n",
         "\n    1    invalid instance: line 3: activity 2 names the dummy start with a relation of type 1, kind 1; "
         "relations into the dummy start cannot be searched"},
        {"4 0\n0 2 2 1 1 0 3 1 1 0\n10 1 4 1 3 0\n1 1 4 1 3 0\n0 1 3 1 1 -5\n", "1 1 50 10 0.01\n",
         "\n    1    invalid instance: line 5: the dummy end 4 has a relation of type 1, kind 1 to activity 3; "
         "relations in the dummy end's record cannot be searched"},
    };
    for (auto c : cases) {
        std::string dir = scratchdir();
        writefile(dir + "/D1.gpr", c.text);
        runresult run = runmaxnpv(dir, c.answers, 60);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, std::string(c.record) +
                                  "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)");
        fs::remove_all(dir);
    }
}

// What stands at D2.gpr, made in the run's directory; D1 and D3 are valid.
struct special {
    const char* name;
    void (*make)(const std::string& path);
    const char* report;  // empty: solved like D1
};

const special specials[] = {
    {"named pipe without a writer", [](const std::string& path) { mkfifo(path.c_str(), 0600); },
     "invalid instance: D2.gpr is not a regular file"},
    {"directory", [](const std::string& path) { fs::create_directory(path); },
     "invalid instance: D2.gpr is not a regular file"},
    {"link to /dev/null", [](const std::string& path) { fs::create_symlink("/dev/null", path); },
     "invalid instance: D2.gpr is not a regular file"},
    {"link to a named pipe",
     [](const std::string& path) {
         mkfifo((path + ".pipe").c_str(), 0600);
         fs::create_symlink(path + ".pipe", path);
     },
     "invalid instance: D2.gpr is not a regular file"},
    {"dangling link", [](const std::string& path) { fs::create_symlink(path + ".gone", path); },
     "problem not found"},
    {"link to a regular file", [](const std::string& path) { fs::create_symlink(path + ".copy", path); }, ""},
};

TEST(FaultyInstances, WhatIsNoRegularFileIsRefusedWithoutBlocking)
{
    for (int pct : {30, 70}) {
        runresult reference = batch("", pct, 10);
        for (const special& s : specials) {
            std::string dir = scratchdir();
            writefile(dir + "/D1.gpr", validinstance());
            writefile(dir + "/D3.gpr", validinstance());
            writefile(dir + "/D2.gpr.copy", validinstance());
            s.make(dir + "/D2.gpr");
            // A blocked open or read would end by the time limit, status 124.
            runresult run = runmaxnpv(dir, "1\n3\n" + std::to_string(pct) + "\n10\n0.01\n", 20);
            ASSERT_EQ(run.status, 0) << s.name << ": " << run.errors;
            std::string record = line(run.output, "\n    2 ");
            if (*s.report) {
                EXPECT_EQ(record, "\n    2    " + std::string(s.report)) << s.name;
                EXPECT_EQ(line(run.info, "\n   2 : "), "\n   2 : ") << s.name;
            } else {
                EXPECT_EQ(masktimes(record).substr(6), masktimes(line(run.output, "\n    1 ")).substr(6)) << s.name;
            }
            // The later instance reads its own file, not what the refused one left.
            EXPECT_EQ(masktimes(line(run.output, "\n    3 ")), masktimes(line(reference.output, "\n    3 "))) << s.name;
            EXPECT_EQ(line(run.info, "\n   3 : "), line(reference.info, "\n   3 : ")) << s.name;
            fs::remove_all(dir);
        }
    }
}
