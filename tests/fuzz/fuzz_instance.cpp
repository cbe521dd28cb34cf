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
#include <cmath>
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

// The file through the buffered reader, then through the plain one, which
// leaves the store for what follows. Returns the result; converted tells
// whether the read got as far as the lists' lags.
static int readboth(bool& converted)
{
    static readout fast, plain;
    readwith(readproblem, fast);
    readwith(plainreadproblem, plain);
    std::string why = difference(fast, plain);
    if (!why.empty())
        disagree("reader", why);
    converted = convertedlags(plain);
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
    std::vector<tick> plainstarts(st, st + nract);
    std::snprintf(failwhy, sizeof failwhy, "%s", whyunset);
    int fastresult = earlystart();
    if (fastresult != plainresult || plainwhy != failwhy)
        disagree("earliest starts", "result " + std::to_string(fastresult) + " \"" + failwhy + "\" against " +
                                        std::to_string(plainresult) + " \"" + plainwhy + "\"");
    if (plainresult && !std::equal(plainstarts.begin(), plainstarts.end(), st))
        disagree("earliest starts", "the starts differ");
}

// What a starting tree leaves: result, reason, starts, every tree row and
// the deadline arc; the lists it replaces by that arc are put back first.
struct treeoutcome {
    int result = 0;
    std::string why;
    std::vector<tick> starts;
    std::vector<std::vector<int>> rows;
    std::vector<tick> deadlinearc;
    bool operator==(const treeoutcome&) const = default;
};

struct listsasread {
    std::vector<listarc> endsucs, startpreds;
};

static void putlistsback(const listsasread& lists)
{
    int last = nract - 1;
    nrsuc[last] = (int)lists.endsucs.size();
    std::copy(lists.endsucs.begin(), lists.endsucs.end(), sucarc + sucat[last]);
    nrpred[0] = (int)lists.startpreds.size();
    std::copy(lists.startpreds.begin(), lists.startpreds.end(), predarc + predat[0]);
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
        o.rows.push_back(tree.list(i));
    int last = nract - 1;
    o.deadlinearc = {nrsuc[last], sucarc[sucat[last]].other, nrpred[0], predarc[predat[0]].other,
                     sucarc[sucat[last]].lag, predarc[predat[0]].lag};
    return o;
}

// Both trees in their fast and plain forms; the late one only under a
// deadline that the search takes on, below the latest starts' marker.
static void comparetrees()
{
    int last = nract - 1;
    listsasread lists{std::vector<listarc>(sucarc + sucat[last], sucarc + sucat[last] + nrsuc[last]),
                      std::vector<listarc>(predarc + predat[0], predarc + predat[0] + nrpred[0])};
    if (!(runtree(earlytree, lists) == runtree(sweptearlytree, lists)))
        disagree("early tree", "the trees differ");
    if (deadline <= latemarker && !(runtree(latetree, lists) == runtree(sweptlatetree, lists)))
        disagree("late tree", "the trees differ");
    putlistsback(lists);
}

// What a whole search leaves, with the trace of its cuts (the cut tree arc,
// the entering arc, the shift of every pass that cut).
struct cutnote {
    int a, j, from, to;
    tick shift;
    bool operator==(const cutnote&) const = default;
};
struct searchoutcome {
    std::vector<cutnote> cuts;
    std::vector<tick> starts;
    std::vector<std::vector<int>> rows;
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
        o.rows.push_back(tree.list(i));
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
            const listarc& entry = sucarc[sucat[i] + k];
            if (entry.lag > -999999)
                m.arcs.push_back({i, entry.other, entry.lag});
        }
    m.deadline = deadline;
    m.rate = rate;
    m.backward = pctneg > 50;
    return m;
}

// --- What the search's own cut threshold lets its value lose ---
//
// Let S be the final schedule and T its tree: N-1 tight arcs spanning the N
// activities, hung from the root (the dummy start at 0 forward, the dummy end
// at the deadline D backward; some optimum O has the root there too). With
// x_i the value of i in S (its cash flow discounted from its completion to
// 0), v_j the sum of x over the subtree of child j and q_i = exp(-rate (O_i -
// S_i)), the value of i in O is x_i q_i, and telescoping q along the tree
// paths from the root (q = 1 there) gives exactly
//
//     value(O) - value(S) = sum over tree arcs of (q_child - q_parent) v_child.
//
// A tree arc from the parent p to the child j is tight in S and holds in O,
// so q_j <= q_p: its term gains only if v_j < 0. On an arc from j to p,
// q_j >= q_p: it gains only if v_j > 0. The forward search tests the arcs
// from the parent (its first loop) and merges v_j >= -1e-05. The backward
// search tests the arcs into the parent (its first loop) and merges a value
// compounded to the deadline of at most 1e-05, v_j <= 1e-05 exp(-rate D) at
// time 0. The arcs of the other loop it merges whatever their value, on its
// own claim that they never gain (their subtrees were cut and moved for their
// value): a gain there is no part of the threshold and must show as a loss.
// O_i lies in the window [lo_i, hi_i], so q_i lies in [exp(-rate (hi_i -
// S_i)), exp(rate (S_i - lo_i))], and one merged subtree costs at most
//
//   forward:  |v_j| (exp(rate (S_p - lo_p)) - exp(-rate (hi_j - S_j)))
//             < 1e-05 exp(rate (S_p - lo_p)): 1e-05 while p is at its
//             earliest start; more once p has been moved later with a cut
//             subtree, whose positive rest may then be worth moving back;
//   backward: v_j (exp(rate (S_j - lo_j)) - exp(-rate (hi_p - S_p)))
//             < 1e-05 exp(rate (S_j - lo_j - D)): 1e-05 while j starts by the
//             deadline (lo_j >= 0); moving a subtree earlier compounds its
//             value, so more where j starts after the deadline. The solver
//             refuses one positive cash flow finishing after the deadline
//             with a compounded value under the threshold (bwdvaluesseen),
//             the simplest such case, but not flows of a subtree that cancel.
//
// In total, at most N-1 subtrees: below (N-1) 1e-05 times the largest such
// factor. The check allows exactly the sum over the merged subtrees of the
// final tree, and nothing for a tree that is not one, so a loss beyond the
// threshold (tests/fuzz/regressions/beyond-threshold-*) still fails.
//
// The threshold as the README states it, not as the search has it.
constexpr double cutthreshold = 1e-05;
constexpr double unit = 0x1p-53;

// Windows of the starts with the dummy start at 0, from longest paths over
// the model's arcs and the deadline arc; false when some start has no bound.
static bool windows(const tinymodel& m, std::vector<long long>& lo, std::vector<long long>& hi)
{
    int n = (int)m.dur.size();
    const long long none = 1LL << 50;
    std::vector<lagarc> all = m.arcs;
    all.push_back({n - 1, 0, -m.deadline});
    lo.assign(n, -none);
    hi.assign(n, none);
    lo[0] = hi[0] = 0;
    for (int round = 0; round <= n; round++)
        for (const lagarc& a : all) {
            if (lo[a.from] > -none)
                lo[a.to] = std::max(lo[a.to], lo[a.from] + a.lag);
            if (hi[a.to] < none)
                hi[a.from] = std::min(hi[a.from], hi[a.to] - a.lag);
        }
    for (int i = 0; i < n; i++)
        if (lo[i] <= -none || hi[i] >= none || lo[i] > hi[i])
            return false;
    return true;
}

// Every term's largest magnitude over the windows: the scale of the rounding
// of any sum of the values of a schedule.
static double largestterms(const tinymodel& m, const std::vector<long long>& lo)
{
    double sum = 0;
    for (std::size_t i = 0; i < m.dur.size(); i++)
        sum += std::abs(m.cf[i]) * std::exp(-m.rate * (double)(lo[i] + m.dur[i]));
    return sum;
}

// The loss that the merged subtrees of the final tree (tree, st as the search
// left them) allow, by the bound above; 0 when the rows are no spanning tree
// of tight arcs of the model hung from a root at its start, where the bound
// does not apply. margin widens the threshold by the rounding of a subtree sum.
static double thresholdallowance(const tinymodel& m, const std::vector<long long>& lo,
                                 const std::vector<long long>& hi, double margin)
{
    int n = (int)m.dur.size();
    bool forward = !m.backward;
    int root = forward ? 0 : n - 1;
    if (st[root] != (forward ? 0 : m.deadline))
        return 0;
    std::vector<lagarc> all = m.arcs;
    all.push_back({n - 1, 0, -m.deadline});
    // The tree arcs, from the rows: the tail's forward, the head's backward.
    std::vector<std::vector<int>> near(n);
    std::vector<std::vector<bool>> from(n, std::vector<bool>(n, false));  // from[u][w]: tree arc u to w
    int count = 0;
    for (int r = 0; r < n; r++)
        for (int b = 0; b < n; b++) {
            if (!tree[r].has(b))
                continue;
            int u = forward ? r : b, w = forward ? b : r;
            bool tight = std::any_of(all.begin(), all.end(), [&](const lagarc& a) {
                return a.from == u && a.to == w && st[w] - st[u] == a.lag;
            });
            if (!tight || u == w)
                return 0;
            from[u][w] = true;
            near[u].push_back(w);
            near[w].push_back(u);
            count++;
        }
    if (count != n - 1)
        return 0;
    std::vector<int> parent(n, -1), order{root};
    parent[root] = root;
    for (std::size_t k = 0; k < order.size(); k++)
        for (int w : near[order[k]])
            if (parent[w] < 0) {
                parent[w] = order[k];
                order.push_back(w);
            }
    if ((int)order.size() != n)
        return 0;
    // Subtree values at time 0, children before parents.
    std::vector<double> v(n);
    for (int i = 0; i < n; i++)
        v[i] = cf[i] * std::exp(-m.rate * (double)(st[i] + m.dur[i]));
    for (int k = n - 1; k > 0; k--)
        v[parent[order[k]]] += v[order[k]];
    // At time 0 the backward threshold is 1e-05 compounded back from the deadline.
    double band = forward ? cutthreshold : cutthreshold * std::exp(-m.rate * m.deadline);
    // |v| times the widest q_larger - q_smaller; the growth of q_larger taken in the
    // exponent, since it may leave the range of a double while |v| times it does not.
    auto cost = [&](double value, int larger, int smaller) {
        return std::exp(std::log(value) + m.rate * (double)(st[larger] - lo[larger])) -
               value * std::exp(-m.rate * (double)(hi[smaller] - st[smaller]));
    };
    double allowed = 0;
    for (int k = 1; k < n; k++) {
        int j = order[k], p = parent[j];
        if (forward && from[p][j] && v[j] < 0 && -v[j] <= band + margin)
            allowed += cost(-v[j], p, j);
        if (!forward && from[j][p] && v[j] > 0 && v[j] <= band + margin)
            allowed += cost(v[j], j, p);
    }
    return allowed;
}

// Whether the search's value, though the enumeration's judgement found it
// below the optimum, lies within what the threshold allows. Rounding: the
// search's sum of its schedule's values, the enumeration's of its own and the
// enumeration's bound where it prunes each add N terms, each exp within an
// ulp, so each is off by at most (N+2) unit X, X the largest terms' sum; a
// subtree sum as the search and as this check form it likewise, which widens
// the threshold by 2 (N+2) unit X; the allowance itself is a sum of N-1
// products of a few rounded steps, off by (N+4) unit of itself.
static bool withinthreshold(const tinymodel& m, double value, double budget, std::string& why)
{
    std::vector<long long> lo, hi;
    if (!windows(m, lo, hi))
        return false;
    double schedules = 1;
    for (std::size_t i = 0; i < lo.size(); i++)
        schedules *= (double)(hi[i] - lo[i] + 1);
    if (schedules > budget)
        return false;
    enumproblem p;
    p.dur = m.dur;
    p.cf = m.cf;
    p.arcs = m.arcs;
    p.arcs.push_back({(int)m.dur.size() - 1, 0, -m.deadline});
    p.rate = m.rate;
    enumresult best = enumerate(p);
    if (!best.feasible || !std::isfinite(best.value))
        return false;
    double n = (double)m.dur.size(), x = largestterms(m, lo);
    double slack = 3 * (n + 2) * unit * x;
    double allowed = thresholdallowance(m, lo, hi, 2 * (n + 2) * unit * x);
    allowed *= 1 + (n + 4) * unit;
    char text[160];
    std::snprintf(text, sizeof text, " (the threshold allows %.6g below it, rounding %.3g)", allowed, slack);
    why = text;
    return value <= best.value + slack && value >= best.value - allowed - slack;
}

// The instance lives in a scratch directory named through the prefix: the
// fuzzer's own paths are relative to the working directory, which stays.
// output.txt and info.out go to scratch files that each read empties, so that
// both readers' texts can be compared.
static std::string scratchdir;

static bool setup()
{
    std::string dir = (std::filesystem::temp_directory_path() / "maxnpv-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data()) || dir.size() + 3 > sizeof prefix)
        std::abort();
    instancepath = dir + "/D1.gpr";
    // Gone when the run ends; a crash leaves it, beside the input that shows the fault.
    scratchdir = dir;
    std::atexit([] {
        std::remove(instancepath.c_str());
        rmdir(scratchdir.c_str());
    });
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
        listsasread lists{std::vector<listarc>(sucarc + sucat[last], sucarc + sucat[last] + nrsuc[last]),
                          std::vector<listarc>(predarc + predat[0], predarc + predat[0] + nrpred[0])};
        searchoutcome plain = runsearch(true, lists);
        searchoutcome fast = runsearch(false, lists);
        if (!(fast == plain))
            disagree("search passes", "the fast passes end otherwise than the plain ones: \"" + fast.why +
                                          "\" against \"" + plain.why + "\"");
        if (!tiny)
            continue;
        solveroutcome o{fast.solved, npv, fast.solved ? "" : failwhy};
        const double budget = 2e5;
        judgement j = judge(m, o, false, budget);
        std::string allowance;
        if (j.is == verdict::differ && !(fast.solved && withinthreshold(m, npv, budget, allowance)))
            disagree("enumeration", j.why + allowance);
    }
    return 0;
}
