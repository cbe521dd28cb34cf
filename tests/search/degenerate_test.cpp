// The degenerate mode of the search: its cuts against a plain reference of the
// lexicographic ratio test, its schedules against exhaustive enumeration, the
// error-stream line, and the pass bound.
#include "search/degenerate.h"
#include "search/enumerate.h"
#include "search/network.h"
#include "search/rows.h"
#include "input/input.h"
#include "search/search.h"
#include "store/store.h"
#include "support/runexe.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Captures what is written to standard error.
class errorcapture {
public:
    errorcapture()
    {
        std::fflush(stderr);
        sink = std::tmpfile();
        saved = dup(STDERR_FILENO);
        dup2(fileno(sink), STDERR_FILENO);
    }
    ~errorcapture()
    {
        restore();
        std::fclose(sink);
    }
    std::string text()
    {
        restore();
        std::rewind(sink);
        std::string all;
        for (int c; (c = std::getc(sink)) != EOF;)
            all += (char)c;
        return all;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
    }
    std::FILE* sink = nullptr;
    int saved = -1;
};

// solve() prints its row; give it somewhere to write, and restore the bounds.
struct degeneratefixture : ::testing::Test {
    void SetUp() override { outfile = std::tmpfile(); }
    void TearDown() override
    {
        setsearchbounds(0, 0);
        std::fclose(outfile);
        outfile = nullptr;
    }
};

// A tiny dense network: the dummy start before and the dummy end after every
// activity, about half of the other pairs with a small lag (zero often), a
// third of those with a maximal lag back that is tight or one unit loose in
// the earliest schedule, and a few entries listed twice. Many arcs are tight,
// so cuts that move no start are common.
struct tinynetwork {
    std::vector<int> dur, cf;
    std::vector<arc> arcs;
    int due = 0;
};

tinynetwork maketiny(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    tinynetwork t;
    int n = pick(5, 8);
    t.dur.assign(n, 0);
    t.cf.assign(n, 0);
    for (int i = 1; i < n - 1; i++) {
        t.dur[i] = pick(0, 3);
        t.cf[i] = pick(-20, 20);
    }
    for (int i = 1; i < n - 1; i++) {
        t.arcs.push_back({0, i, 0});
        t.arcs.push_back({i, n - 1, t.dur[i]});
    }
    std::vector<arc> forward;
    for (int i = 1; i < n - 1; i++)
        for (int j = i + 1; j < n - 1; j++)
            if (pick(0, 1))
                forward.push_back({i, j, pick(-1, 3) * pick(0, 1)});
    // Earliest starts: every arc so far runs to a higher number.
    std::vector<int> early(n, 0);
    for (int j = 1; j < n; j++)
        for (const std::vector<arc>* list : {&t.arcs, &forward})
            for (const arc& a : *list)
                if (a.to == j)
                    early[j] = std::max(early[j], early[a.from] + a.lag);
    for (const arc& a : forward) {
        t.arcs.push_back(a);
        if (pick(0, 2) == 0)
            t.arcs.push_back({a.to, a.from, early[a.from] - early[a.to] - pick(0, 1)});
        if (pick(0, 9) == 0)
            t.arcs.push_back(a);
    }
    t.due = early[n - 1] + pick(0, 3);
    return t;
}

void loadtiny(const tinynetwork& t, double interest)
{
    loadnetwork(t.dur, t.cf, t.arcs, t.due, interest);
}

enumresult optimum(const tinynetwork& t, double interest)
{
    enumproblem p;
    p.dur = t.dur;
    p.cf = t.cf;
    p.rate = interest;
    for (const arc& a : t.arcs)
        p.arcs.push_back({a.from, a.to, a.lag});
    p.arcs.push_back({(int)t.dur.size() - 1, 0, -t.due});
    return enumerate(p);
}

// --- A plain reference of the ratio test: perturbations as dense maps. ---

using rows = std::vector<std::vector<word>>;
using poly = std::map<int, int, std::greater<int>>;  // rank -> coefficient, most significant first

rows copytree()
{
    rows t;
    for (int i = 0; i < nract; i++)
        t.push_back(rowbits(tree[i], nrbin));
    return t;
}

bool holds(const rows& t, int u, int w, bool forward)
{
    return forward ? hasbit(t[u].data(), w) : hasbit(t[w].data(), u);
}

// Arcs outside the tree when the mode began rank above the tree arcs, then
// by tail and head.
int rankof(const rows& began, int u, int w, bool forward)
{
    int outside = holds(began, u, w, forward) ? 0 : 1;
    return (outside * nract + u) * nract + w;
}

void add(poly& p, int rank, int coef)
{
    if ((p[rank] += coef) == 0)
        p.erase(rank);
}

// P(v): the signed e's on the tree path from the root, by plain sweeps over
// the listed arcs until every activity is reached.
std::vector<poly> pathsums(const rows& t, const rows& began, bool forward)
{
    std::vector<poly> p(nract);
    std::vector<bool> known(nract, false);
    known[forward ? 0 : nract - 1] = true;
    for (bool grew = true; grew;) {
        grew = false;
        for (int u = 0; u < nract; u++)
            for (int k = 0; k < nrsuc[u]; k++) {
                int w = sucarc[sucat[u] + k].other;
                if (!holds(t, u, w, forward) || known[u] == known[w])
                    continue;
                int r = rankof(began, u, w, forward);
                if (known[u]) {
                    p[w] = p[u];
                    add(p[w], r, -1);
                    known[w] = true;
                } else {
                    p[u] = p[w];
                    add(p[u], r, 1);
                    known[u] = true;
                }
                grew = true;
            }
    }
    return p;
}

// e(a) + P(w) - P(u) for the arc a from u to w.
poly perturbation(const std::vector<poly>& p, const rows& began, int u, int w, bool forward)
{
    poly s = p[w];
    for (auto [rank, coef] : p[u])
        add(s, rank, -coef);
    add(s, rankof(began, u, w, forward), 1);
    return s;
}

// Sign of slack + perturbation: the real part first, then the leading term.
int lexsign(tick slack, const poly& s)
{
    if (slack != 0)
        return slack > 0 ? 1 : -1;
    return s.empty() ? 0 : (s.begin()->second > 0 ? 1 : -1);
}

poly minus(poly a, const poly& b)
{
    for (auto [rank, coef] : b)
        add(a, rank, -coef);
    return a;
}

// Every listed arc outside the tree has a lexicographically positive perturbed
// slack; tree arcs are tight.
void expectstronglyfeasible(const rows& began, bool forward, const std::string& where)
{
    rows t = copytree();
    std::vector<poly> p = pathsums(t, began, forward);
    for (int u = 0; u < nract; u++)
        for (int k = 0; k < nrsuc[u]; k++) {
            int w = sucarc[sucat[u] + k].other;
            tick slack = st[w] - sucarc[sucat[u] + k].lag - st[u];
            if (holds(t, u, w, forward))
                EXPECT_EQ(slack, 0) << where << " tree arc " << u << "->" << w;
            else
                EXPECT_EQ(lexsign(slack, perturbation(p, began, u, w, forward)), 1)
                    << where << " arc " << u << "->" << w << " slack " << slack;
        }
}

double onepass(bool forward)
{
    depth = 0;
    for (int w = 0; w < nrbin; w++)
        visited[w] = 0;
    iter = iter + 1;
    return forward ? fwdsearch(0) : bwdsearch(nract - 1);
}

// Passes as the driver makes them, K = 1, each cut in the mode held against
// the reference. Returns the number of cuts made in the mode.
int checkcuts(bool forward, const std::string& where)
{
    setsearchbounds(1, 0);
    initsearch();
    if (!(forward ? earlytree() : latetree()))
        return 0;
    double restart = forward ? fwdrestart : bwdrestart;
    rows began;
    std::set<rows> seen;  // trees of the current run of cuts in the mode
    int modecuts = 0;
    for (int pass = 1; pass <= 10000; pass++) {
        rows before = copytree();
        std::vector<tick> startsbefore(st, st + nract);
        bool inmode = degenerate;
        if (onepass(forward) != restart)
            return modecuts;
        notecut();
        if (!inmode) {
            if (degenerate) {
                began = copytree();
                seen = {began};
                expectstronglyfeasible(began, forward, where + " as the mode began");
            }
            continue;
        }
        modecuts++;
        // The reference: every arc the move shortens, by slack and then perturbation.
        std::vector<poly> p = pathsums(before, began, forward);
        const word* members = gathered;
        int bestu = -1, bestw = -1;
        tick bestslack = 0;
        poly best;
        for (int x = 0; x < nract; x++) {
            if (!hasbit(members, x))
                continue;
            int count = forward ? nrsuc[x] : nrpred[x];
            for (int k = 0; k < count; k++) {
                const listarc& entry = forward ? sucarc[sucat[x] + k] : predarc[predat[x] + k];
                int y = entry.other;
                if (hasbit(members, y))
                    continue;
                int u = forward ? x : y, w = forward ? y : x;
                tick slack = startsbefore[w] - entry.lag - startsbefore[u];
                poly s = perturbation(p, began, u, w, forward);
                if (bestu < 0 || lexsign(slack - bestslack, minus(s, best)) < 0)
                    bestu = u, bestw = w, bestslack = slack, best = s;
            }
        }
        if (bestu < 0) {
            ADD_FAILURE() << where << ": a cut without a reconnecting arc in pass " << pass;
            return modecuts;
        }
        EXPECT_EQ(minshift, bestslack) << where << " pass " << pass;
        EXPECT_EQ(forward ? bestfrom : bestto, bestu) << where << " pass " << pass;
        EXPECT_EQ(forward ? bestto : bestfrom, bestw) << where << " pass " << pass;
        EXPECT_EQ(lexsign(bestslack, best), 1) << where << " pass " << pass;
        if (minshift != 0)
            continue;  // starts moved: the mode is over
        expectstronglyfeasible(began, forward, where + " pass " + std::to_string(pass));
        EXPECT_TRUE(seen.insert(copytree()).second) << where << ": a tree came back in pass " << pass;
    }
    ADD_FAILURE() << where << ": no end after 10000 passes";
    return modecuts;
}

}  // namespace

// The mode's rule against the plain reference on hundreds of tiny dense networks, both
// directions: the chosen arc is the least in the lexicographic ratio test,
// every arc outside the tree keeps a positive perturbed slack, and no tree
// comes back while the starts stay.
TEST_F(degeneratefixture, CutsFollowTheLexicographicRatioTest)
{
    int cuts[2] = {0, 0};
    for (unsigned seed = 1; seed <= 400; seed++)
        for (bool forward : {true, false}) {
            tinynetwork t = maketiny(seed);
            loadtiny(t, 0.05);
            cuts[forward] += checkcuts(forward, "seed " + std::to_string(seed) + (forward ? " forward" : " backward"));
        }
    // The networks must exercise the mode in both directions.
    EXPECT_GE(cuts[1], 100);
    EXPECT_GE(cuts[0], 100);
}

// Whatever the bound K, the search ends on the enumerated optimum.
TEST_F(degeneratefixture, TinyNetworksReachTheEnumeratedOptimumWhateverK)
{
    int entered[2] = {0, 0};
    for (unsigned seed = 1; seed <= 300; seed++) {
        tinynetwork t = maketiny(seed);
        for (double interest : {0.0, 0.05}) {
            enumresult best = optimum(t, interest);
            ASSERT_TRUE(best.feasible) << "seed " << seed;
            for (int pct : {30, 70})
                for (int k : {1, 2, 0}) {
                    setsearchbounds(k, 0);
                    loadtiny(t, interest);
                    pctneg = pct;
                    errorcapture quiet;
                    solve();
                    char where[96];
                    std::snprintf(where, sizeof where, "seed %u rate %g pctneg %d K %d", seed, interest, pct, k);
                    ASSERT_EQ(failcode, 0) << where << ": " << failwhy;
                    EXPECT_NEAR(npv, best.value, 1e-9) << where;
                    entered[pct > 50] += degentered > 0;
                }
        }
    }
    EXPECT_GE(entered[0], 50);
    EXPECT_GE(entered[1], 50);
}

// The log of one search's cuts, from the cut hook: for each cut, its pass and
// whether it moved a start, seen from the starts before the pass and after
// the cut. A cut that failed (failcode set) ends the search and counts nowhere.
struct cutlog {
    std::vector<int> passes;
    std::vector<bool> moved;
};
cutlog* logging = nullptr;
std::vector<tick> startsofpass;

double loggedfwd(int root)
{
    startsofpass.assign(st, st + nract);
    return fwdsearch(root);
}
double loggedbwd(int root)
{
    startsofpass.assign(st, st + nract);
    return bwdsearch(root);
}
void logcut(int, int)
{
    if (failcode)
        return;
    logging->passes.push_back(iter);
    logging->moved.push_back(!std::equal(st, st + nract, startsofpass.begin()));
}

// The figures of the error-stream line as the README defines them, from the
// log under a bound K: the mode begins after K cuts in a row that moved no
// start and lasts until the next cut that moves starts.
struct modefigures {
    int from = 0, entered = 0, longest = 0;
};

modefigures figuresof(const cutlog& log, int k)
{
    modefigures f;
    int run = 0;
    bool inmode = false;
    for (std::size_t c = 0; c < log.moved.size(); c++) {
        if (log.moved[c]) {
            run = 0;
            inmode = false;
            continue;
        }
        run++;
        f.longest = std::max(f.longest, run);
        if (!inmode && run >= k) {
            inmode = true;
            f.entered++;
            if (f.from == 0)
                f.from = log.passes[c] + 1;
        }
    }
    return f;
}

// One line per instance that entered the mode, none for the others, with the
// figures that the log of its cuts gives; the line is written whatever the
// outcome. Some instances enter the mode more than once, and some end on a
// run of cuts that moved no start shorter than their longest: at rate 0, where
// the mode lasts until a cut moves starts (at a positive rate the search ends
// in it).
TEST_F(degeneratefixture, ErrorStreamLineInBothDirections)
{
    std::snprintf(prefix, sizeof prefix, "D");
    int lines[2] = {0, 0}, twice = 0, lastshorter = 0;
    for (unsigned seed = 1; seed <= 60; seed++)
        for (int pct : {30, 70})
            for (double interest : {0.05, 0.0}) {
            tinynetwork t = maketiny(seed);
            setsearchbounds(1, 0);
            loadtiny(t, interest);
            pctneg = pct;
            probnr = (int)seed;
            cutlog log;
            logging = &log;
            setsearchhooks({loggedfwd, loggedbwd, logcut});
            errorcapture errors;
            solve();
            std::string text = errors.text();
            setsearchhooks({});
            logging = nullptr;
            modefigures f = figuresof(log, 1);
            std::string where = "seed " + std::to_string(seed) + " pctneg " + std::to_string(pct) + " rate " +
                                std::to_string(interest);
            if (f.entered == 0) {
                EXPECT_EQ(text, "") << where;
                continue;
            }
            char expected[200];
            std::snprintf(expected, sizeof expected,
                          "maxnpv: D%u: degenerate mode from pass %d after 1 cuts that moved no start"
                          " (entered %d %s, longest run %d cuts)\n",
                          seed, f.from, f.entered, f.entered == 1 ? "time" : "times", f.longest);
            EXPECT_EQ(text, expected) << where;
            lines[pct > 50]++;
            twice += f.entered >= 2;
            int lastrun = 0;
            for (std::size_t c = log.moved.size(); c-- > 0 && !log.moved[c];)
                lastrun++;
            lastshorter += lastrun < f.longest;
        }
    EXPECT_GT(lines[0], 5);
    EXPECT_GT(lines[1], 5);
    EXPECT_GT(twice, 0);
    EXPECT_GT(lastshorter, 0);
}

// The mode needs a tree that spans from the root. nospan.gpr (NOTES.md) once
// left one that did not: an entry without a lag onto activity 12, taken for an
// arc of lag -999999, joined the early tree once the dummy end started at
// 1,000,000, and a cut under K = 1 then reconnected by it. Such a pair is no
// arc now, so nothing links activity 12 from the dummy start and the file is
// refused before the search; the give-up stays as a guard that no file
// reaches (the odd files of passes_test.cpp never did, under any K).
TEST_F(degeneratefixture, FileThatOnceLostTheSpanningTreeIsRefusedBeforeTheSearch)
{
    std::string dir = scratchdir();
    writefile(dir + "/D1.gpr", readfile(sourcedir() + "/tests/search/degenerate/nospan.gpr"));
    std::snprintf(prefix, sizeof prefix, "%s/D", dir.c_str());
    probnr = 1;
    pctneg = 30;
    dlextra = 1;
    std::FILE* info = infofile;
    infofile = std::tmpfile();
    int read = readproblem();
    std::fclose(infofile);
    infofile = info;
    std::filesystem::remove_all(dir);
    EXPECT_EQ(read, 0);
    EXPECT_STREQ(failwhy, "activity 12 is not reached from the dummy start through arcs with a real lag");
}

// The default bounds per activity, K = 4 N and P = 1000 N, from N = 2 (the
// dummies alone) to the largest instance.
TEST_F(degeneratefixture, DefaultBoundsPerActivity)
{
    setsearchbounds(0, 0);
    struct {
        int n, k, p;
    } cases[] = {{2, 8, 2000}, {3, 12, 3000}, {100, 400, 100000}, {1000, 4000, 1000000}};
    for (auto c : cases) {
        EXPECT_EQ(zerorunbound(c.n), c.k) << "N " << c.n;
        EXPECT_EQ(passbound(c.n), c.p) << "N " << c.n;
    }
}

// A whole run with the default bounds: a dense network of 88 activities
// enters the mode backward (its value confirmed by maxnpv-verify), a small
// one beside it does not; the records keep their format.
TEST(DegenerateRun, DefaultBoundsWriteOneLineAndKeepTheRecords)
{
    std::string dir = scratchdir();
    writefile(dir + "/D1.gpr", readfile(sourcedir() + "/tests/run/instances/D1.gpr"));
    writefile(dir + "/D2.gpr", readfile(sourcedir() + "/tests/search/degenerate/D2.gpr"));
    runresult run = runmaxnpv(dir, "1\n2\n51\n0\n0.01\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors,
              "maxnpv: D2: degenerate mode from pass 405 after 352 cuts that moved no start"
              " (entered 1 time, longest run 352 cuts)\n");
    std::string masked = masktimes(run.output);
    EXPECT_NE(masked.find("\n    1     4    52.53 "), std::string::npos) << masked;
    EXPECT_NE(masked.find("\n    2   405   648.61 "), std::string::npos) << masked;
}

// The last guard: a search that needs more passes than P fails with code 2;
// one that needs exactly P is solved. The example takes 2 passes forward and
// 3 backward.
TEST_F(degeneratefixture, PassBoundStopsTheSearch)
{
    struct {
        int pct, bound;
        bool solved;
    } cases[] = {{50, 1, false}, {50, 2, true}, {51, 2, false}, {51, 3, true}};
    for (auto c : cases) {
        loadnetwork({0, 2, 3, 0}, {0, 30, -20, 0}, {{0, 1, 0}, {0, 2, 0}, {1, 3, 2}, {2, 3, 3}}, 5, 0.01);
        setsearchbounds(0, c.bound);
        pctneg = c.pct;
        probnr = 7;
        int solvedbefore = nrsolved;
        long at = std::ftell(outfile);
        solve();
        std::string where = "pctneg " + std::to_string(c.pct) + " P " + std::to_string(c.bound);
        EXPECT_EQ(nrsolved - solvedbefore, c.solved ? 1 : 0) << where;
        std::fflush(outfile);
        std::fseek(outfile, at, SEEK_SET);
        std::string record;
        for (int ch; (ch = std::getc(outfile)) != EOF;)
            record += (char)ch;
        std::string report = "\n    7    invalid instance: the search did not finish within " +
                             std::to_string(c.bound) + " passes";
        if (!c.solved)
            EXPECT_EQ(record, report) << where;
        else
            EXPECT_EQ(iter, c.bound) << where;
    }
}
