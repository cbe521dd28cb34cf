// The search passes against their plain form (search/plainpasses.h). Whole
// searches run through the same driver, once with the plain passes and once
// with fwdsearch and bwdsearch, and must agree on every cut (the cut tree arc,
// the entering arc, the shift), every pass's root value to the bit, the final
// starts and tree rows, iter, npv to the bit, the failure code and reason, the
// degenerate mode's figures, the record written and the error-stream line.
// The instances: generated ones of every relation kind, with maximal lags and
// the generator's faults, renumbered so that member numbers run against the
// depth-first order, and with many ties of slack; tiny dense networks with
// repeated entries under small bounds K, which enter the degenerate mode;
// drawn files with odd relation codes; and the public sets.
#include "gen/gen.h"
#include "import/sch.h"
#include "input/input.h"
#include "run/run.h"
#include "search/network.h"
#include "search/plainpasses.h"
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"
#include "support/instance.h"
#include "support/runexe.h"
#include "support/publicsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pthread.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sanitizer build (a debug build) runs a share of the instances.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr int scale = 6;
#else
constexpr int scale = 1;
#endif

struct cutnote {
    int a, j, from, to;
    tick shift;
    bool operator==(const cutnote&) const = default;
};

// Everything a search leaves that the two forms must share.
struct searchrecord {
    std::vector<cutnote> cuts;
    std::vector<std::uint64_t> roots;  // bits of every pass's root value
    std::vector<tick> starts;
    std::vector<word> rows;            // words 0..nrbin-1 of tree[0..N-1]
    int iter = 0, failcode = 0, degentered = 0, degenfrom = 0, longestrun = 0;
    std::uint64_t npv = 0;
    std::string failwhy, record, errors;
};

searchrecord* recording = nullptr;

std::uint64_t bitsof(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

void notecutof(int a, int j)
{
    recording->cuts.push_back({a, j, bestfrom, bestto, minshift});
}
double rooted(double r)
{
    recording->roots.push_back(bitsof(r));
    return r;
}
double fastfwd(int root)
{
    return rooted(fwdsearch(root));
}
double fastbwd(int root)
{
    return rooted(bwdsearch(root));
}
double plainfwd(int root)
{
    return rooted(plainfwdsearch(root));
}
double plainbwd(int root)
{
    return rooted(plainbwdsearch(root));
}

// The lists that the deadline arc replaces, as the instance was read.
struct listsasread {
    std::vector<listarc> endsucs, startpreds;
};

listsasread keeplists()
{
    int last = nract - 1;
    return {std::vector<listarc>(sucarc + sucat[last], sucarc + sucat[last] + nrsuc[last]),
            std::vector<listarc>(predarc + predat[0], predarc + predat[0] + nrpred[0])};
}

void putlistsback(const listsasread& lists)
{
    int last = nract - 1;
    nrsuc[last] = (int)lists.endsucs.size();
    std::copy(lists.endsucs.begin(), lists.endsucs.end(), sucarc + sucat[last]);
    nrpred[0] = (int)lists.startpreds.size();
    std::copy(lists.startpreds.begin(), lists.startpreds.end(), predarc + predat[0]);
}

std::string readall(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string all;
    for (int c; (c = std::getc(f)) != EOF;)
        all += (char)c;
    return all;
}

// The record file and the error stream of one search, each a scratch file
// emptied before the search; standard output (the console rows) goes to
// /dev/null while the instances run.
class streams {
public:
    streams()
    {
        std::fflush(stdout);
        savedout = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
        savedinfo = infofile;
        savedoutfile = outfile;
        infofile = std::fopen("/dev/null", "w");
        outfile = std::tmpfile();
        errors = std::tmpfile();
    }
    ~streams()
    {
        std::fflush(stdout);
        dup2(savedout, STDOUT_FILENO);
        close(savedout);
        std::fclose(infofile);
        std::fclose(outfile);
        std::fclose(errors);
        infofile = savedinfo;
        outfile = savedoutfile;
    }
    void begin()
    {
        empty(outfile);
        empty(errors);
        std::fflush(stderr);
        savederr = dup(STDERR_FILENO);
        dup2(fileno(errors), STDERR_FILENO);
    }
    void end(searchrecord& r)
    {
        std::fflush(stderr);
        dup2(savederr, STDERR_FILENO);
        close(savederr);
        r.record = masktimes(readall(outfile));
        r.errors = readall(errors);
    }

private:
    static void empty(std::FILE* f)
    {
        std::fflush(f);
        std::rewind(f);
        if (ftruncate(fileno(f), 0) != 0)
            std::perror("ftruncate");
    }
    int savedout, savederr = -1;
    std::FILE *savedinfo, *savedoutfile, *errors;
};

// One whole search of the instance in the store with one form of the passes.
searchrecord search(bool plain, const listsasread& lists, streams& io)
{
    putlistsback(lists);
    searchrecord r;
    recording = &r;
    plaincutmade = notecutof;
    setsearchhooks({plain ? plainfwd : fastfwd, plain ? plainbwd : fastbwd, notecutof});
    std::snprintf(failwhy, sizeof failwhy, "(not written)");
    io.begin();
    tstart = readclock();
    solve();
    io.end(r);
    setsearchhooks({});
    plaincutmade = nullptr;
    recording = nullptr;
    r.iter = iter;
    r.failcode = failcode;
    r.failwhy = failwhy;
    r.npv = bitsof(npv);
    r.degentered = degentered;
    r.degenfrom = degenfrom;
    r.longestrun = longestrun;
    r.starts.assign(st, st + nract);
    for (int i = 0; i < nract; i++) {
        std::vector<word> bits = rowbits(tree[i], nrbin);
        r.rows.insert(r.rows.end(), bits.begin(), bits.end());
    }
    return r;
}

std::string text(const cutnote& c)
{
    char t[96];
    std::snprintf(t, sizeof t, "cut %d-%d, entering %d-%d, shift %lld", c.a, c.j, c.from, c.to, c.shift);
    return t;
}

// The first thing in which two searches differ, or "" when they agree.
std::string difference(const searchrecord& fast, const searchrecord& plain)
{
    for (std::size_t p = 0; p < std::min(fast.cuts.size(), plain.cuts.size()); p++)
        if (!(fast.cuts[p] == plain.cuts[p]))
            return "cut " + std::to_string(p + 1) + ": " + text(fast.cuts[p]) + " against " + text(plain.cuts[p]);
    if (fast.cuts.size() != plain.cuts.size())
        return std::to_string(fast.cuts.size()) + " cuts against " + std::to_string(plain.cuts.size());
    for (std::size_t p = 0; p < std::min(fast.roots.size(), plain.roots.size()); p++)
        if (fast.roots[p] != plain.roots[p])
            return "root value of pass " + std::to_string(p + 1);
    if (fast.roots.size() != plain.roots.size())
        return std::to_string(fast.roots.size()) + " passes against " + std::to_string(plain.roots.size());
    if (fast.iter != plain.iter)
        return "iter " + std::to_string(fast.iter) + " against " + std::to_string(plain.iter);
    if (fast.failcode != plain.failcode || fast.failwhy != plain.failwhy)
        return "failure " + std::to_string(fast.failcode) + " \"" + fast.failwhy + "\" against " +
               std::to_string(plain.failcode) + " \"" + plain.failwhy + "\"";
    if (fast.npv != plain.npv)
        return "the bits of npv";
    for (std::size_t i = 0; i < fast.starts.size(); i++)
        if (fast.starts[i] != plain.starts[i])
            return "start of activity " + std::to_string(i);
    if (fast.rows != plain.rows)
        return "the tree rows";
    if (fast.degentered != plain.degentered || fast.degenfrom != plain.degenfrom ||
        fast.longestrun != plain.longestrun)
        return "the degenerate mode's figures";
    if (fast.record != plain.record)
        return "record \"" + fast.record + "\" against \"" + plain.record + "\"";
    if (fast.errors != plain.errors)
        return "error stream \"" + fast.errors + "\" against \"" + plain.errors + "\"";
    return "";
}

// What the compared searches covered.
struct tally {
    int searches = 0, solved = 0, cuts = 0, zerocuts = 0, inmode = 0, largest = 0, mostpasses = 0;
    long long replayed = 0;  // blocks the fast passes replayed
    long long resumed = 0;   // fast passes taken up where the last one cut
    int onelink = 0;         // searches with a tree arc linked at one end only, which replay nothing
    std::map<std::string, int> failures;
    std::vector<std::string> differences;
};

std::string category(const std::string& reason)
{
    for (const char* kind : {"cannot join the early tree", "cannot join the late tree", "is below the longest path",
                             "no arc reconnects", "the limit of the latest starts", "beyond the range of a double",
                             "did not finish within"})
        if (reason.find(kind) != std::string::npos)
            return kind;
    return reason;
}

// Both forms on the instance in the store; a difference is kept with its name.
void compare(tally& t, streams& io, const std::string& name)
{
    listsasread lists = keeplists();
    searchrecord plain = search(true, lists, io);
    long long replayedbefore = blocksreplayed, resumedbefore = passesresumed;
    searchrecord fast = search(false, lists, io);
    t.replayed += blocksreplayed - replayedbefore;
    t.resumed += passesresumed - resumedbefore;
    t.onelink += passesmadefor != 0 && !bothlinks;
    // With the store's limit raised to 20,000 the same search, but where the limit 1000
    // refuses a backward deadline beyond its latest starts' marker, which 20,000 takes.
    setmaxact(20000);
    searchrecord raised = search(false, lists, io);
    setmaxact(1000);
    putlistsback(lists);
    if (fast.failwhy.find("the limit of the latest starts") == std::string::npos) {
        std::string atlimit = difference(raised, fast);
        if (!atlimit.empty() && t.differences.size() < 10)
            t.differences.push_back(name + ", limit 20000 against 1000: " + atlimit);
    }
    t.searches++;
    t.largest = std::max(t.largest, nract);
    t.mostpasses = std::max(t.mostpasses, plain.iter);
    t.cuts += (int)plain.cuts.size();
    for (const cutnote& c : plain.cuts)
        t.zerocuts += c.shift == 0;
    t.inmode += plain.degentered > 0;
    if (plain.record.find("invalid instance") == std::string::npos &&
        plain.record.find("no feasible schedule") == std::string::npos)
        t.solved++;
    else
        t.failures[category(plain.failwhy)]++;
    std::string why = difference(fast, plain);
    if (!why.empty() && t.differences.size() < 10)
        t.differences.push_back(name + ": " + why);
}

void report(const char* what, const tally& t)
{
    std::printf("%s: %d searches compared (up to %d activities, %d passes), %d solved, %d cuts (%d moved no start), "
                "%d entered the degenerate mode; %lld blocks replayed, %lld passes taken up at the last cut, "
                "%d searches with a tree arc linked at one end\n",
                what, t.searches, t.largest, t.mostpasses, t.solved, t.cuts, t.zerocuts, t.inmode, t.replayed,
                t.resumed, t.onelink);
    for (const auto& [kind, count] : t.failures)
        std::printf("  failed, %s: %d\n", kind.c_str(), count);
    for (const std::string& why : t.differences)
        ADD_FAILURE() << why;
}

// A scratch directory for D1.gpr, named through the prefix.
struct scratchinstance {
    std::string file;
    scratchinstance()
    {
        std::string dir = scratchdir();
        file = dir + "/D1.gpr";
        std::snprintf(prefix, sizeof prefix, "%s/D", dir.c_str());
        probnr = 1;
    }
    ~scratchinstance() { fs::remove_all(fs::path(file).parent_path()); }
    // Reads the file as the solver reads an instance; false when it refuses it.
    bool read(int pct, int extra)
    {
        pctneg = pct;
        dlextra = extra;
        return readproblem() == 1;
    }
};

// The search parameters of the k-th run: rates, and now and then small bounds
// K (so that the degenerate mode begins) or P (so that the search gives up).
struct runparams {
    double rate;
    int k, p;
};

runparams paramsof(int k, bool smallk)
{
    const double rates[] = {0.01, 0.0, 0.05, 0.001, 0.01, 0.5};
    runparams r{rates[k % 6], 0, 0};
    if (smallk && k % 5 == 1)
        r.k = 1 + k / 5 % 3;
    if (k % 17 == 3)
        r.p = 1 + k % 4;
    return r;
}

// Both directions on the file in the scratch directory.
void bothdirections(tally& t, streams& io, scratchinstance& s, int k, int extra, const std::string& name,
                    bool smallk = true)
{
    runparams r = paramsof(k, smallk);
    for (int pct : {30, 70}) {
        if (!s.read(pct, extra)) {
            t.failures["refused by the reader"]++;
            continue;
        }
        rate = r.rate;
        setsearchbounds(r.k, r.p);
        compare(t, io, name + " pctneg " + std::to_string(pct) + " rate " + std::to_string(r.rate) + " K " +
                           std::to_string(r.k) + " P " + std::to_string(r.p));
        setsearchbounds(0, 0);
    }
}

}  // namespace

// Generated instances: every relation kind, maximal lags, the faults, from 3 to
// 1000 activities, as generated and renumbered at random (the dummies stay
// first and last), at several dlextra and rates.
TEST(Passes, SameSearchAsPlainPassesOnGeneratedInstances)
{
    struct genset {
        const char* what;
        int count;
        gen::range acts;
        double succ, maxshare;
        std::vector<int> kinds;
        unsigned faults;
        bool renumber;
        gen::range dur{0, 10}, lag{-10, 15};
        gen::range comps{0, 0};  // the public sets' shape where given
    } sets[] = {
        {"small", 900, {1, 30}, 2, 0.2, {1, 1, 1, 1}, 0, false},
        {"small renumbered", 900, {1, 30}, 2, 0.3, {1, 1, 1, 1}, 0, true},
        {"ties", 600, {1, 40}, 2, 0.3, {1, 1, 1, 1}, 0, true, {0, 1}, {0, 1}},
        {"ties, start-to-start", 300, {1, 80}, 3, 0.5, {1, 0, 0, 0}, 0, false, {0, 0}, {0, 0}},
        {"start-to-finish", 200, {1, 60}, 2, 0.2, {0, 1, 0, 0}, 0, true},
        {"finish-to-start", 200, {1, 60}, 2, 0.2, {0, 0, 1, 0}, 0, false},
        {"finish-to-finish", 200, {1, 60}, 2, 0.2, {0, 0, 0, 1}, 0, true},
        {"no maximal lags", 200, {1, 100}, 2, 0.0, {1, 1, 1, 1}, 0, false},
        {"maximal lags everywhere", 200, {1, 100}, 2, 1.0, {1, 1, 1, 1}, 0, true},
        {"cycle", 60, {1, 60}, 2, 0.3, {1, 1, 1, 1}, gen::fault_cycle, false},
        {"unreached", 150, {1, 100}, 2, 0.2, {1, 1, 1, 1}, gen::fault_unreached, true},
        {"deadend", 150, {1, 100}, 2, 0.2, {1, 1, 1, 1}, gen::fault_deadend, false},
        {"loosemax", 150, {1, 100}, 2, 0.4, {1, 1, 1, 1}, gen::fault_loosemax, true},
        {"badsucc", 30, {1, 30}, 2, 0.2, {1, 1, 1, 1}, gen::fault_badsucc, false},
        {"truncated", 30, {1, 30}, 2, 0.2, {1, 1, 1, 1}, gen::fault_truncated, false},
        {"medium", 200, {30, 300}, 3, 0.2, {1, 1, 1, 1}, 0, false},
        {"medium renumbered", 100, {30, 300}, 3, 0.2, {1, 1, 1, 1}, 0, true},
        {"large", 10, {500, 998}, 3, 0.2, {1, 1, 1, 1}, 0, false},
        {"large renumbered", 6, {500, 998}, 3, 0.2, {1, 1, 1, 1}, 0, true},
        {"the public sets' shape", 500, {1, 300}, 0, 0, {0, 0, 1, 0}, 0, false, {1, 10}, {-2, 2}, {1, 8}},
        {"the public sets' shape renumbered", 300, {1, 300}, 0, 0, {1, 1, 1, 1}, 0, true, {1, 10}, {-2, 2}, {1, 8}},
        {"the public sets' shape, ties", 300, {1, 200}, 0, 0, {1, 0, 0, 0}, 0, true, {0, 1}, {0, 1}, {1, 8}},
        {"the public sets' shape with a cycle", 60, {2, 200}, 0, 0, {0, 0, 1, 0}, gen::fault_cycle, false, {1, 10},
         {-2, 2}, {1, 8}},
        {"the public sets' shape, 500 activities", 12, {498, 498}, 0, 0, {0, 0, 1, 0}, 0, false, {1, 10}, {-2, 2},
         {9, 13}},
        {"the public sets' shape, 1000 activities", 4, {998, 998}, 0, 0, {0, 0, 1, 0}, 0, true, {1, 10}, {-2, 2},
         {15, 25}},
    };
    const int extras[] = {10, 0, 3, 37, 2000};

    scratchinstance scratch;
    tally t;
    {
        streams io;
        std::uint64_t seed = 71;
        for (const genset& s : sets) {
            gen::params p;
            p.acts = s.acts;
            p.succ = s.succ;
            p.maxshare = s.maxshare;
            std::copy(s.kinds.begin(), s.kinds.end(), p.kinds);
            p.faults = s.faults;
            p.dur = s.dur;
            p.lag = s.lag;
            p.comps = s.comps;
            p.seed = seed++;
            if (!gen::check(p).empty()) {
                t.differences.push_back(std::string(s.what) + ": " + gen::check(p));
                continue;
            }
            std::mt19937 renumbering((unsigned)p.seed);
            int count = std::max(1, s.count / scale);
            for (int k = 1; k <= count; k++) {
                gen::instance inst = gen::generate(p, k);
                if (s.renumber) {
                    int n = (int)inst.acts.size();
                    std::vector<int> to(n);
                    for (int i = 0; i < n; i++)
                        to[i] = i;
                    for (int i = n - 2; i > 1; i--)
                        std::swap(to[i], to[1 + (int)(renumbering() % (unsigned)i)]);
                    std::vector<gen::activity> acts(n);
                    for (int i = 0; i < n; i++) {
                        acts[to[i]] = inst.acts[i];
                        for (gen::entry& e : acts[to[i]].entries)
                            e.succ = to[e.succ];
                    }
                    inst.acts = acts;
                }
                writefile(scratch.file, gen::gprtext(inst, p));
                bothdirections(t, io, scratch, k, extras[k % 5], std::string(s.what) + " #" + std::to_string(k));
            }
        }
    }
    report("generated", t);
    EXPECT_GE(t.searches, 8000 / scale);
    EXPECT_GE(t.cuts, 100000 / scale);
    EXPECT_GE(t.zerocuts, 10000 / scale);
    EXPECT_GE(t.inmode, 400 / scale);
    EXPECT_GE(t.failures["did not finish within"], 100 / scale);
    EXPECT_GE(t.failures["beyond the range of a double"], 20 / scale);
    // Passes taken up at the last cut replay fewer blocks than whole ones.
    EXPECT_GE(t.replayed, 500000 / scale);
}

// Every arc tight at the earliest starts: each activity of duration 1 linked from the dummy
// start and to the dummy end, with start-to-start arcs of lag 0 to random later ones. Most
// cuts move no start, and the passes are taken up at the last cut, often before the cut
// subtree where bestto was entered earlier or in a block. Long lists that name an activity
// twice, apart, hold the place of its first entry.
TEST(Passes, SameSearchAsPlainPassesOnZeroLagNetworks)
{
    scratchinstance scratch;
    tally t;
    {
        streams io;
        std::mt19937 rng(2202);
        auto pick = [&rng](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
        int count = 1500 / scale;
        for (int k = 1; k <= count; k++) {
            int n = k % 50 == 0 ? pick(300, 1000) : pick(3, 120);
            // Now and then lists longer than the index's threshold, repeating an entry further on.
            int draws = pick(1, k % 4 == 0 ? 70 : 15);
            std::vector<activity> acts(n);
            for (int i = 1; i < n - 1; i++) {
                acts[i].dur = 1;
                acts[0].successors.push_back({i + 1, 1, 1, 0});
                std::vector<int> later;
                for (int d = 0; d < draws; d++)
                    later.push_back(pick(i + 1, n - 1));
                std::sort(later.begin(), later.end());
                later.erase(std::unique(later.begin(), later.end()), later.end());
                for (int j : later)
                    if (j != n - 1)
                        acts[i].successors.push_back({j + 1, 1, 1, 0});
                acts[i].successors.push_back({n, 1, 1, 0});
                if (acts[i].successors.size() > 2 && pick(0, 2) == 0)
                    acts[i].successors.push_back(acts[i].successors[(std::size_t)pick(0, 1)]);
            }
            writefile(scratch.file, instancetext(acts));
            bothdirections(t, io, scratch, k, k % 3 == 0 ? 0 : 10, "zero lags #" + std::to_string(k));
        }
    }
    report("zero lags", t);
    EXPECT_GE(t.zerocuts, 20000 / scale);
    EXPECT_GE(t.inmode, 100 / scale);
    EXPECT_GE(t.resumed, 20000 / scale);
}

// Tiny dense networks put straight into the store: many tight arcs, maximal
// lags back, entries listed twice and an arc both ways, so that cuts often
// move no start and tie on slack; under bounds K of 1 to 3 most of them enter
// the degenerate mode. With outofend, arcs leave the dummy end, tight at the
// earliest starts: the early tree may take one, which keeps only the link at its
// head once the deadline arc has replaced the dummy end's list, and the passes
// then replay no block.
tally tinydense(int count, bool outofend)
{
    tally t;
    streams io;
    for (int seed = 1; seed <= count; seed++) {
        std::mt19937 rng((unsigned)seed);
        auto pick = [&rng](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
        int n = pick(4, 12);
        std::vector<int> durations(n, 0), cashflows(n, 0);
        for (int i = 1; i < n - 1; i++) {
            durations[i] = pick(0, 3);
            cashflows[i] = pick(-20, 20);
        }
        std::vector<arc> arcs;
        std::vector<int> early(n, 0);
        for (int i = 1; i < n - 1; i++)
            arcs.push_back({0, i, 0});
        for (int i = 1; i < n - 1; i++)
            for (int j = i + 1; j < n - 1; j++)
                if (pick(0, 1)) {
                    int l = pick(-1, 3) * pick(0, 1);
                    arcs.push_back({i, j, l});
                    early[j] = std::max(early[j], early[i] + l);
                    if (pick(0, 9) == 0)
                        arcs.push_back({i, j, l});
                }
        std::vector<arc> back;
        for (const arc& a : arcs)
            if (a.from > 0 && pick(0, 2) == 0)
                back.push_back({a.to, a.from, early[a.from] - early[a.to] - pick(0, 1)});
        arcs.insert(arcs.end(), back.begin(), back.end());
        for (int i = 1; i < n - 1; i++) {
            arcs.push_back({i, n - 1, durations[i]});
            early[n - 1] = std::max(early[n - 1], early[i] + durations[i]);
        }
        if (outofend)
            for (int i = 1; i < n - 1; i++)
                if (pick(0, 2) == 0)
                    arcs.push_back({n - 1, i, early[i] - early[n - 1]});
        std::shuffle(arcs.begin(), arcs.end(), rng);
        int due = early[n - 1] + pick(0, 3);
        for (int k : {1, 2, 3, 0})
            for (int pct : {30, 70}) {
                double interest = seed % 3 == 0 ? 0.0 : 0.05;
                loadnetwork(durations, cashflows, arcs, due, interest);
                pctneg = pct;
                probnr = seed;
                setsearchbounds(k, 0);
                compare(t, io, "seed " + std::to_string(seed) + " K " + std::to_string(k) + " pctneg " +
                                   std::to_string(pct));
                setsearchbounds(0, 0);
            }
    }
    return t;
}

TEST(Passes, SameSearchAsPlainPassesOnTinyDenseNetworks)
{
    tally t = tinydense(3000 / scale, false);
    report("tiny dense", t);
    EXPECT_GE(t.inmode, 3000 / scale);
    EXPECT_GE(t.zerocuts, 10000 / scale);
    EXPECT_GE(t.replayed, 10000 / scale);
}

TEST(Passes, SameSearchAsPlainPassesWhereTreeArcsLeaveTheDummyEnd)
{
    tally t = tinydense(1000 / scale, true);
    report("tiny dense, arcs out of the dummy end", t);
    EXPECT_GE(t.onelink, 200 / scale);
}

// Drawn files of 3 to 9 activities with every relation code, known or not,
// entries naming the dummies or the activity itself, and repeated entries.
// Entries that set no lag make no arc, and an activity they alone would link
// to a dummy gets the file refused, so many files are drawn; smallk puts many
// of them under small bounds K.
tally oddfiles(unsigned seed, bool smallk)
{
    scratchinstance scratch;
    tally t;
    {
        streams io;
        std::mt19937 rng(seed);
        auto pick = [&rng](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
        // About two files in five are read through, so that the counts below are met
        // in the sanitizer build's share too.
        int count = 6000 / scale;
        for (int k = 1; k <= count; k++) {
            int n = pick(3, 9);
            std::vector<activity> acts(n);
            for (int i = 0; i < n; i++)
                acts[i].dur = i == 0 || i == n - 1 ? 0 : pick(0, 5);
            for (int j = 2; j < n; j++)
                if (pick(0, 9) > 0)
                    acts[0].successors.push_back({j, 1, 1, 0});
            for (int i = 1; i < n - 1; i++)
                if (pick(0, 9) > 0)
                    acts[i].successors.push_back({n, 1, 3, pick(0, 2)});
            for (int i = 0; i < n; i++)
                for (int e = pick(0, 3); e > 0; e--) {
                    relation r{pick(1, n), pick(0, 4) == 0 ? pick(0, 3) : 1, pick(0, 5) == 0 ? pick(0, 5) : pick(1, 4),
                               pick(-6, 8)};
                    // Relations at the dummies are refused unless their codes set no lag.
                    if ((r.f == 1 || i == n - 1) && (r.type == 1 || r.type == 2))
                        r.type = pick(0, 1) ? 0 : 3;
                    if (r.type == 2)
                        r.value = std::abs(r.value);
                    acts[i].successors.push_back(r);
                    if (pick(0, 5) == 0)
                        acts[i].successors.push_back(r);
                }
            writefile(scratch.file, instancetext(acts, pick(0, 2)));
            bothdirections(t, io, scratch, k, pick(-2, 6), "file #" + std::to_string(k), smallk);
        }
    }
    return t;
}

TEST(Passes, SameSearchAsPlainPassesOnOddFiles)
{
    tally t = oddfiles(4242, false);
    report("odd files", t);
    EXPECT_GE(t.searches, 3000 / scale);
    EXPECT_GE(t.cuts, 3000 / scale);
}

// The odd files under small bounds K, many of them in the degenerate mode.
TEST(Passes, SameSearchAsPlainPassesOnOddFilesInTheDegenerateMode)
{
    tally t = oddfiles(4343, true);
    report("odd files, small K", t);
    EXPECT_GE(t.searches, 3000 / scale);
}

// The public RCPSP/max sets, every arc a start-to-start relation, at two
// dlextra; every seventh search under a bound K of 2.
TEST(Passes, SameSearchAsPlainPassesOnPublicSets)
{
    std::vector<fs::path> files = publicinstances();
    if (files.empty())
        GTEST_SKIP() << "no benchmark instances at " << publicroot();

    scratchinstance scratch;
    tally t;
    {
        streams io;
        int k = 0;
        for (std::size_t f = 0; f < files.size(); f += scale) {
            const fs::path& file = files[f];
            sch::project project;
            if (!sch::parse(readfile(file.string()), project).empty()) {
                t.differences.push_back(file.string() + " does not parse");
                continue;
            }
            writefile(scratch.file, sch::gprtext(project));
            std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
            for (int extra : {10, 0}) {
                k++;
                for (int pct : {30, 70}) {
                    if (!scratch.read(pct, extra)) {
                        t.failures["refused by the reader"]++;
                        continue;
                    }
                    rate = 0.01;
                    setsearchbounds(k % 7 == 0 ? 2 : 0, 0);
                    compare(t, io, name + " dlextra " + std::to_string(extra) + " pctneg " + std::to_string(pct));
                    setsearchbounds(0, 0);
                }
            }
        }
    }
    report("public sets", t);
}

namespace {

// A star: the dummy start with an arc to every other activity, each with one to the
// dummy end, so that the row of the root (the dummy start's forward, the dummy end's
// backward) holds an end per activity; an arc from each activity to the next with
// lag -5 gives a cut subtree a neighbour to reconnect by. The two ends of the root's
// row lose value first: they are cut first, from the lowest and the highest end.
void loadstar(int n)
{
    std::vector<int> durations(n, 0), cashflows(n, 0);
    std::vector<arc> arcs;
    for (int i = 1; i < n - 1; i++) {
        durations[i] = 1 + i % 7;
        cashflows[i] = i == 1 || i == n - 2 ? -40 : i % 3 == 0 ? -25 : 35;
        arcs.push_back({0, i, 0});
        arcs.push_back({i, n - 1, durations[i]});
        if (i + 1 < n - 1)
            arcs.push_back({i, i + 1, -5});
    }
    loadnetwork(durations, cashflows, arcs, 17, 0.01);
}

// A chain from the dummy start to the dummy end, each activity the only successor of
// the one before: the passes go as deep as there are activities. Arcs back along the
// chain, of lag a little below minus the duration, let cut subtrees move a little.
void loadchain(int n)
{
    std::vector<int> durations(n, 0), cashflows(n, 0);
    std::vector<arc> arcs;
    int length = 0;
    for (int i = 0; i + 1 < n; i++) {
        durations[i] = i == 0 ? 0 : 1 + i % 5;
        cashflows[i] = i == 0 ? 0 : (i % 2 ? -1 : 1) * (10 + i % 13);
        arcs.push_back({i, i + 1, durations[i]});
        arcs.push_back({i + 1, i, -(durations[i] + 3)});
        length += durations[i];
    }
    loadnetwork(durations, cashflows, arcs, length + 50, 0.01);
}

void startsfromzero()
{
    for (int i = 0; i < nract; i++)
        readstarts[i] = 0;
}

}  // namespace

// The star and the chain of as many activities as the store takes, both directions: the
// root's row of a thousand ends cut and reconnected at its two ends, and passes a
// thousand calls deep, each search as the plain passes make it.
TEST(Passes, SameSearchAsPlainPassesOnAStarAndADeepChain)
{
    scratchinstance scratch;
    struct shape {
        const char* name;
        void (*load)(int n);
    };
    const shape shapes[] = {{"star", loadstar}, {"chain", loadchain}};
    for (const shape& s : shapes)
        for (int pct : {30, 70}) {
            tally t;
            {
                streams io;
                s.load(maxact);
                startsfromzero();
                pctneg = pct;
                compare(t, io, std::string(s.name) + " pctneg " + std::to_string(pct));
            }
            report(s.name, t);
            EXPECT_GT(t.cuts, 2) << s.name << " pctneg " << pct;
            EXPECT_EQ(t.solved, 1) << s.name << " pctneg " << pct;
        }
}

namespace {

// The passes of a whole search as the driver makes them, without its record.
struct passesrun {
    int iter = 0;
    std::vector<tick> starts;
    std::vector<std::vector<int>> rows;
};

passesrun searchpasses(bool forward, double (*pass)(int))
{
    passesrun r;
    initsearch();
    if (!(forward ? earlytree() : latetree()))
        return r;
    double restart = forward ? fwdrestart : bwdrestart;
    while (iter < 100000) {
        depth = 0;
        for (int w = nrbin - 1; w >= 0; w--)
            visited[w] = 0;
        iter = iter + 1;
        if (pass(forward ? 0 : nract - 1) != restart)
            break;
        notecut();
    }
    r.iter = iter;
    r.starts.assign(st, st + nract);
    for (int i = 0; i < nract; i++)
        r.rows.push_back(tree.list(i));
    return r;
}

struct smallstackjob {
    bool forward;
    passesrun result;
};

void* searchonthread(void* job)
{
    auto* j = static_cast<smallstackjob*>(job);
    j->result = searchpasses(j->forward, j->forward ? fwdsearch : bwdsearch);
    return nullptr;
}

struct plainjob {
    bool forward;
    passesrun result;
};

void* plainonthread(void* job)
{
    auto* j = static_cast<plainjob*>(job);
    j->result = searchpasses(j->forward, j->forward ? plainfwdsearch : plainbwdsearch);
    return nullptr;
}

// Runs the job on a thread of the given machine stack.
template <class job>
bool onstack(void* (*run)(void*), job& j, std::size_t stack)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    bool ok = pthread_attr_setstacksize(&attr, std::max<std::size_t>(stack, PTHREAD_STACK_MIN)) == 0;
    pthread_t thread;
    ok = ok && pthread_create(&thread, &attr, run, &j) == 0;
    if (ok)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return ok;
}

}  // namespace

// The passes hold their calls on a stack of their own: on a thread whose machine stack
// has room for far fewer frames than the chain is deep (64 KB, some 1000 calls of 64
// bytes), chains of 1000 and 20,000 activities (the store's limit raised for the
// second) are searched both ways as the recursive plain passes search them on a thread
// of a machine stack large enough for them. A pass that recursed would overflow.
TEST(Passes, DeepChainSearchedOnASmallMachineStack)
{
    for (int n : {1000, 20000}) {
        setmaxact(std::max(n, 1000));
        loadchain(n);
        startsfromzero();
        for (bool forward : {true, false}) {
            std::string shown = std::to_string(n) + (forward ? " forward" : " backward");
            plainjob plainrun{forward, {}};
            ASSERT_TRUE(onstack(plainonthread, plainrun, std::size_t(1) << 30)) << shown;
            const passesrun& plain = plainrun.result;
            ASSERT_GT(plain.iter, 2) << shown;

            smallstackjob job{forward, {}};
            ASSERT_TRUE(onstack(searchonthread, job, 64 * 1024)) << shown;
            EXPECT_EQ(job.result.iter, plain.iter) << shown;
            EXPECT_EQ(job.result.starts, plain.starts) << shown;
            EXPECT_EQ(job.result.rows, plain.rows) << shown;
        }
    }
    setmaxact(1000);
}
