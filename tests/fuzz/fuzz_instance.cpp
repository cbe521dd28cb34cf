// libFuzzer target: any bytes as an instance file, read and searched in both
// directions. A crash, a sanitizer report or a hang is a finding, and so is an
// outcome on an instance of at most 7 activities that exhaustive enumeration
// does not confirm.
#include "input/input.h"
#include "run/run.h"
#include "search/differential.h"
#include "search/search.h"
#include "store/store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

static std::string instancepath;

// The instance as the reader stored it: every listed pair with a lag, the
// dummies' lags raised, before the search replaces the dummy end's list.
static tinymodel storedmodel()
{
    tinymodel m;
    m.dur.assign(dur, dur + nract);
    m.cf.assign(cf, cf + nract);
    for (int i = 0; i < nract; i++)
        for (int k = 0; k < nrsuc[i]; k++) {
            int j = suc[i][k];
            if (lag[i][j] > -999999)
                m.arcs.push_back({i, j, lag[i][j]});
        }
    m.deadline = deadline;
    m.rate = rate;
    m.backward = pctneg > 50;
    return m;
}

// The instance lives in a scratch directory named through the prefix: the
// fuzzer's own paths are relative to the working directory, which stays.
static bool setup()
{
    std::string dir = (std::filesystem::temp_directory_path() / "maxnpv-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data()) || dir.size() + 3 > sizeof prefix)
        std::abort();
    instancepath = dir + "/D1.gpr";
    // The rows and reports are of no interest here.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    std::snprintf(prefix, sizeof prefix, "%s/D", dir.c_str());
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = setup();
    (void)ready;
    std::FILE* f = std::fopen(instancepath.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The dialogue's values vary with the input's length, so that deadlines
    // below the critical path, far deadlines and steep rates are met too.
    const int extras[] = {10, 0, -5, 200000};
    const double rates[] = {0.01, 0.0, 0.5};
    probnr = 1;
    dlextra = extras[size % 4];
    rate = rates[size / 4 % 3];
    for (int pct : {30, 70}) {
        pctneg = pct;
        if (!readproblem())
            continue;
        bool tiny = nract <= 7;
        tinymodel m;
        if (tiny)
            m = storedmodel();
        int solved = nrsolved;
        tstart = readclock();
        solve();
        if (!tiny)
            continue;
        solveroutcome o{nrsolved > solved, npv, nrsolved > solved ? "" : failwhy};
        judgement j = judge(m, o, false, 2e5);
        if (j.is == verdict::differ) {
            std::fprintf(stderr, "\nmaxnpv fuzz: pctneg %d, dlextra %d, rate %g: %s\n", pctneg, dlextra, rate,
                         j.why.c_str());
            std::abort();
        }
    }
    return 0;
}
