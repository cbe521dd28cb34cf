// The bundled example instances: the search against exhaustive enumeration
// over many parameter sets, and whole runs against golden files.
#include "input/input.h"
#include "search/enumerate.h"
#include "search/search.h"
#include "store/store.h"
#include "support/runexe.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

static std::string examplesdir()
{
    return sourcedir() + "/examples";
}

// Reads example k into the store from a scratch copy of the examples.
static bool readexample(int k, int pct, int extra)
{
    std::string dir = scratchdir();
    fs::copy_file(examplesdir() + "/D" + std::to_string(k) + ".gpr", dir + "/D" + std::to_string(k) + ".gpr");
    if (chdir(dir.c_str()) != 0)
        return false;
    infofile = std::tmpfile();
    outfile = std::tmpfile();
    probnr = k;
    pctneg = pct;
    dlextra = extra;
    std::snprintf(prefix, sizeof prefix, "D");
    return readproblem() == 1;
}

TEST(Examples, SearchMatchesEnumeration)
{
    for (int k = 1; k <= 3; k++)
        for (int pct : {0, 30, 50, 51, 70, 100})
            for (int extra : {0, 4, 10})
                for (double interest : {0.0, 0.01, 0.05}) {
                    ASSERT_TRUE(readexample(k, pct, extra));
                    rate = interest;
                    enumproblem p;
                    p.rate = interest;
                    for (int i = 0; i < nract; i++) {
                        p.dur.push_back(dur[i]);
                        p.cf.push_back(cf[i]);
                        for (int e = 0; e < nrsuc[i]; e++)
                            p.arcs.push_back({i, sucarc[sucat[i] + e].other, sucarc[sucat[i] + e].lag});
                    }
                    p.arcs.push_back({nract - 1, 0, -deadline});
                    enumresult best = enumerate(p);
                    ASSERT_TRUE(best.feasible);

                    solve();
                    char where[96];
                    std::snprintf(where, sizeof where, "D%d pctneg %d dlextra %d rate %g", k, pct, extra, interest);
                    EXPECT_NEAR(npv, best.value, 1e-9) << where;
                    for (const lagarc& a : p.arcs)
                        EXPECT_GE(st[a.to], st[a.from] + a.lag) << where << " arc " << a.from << "->" << a.to;
                    std::fclose(infofile);
                    std::fclose(outfile);
                }
}

// Whole runs over the examples and a missing D4. The golden files hold the
// masked console, output.txt and info.out; set MAXNPV_WRITE_GOLDEN=1 to
// rewrite them after a deliberate change, and check the diff by hand.
TEST(Examples, WholeRunsMatchGoldenFiles)
{
    struct {
        const char* name;
        const char* answers;
    } runs[] = {{"forward", "1\n4\n50\n10\n0.01\n"}, {"backward", "1\n4\n51\n10\n0.01\n"}};
    std::string golden = sourcedir() + "/tests/search/golden/";
    bool rewrite = std::getenv("MAXNPV_WRITE_GOLDEN") != nullptr;
    for (auto r : runs) {
        std::string dir = scratchdir();
        for (int k = 1; k <= 3; k++)
            fs::copy_file(examplesdir() + "/D" + std::to_string(k) + ".gpr", dir + "/D" + std::to_string(k) + ".gpr");
        runresult run = runmaxnpv(dir, r.answers);
        ASSERT_EQ(run.status, 0) << r.name << ": " << run.errors;
        struct {
            std::string suffix, text;
        } parts[] = {{".console", masktimes(run.console)}, {".output", masktimes(run.output)}, {".info", run.info}};
        for (auto& part : parts) {
            std::string path = golden + r.name + part.suffix;
            if (rewrite)
                writefile(path, part.text);
            EXPECT_EQ(part.text, readfile(path)) << path;
        }
    }
}
