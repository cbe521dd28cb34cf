// libFuzzer target: any bytes as an instance file, read and searched in both
// directions. A crash, a sanitizer report or a hang is a finding; so is a
// fast routine that disagrees with its plain form on the same bytes (the
// reader, the temporal analysis, the early and late trees, the search passes
// with the trace of their cuts), and an outcome on an instance of at most 7
// activities that exhaustive enumeration does not confirm.
#include "input/input.h"
#include "input/plainreader.h"
#include "input/readout.h"
#include "run/run.h"
#include "search/differential.h"
#include "search/plainpasses.h"
#include "search/search.h"
#include "search/sweeps.h"
#include "store/store.h"
#include "temporal/plain.h"
#include "temporal/temporal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

static std::string instancepath;

[[noreturn]] static void disagree(const char* what, const std::string& why)
{
    std::fprintf(stderr, "\nmaxnpv fuzz: pctneg %d, dlextra %d, rate %g: %s: %s\n", pctneg, dlextra, rate, what,
                 why.c_str());
    std::abort();
}

// N of the last instance whose lags were converted: every cell written since
// the plain reader last reset the whole matrix lies in rows and columns below
// it or below the current N, so the cells compared there are all that can
// differ.
static int lastconverted = 0;

// The file through the buffered reader, then through the plain one, which
// leaves the store for what follows. Returns the result; converted tells
// whether the read got as far as the lag matrix.
static int readboth(bool& converted)
{
    static readout fast, plain;
    readwith(readproblem, 0, fast);
    int span = std::max(lastconverted, convertedlags(fast) ? nract : 0);
    takelag(fast, span);
    readwith(plainreadproblem, 0, plain);
    takelag(plain, span);
    std::string why = difference(fast, plain);
    if (!why.empty())
        disagree("reader", why);
    converted = convertedlags(plain);
    if (converted)
        lastconverted = nract;
    return plain.result;
}

// The worklist earliest starts against the whole passes, on the lags as the
// reader left them: raised for the dummies after a read, as read when it
// found no feasible schedule.
static void comparetemporal()
{
    std::snprintf(failwhy, sizeof failwhy, "%s", whyunset);
    int plainresult = plaintemporal();
    std::string plainwhy = failwhy;
    std::vector<int> plainstarts(st, st + nract);
    std::snprintf(failwhy, sizeof failwhy, "%s", whyunset);
    int fastresult = earlystart();
    if (fastresult != plainresult || plainwhy != failwhy)
        disagree("earliest starts", "result " + std::to_string(fastresult) + " \"" + failwhy + "\" against " +
                                        std::to_string(plainresult) + " \"" + plainwhy + "\"");
    if (plainresult && !std::equal(plainstarts.begin(), plainstarts.end(), st))
        disagree("earliest starts", "the starts differ");
}

// What a starting tree leaves: result, reason, starts, every tree word and
// the deadline arc; the lists it replaces by that arc are put back first.
struct treeoutcome {
    int result = 0;
    std::string why;
    std::vector<int> starts;
    std::vector<word> rows;
    std::vector<int> deadlinearc;
    bool operator==(const treeoutcome&) const = default;
};

struct listsasread {
    std::vector<int> endsucs, startpreds;
    int endlag = 0;
};

static void putlistsback(const listsasread& lists)
{
    int last = nract - 1;
    nrsuc[last] = (int)lists.endsucs.size();
    std::copy(lists.endsucs.begin(), lists.endsucs.end(), suc[last]);
    nrpred[0] = (int)lists.startpreds.size();
    std::copy(lists.startpreds.begin(), lists.startpreds.end(), pred[0]);
    lag[last][0] = lists.endlag;
    filllistarcs();
}

static treeoutcome runtree(int (*form)(), const listsasread& lists)
{
    putlistsback(lists);
    initsearch();
    std::snprintf(failwhy, sizeof failwhy, "%s", whyunset);
    treeoutcome o;
    o.result = form();
    o.why = failwhy;
    o.starts.assign(st, st + nract);
    for (int i = 0; i < nract; i++)
        o.rows.insert(o.rows.end(), tree[i], tree[i] + maxbin + 1);
    int last = nract - 1;
    o.deadlinearc = {nrsuc[last], suc[last][0], nrpred[0], pred[0][0], lag[last][0]};
    return o;
}

// Both trees in their fast and plain forms; the late one only under a
// deadline that the search takes on, below the latest starts' marker.
static void comparetrees()
{
    int last = nract - 1;
    listsasread lists{std::vector<int>(suc[last], suc[last] + nrsuc[last]),
                      std::vector<int>(pred[0], pred[0] + nrpred[0]), lag[last][0]};
    if (!(runtree(earlytree, lists) == runtree(sweptearlytree, lists)))
        disagree("early tree", "the trees differ");
    if (deadline <= latemarker && !(runtree(latetree, lists) == runtree(sweptlatetree, lists)))
        disagree("late tree", "the trees differ");
    putlistsback(lists);
}

// What a whole search leaves, with the trace of its cuts (the cut tree arc,
// the entering arc, the shift of every pass that cut).
struct cutnote {
    int a, j, from, to, shift;
    bool operator==(const cutnote&) const = default;
};
struct searchoutcome {
    std::vector<cutnote> cuts;
    std::vector<int> starts;
    std::vector<word> rows;
    int iter = 0, failcode = 0;
    std::uint64_t npvbits = 0;
    std::string why;
    bool solved = false;
    bool operator==(const searchoutcome&) const = default;
};

static std::vector<cutnote>* cutlog;

static void notecut(int a, int j)
{
    cutlog->push_back({a, j, bestfrom, bestto, minshift});
}

// One whole search of the instance read, with the plain passes or the fast ones.
static searchoutcome runsearch(bool plain, const listsasread& lists)
{
    putlistsback(lists);
    searchoutcome o;
    cutlog = &o.cuts;
    plaincutmade = notecut;
    setsearchhooks({plain ? plainfwdsearch : nullptr, plain ? plainbwdsearch : nullptr, notecut});
    std::snprintf(failwhy, sizeof failwhy, "%s", whyunset);
    int solved = nrsolved;
    tstart = readclock();
    solve();
    setsearchhooks({});
    plaincutmade = nullptr;
    o.solved = nrsolved > solved;
    o.iter = iter;
    o.failcode = failcode;
    o.why = failwhy;
    std::memcpy(&o.npvbits, &npv, sizeof npv);
    o.starts.assign(st, st + nract);
    for (int i = 0; i < nract; i++)
        o.rows.insert(o.rows.end(), tree[i], tree[i] + nrbin);
    return o;
}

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
// output.txt and info.out go to scratch files that each read empties, so that
// both readers' texts can be compared.
static bool setup()
{
    std::string dir = (std::filesystem::temp_directory_path() / "maxnpv-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data()) || dir.size() + 3 > sizeof prefix)
        std::abort();
    instancepath = dir + "/D1.gpr";
    // The rows are of no interest here.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    infofile = std::tmpfile();
    outfile = std::tmpfile();
    if (!infofile || !outfile)
        std::abort();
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
        bool converted = false;
        int result = readboth(converted);
        // The cash flows are all that pctneg changes before the search.
        bool first = pct == 30;
        if (first && converted)
            comparetemporal();
        if (!result)
            continue;
        if (first)
            comparetrees();
        bool tiny = nract <= 7;
        tinymodel m;
        if (tiny)
            m = storedmodel();
        // The plain passes first, then the fast ones, whose schedule stays.
        int last = nract - 1;
        listsasread lists{std::vector<int>(suc[last], suc[last] + nrsuc[last]),
                          std::vector<int>(pred[0], pred[0] + nrpred[0]), lag[last][0]};
        searchoutcome plain = runsearch(true, lists);
        searchoutcome fast = runsearch(false, lists);
        if (!(fast == plain))
            disagree("search passes", "the fast passes end otherwise than the plain ones: \"" + fast.why +
                                          "\" against \"" + plain.why + "\"");
        if (!tiny)
            continue;
        solveroutcome o{fast.solved, npv, fast.solved ? "" : failwhy};
        judgement j = judge(m, o, false, 2e5);
        if (j.is == verdict::differ)
            disagree("enumeration", j.why);
    }
    return 0;
}
