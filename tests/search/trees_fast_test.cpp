// The starting trees against their plain form (whole sweeps, whole relaxation
// passes; search/sweeps.h): the same starts, every word of the tree rows, the
// same deadline arc, and the same result and failure reason, first on small
// networks whose trees need several sweeps, then on generated instances of
// every kind and on the public sets, in both directions.
#include "gen/gen.h"
#include "import/sch.h"
#include "input/input.h"
#include "run/run.h"
#include "search/network.h"
#include "search/search.h"
#include "search/sweeps.h"
#include "store/store.h"
#include "support/runexe.h"
#include "support/publicsets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// What a starting tree leaves in the store, and what it returned.
struct outcome {
    int result = 0;
    std::string why;
    std::vector<tick> starts;
    std::vector<std::vector<int>> rows;  // the ends of tree[0..N-1]
    std::vector<tick> deadlinearc;
    bool operator==(const outcome&) const = default;
};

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

outcome runform(int (*form)(), const listsasread& lists)
{
    putlistsback(lists);
    initsearch();
    std::snprintf(failwhy, sizeof failwhy, "(not written)");
    outcome o;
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

// The first thing in which two outcomes differ, or "" when they agree.
std::string difference(const outcome& fast, const outcome& plain)
{
    if (fast.result != plain.result)
        return "result " + std::to_string(fast.result) + " against " + std::to_string(plain.result);
    if (fast.why != plain.why)
        return "reason \"" + fast.why + "\" against \"" + plain.why + "\"";
    for (std::size_t i = 0; i < fast.starts.size(); i++)
        if (fast.starts[i] != plain.starts[i])
            return "start of activity " + std::to_string(i) + ": " + std::to_string(fast.starts[i]) + " against " +
                   std::to_string(plain.starts[i]);
    for (std::size_t r = 0; r < fast.rows.size(); r++)
        if (fast.rows[r] != plain.rows[r])
            return "tree row " + std::to_string(r);
    if (fast.deadlinearc != plain.deadlinearc)
        return "the deadline arc";
    return "";
}

struct direction {
    const char* name;
    int (*fast)();
    int (*plain)();
};
const direction directions[] = {{"early", earlytree, sweptearlytree}, {"late", latetree, sweptlatetree}};

// Counts of one direction's comparisons, to show what the instances covered.
struct tally {
    int compared = 0, failed = 0, severalsweeps = 0, mostsweeps = 0;
    std::vector<std::string> differences;
};

// Both forms on the instance in the store; a difference is kept with the
// instance's name.
void compare(const direction& d, tally& t, const std::string& name)
{
    listsasread lists = keeplists();
    outcome plain = runform(d.plain, lists);
    int sweeps = sweepsmade;
    outcome fast = runform(d.fast, lists);
    if (d.fast == earlytree) {
        // The early tree starts from the reader's earliest starts; from starts above
        // the least solution, or below it, it must come to the same.
        std::vector<int> read(readstarts, readstarts + nract);
        for (int shift : {7, -1000}) {
            for (int i = 1; i < nract; i += 2)
                readstarts[i] = read[i] + shift;
            outcome moved = runform(d.fast, lists);
            std::string why = difference(moved, plain);
            if (!why.empty() && t.differences.size() < 10)
                t.differences.push_back(name + ", early tree from the reader's starts moved by " +
                                        std::to_string(shift) + ": " + why);
        }
        std::copy(read.begin(), read.end(), readstarts);
    }
    putlistsback(lists);
    t.compared++;
    t.failed += plain.result == 0;
    t.severalsweeps += sweeps > 1;
    t.mostsweeps = std::max(t.mostsweeps, sweeps);
    std::string why = difference(fast, plain);
    if (!why.empty() && t.differences.size() < 10)
        t.differences.push_back(name + ", " + d.name + " tree: " + why);
}

// The reader writes a row head to standard output for every instance; the
// thousands of them go to /dev/null while the instances run.
struct quietoutput {
    int saved;
    quietoutput()
    {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quietoutput()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// A scratch directory for D1.gpr, named through the prefix.
struct scratchinstance {
    std::string file;
    scratchinstance()
    {
        std::string dir = scratchdir();
        file = dir + "/D1.gpr";
        std::snprintf(prefix, sizeof prefix, "%s/D", dir.c_str());
        infofile = std::fopen("/dev/null", "w");
        outfile = std::fopen("/dev/null", "w");
        probnr = 1;
        pctneg = 30;
        rate = 0.01;
    }
    ~scratchinstance()
    {
        std::fclose(infofile);
        std::fclose(outfile);
        fs::remove_all(fs::path(file).parent_path());
    }
    // Reads the text as the solver reads an instance; false when it refuses it.
    // An instance refused only because arcs do not link some activity to a
    // dummy is read through all the same, so the trees' own failures stay in
    // reach: the trees must still agree there.
    bool read(const std::string& text)
    {
        writefile(file, text);
        if (readproblem() == 1)
            return true;
        return std::strstr(failwhy, "through arcs with a real lag") != nullptr;
    }
};

void report(const tally (&t)[2])
{
    for (int d = 0; d < 2; d++) {
        std::printf("%s tree: %d compared, %d cannot join, %d need several sweeps (at most %d)\n",
                    directions[d].name, t[d].compared, t[d].failed, t[d].severalsweeps, t[d].mostsweeps);
        for (const std::string& why : t[d].differences)
            ADD_FAILURE() << why;
    }
}

// The store after one form on a small network.
outcome onnetwork(int (*form)(), const std::vector<int>& durations, const std::vector<arc>& arcs, int due)
{
    loadnetwork(durations, std::vector<int>(durations.size(), 1), arcs, due, 0.01);
    return runform(form, keeplists());
}

}  // namespace

// Trees whose parents are decided by the order of (sweep, row), each checked
// in the early tree and, mirrored (activity a becomes N-1-a, every arc
// reversed, the lists in the same order), in the late tree, whose rows then
// come in the mirrored order; the root arc is the entry that the first scan
// of the dummy end would take first.
TEST(TreesFast, ParentIsTheFirstMemberInSweepOrder)
{
    struct treecase {
        const char* what;
        std::vector<arc> arcs;  // every arc tight
        std::vector<std::pair<int, int>> treearcs;
        int sweeps;
    } cases[] = {
        // suc[0] = (2, 3): row 0 joins 3 and 2; 1 joins at row 2, which comes
        // before row 3, and hands the tree on in the second sweep. A search
        // from the root that follows each list from its last entry would
        // hang 1 from 3.
        {"lower tail first", {{0, 2, 0}, {0, 3, 0}, {2, 1, 1}, {3, 1, 1}, {1, 4, 1}},
         {{0, 2}, {0, 3}, {2, 1}, {1, 4}}, 2},
        // 2 joins at row 1 and is met in the same sweep before row 3, so 4
        // hangs from 2, two arcs from the root, not from 3, one arc away.
        {"deeper tail in the same sweep", {{0, 1, 0}, {1, 2, 1}, {0, 3, 0}, {2, 4, 1}, {3, 4, 2}, {4, 5, 1}},
         {{0, 1}, {0, 3}, {1, 2}, {2, 4}, {4, 5}}, 1},
        // A chain against the order of the rows needs a sweep per link.
        {"chain against the rows", {{0, 5, 0}, {5, 4, 1}, {4, 3, 1}, {3, 2, 1}, {2, 1, 1}, {1, 6, 1}},
         {{0, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 6}}, 5},
        // 4 has the tails 1 and 3. Row 1 comes first among the rows, but 1
        // joins only at row 2, when row 1 has gone by; row 3 hands 4 on in
        // the same sweep, which then ends with every activity joined.
        {"earlier sweep beats lower row", {{0, 3, 0}, {0, 2, 0}, {2, 1, 1}, {3, 4, 1}, {1, 4, 0}, {4, 5, 1}},
         {{0, 3}, {0, 2}, {2, 1}, {3, 4}, {4, 5}}, 1},
    };
    for (const treecase& c : cases) {
        int n = 0;
        for (auto [from, to, l] : c.arcs)
            n = std::max({n, from + 1, to + 1});
        std::vector<int> durations(n, 1);
        std::vector<arc> mirrored;
        for (auto [from, to, l] : c.arcs)
            mirrored.push_back({n - 1 - to, n - 1 - from, l});
        for (bool early : {true, false})
            for (auto form : {early ? earlytree : latetree, early ? sweptearlytree : sweptlatetree}) {
                outcome o = onnetwork(form, durations, early ? c.arcs : mirrored, 100);
                ASSERT_EQ(o.result, 1) << c.what;
                std::vector<std::vector<int>> rows(n);
                for (auto [from, to] : c.treearcs)
                    if (early)
                        rows[from].push_back(to);
                    else
                        rows[n - 1 - from].push_back(n - 1 - to);
                for (int r = 0; r < n; r++) {
                    std::sort(rows[r].begin(), rows[r].end());
                    EXPECT_EQ(members(tree[r], n), rows[r]) << c.what << (early ? ", early" : ", late") << " row " << r;
                }
                if (form == sweptearlytree || form == sweptlatetree) {
                    EXPECT_EQ(sweepsmade, c.sweeps) << c.what;
                }
            }
    }
}

// The failure reasons name the lowest-numbered activity left outside, also
// when the sweep that adds nothing comes after sweeps that did, and when no
// predecessor of the dummy end is tight, so that nothing joins at all.
TEST(TreesFast, FailureNamesTheFirstActivityOutside)
{
    struct failcase {
        const char* what;
        bool early;
        std::vector<int> durations;
        std::vector<arc> arcs;
        int due;
        int outside;  // file numbering
    } cases[] = {
        // 1 has no arc from a member; 2 and 3 join in the first sweep.
        {"unreached after a joining sweep", true, {0, 1, 1, 0}, {{0, 2, 0}, {1, 3, 1}, {2, 3, 1}}, 10, 2},
        // 4 and 3 join in the first sweep, 5 in the second, the third adds
        // nothing: 1 and 2 are never reached.
        {"unreached behind later sweeps", true, {0, 1, 1, 1, 1, 0},
         {{0, 4, 0}, {4, 3, 0}, {3, 5, 1}, {1, 2, 1}, {2, 5, 1}}, 10, 2},
        // 2 keeps 99999: it leads nowhere, and the arc 1->2 binds 1 below
        // the dummy end, so no predecessor of the dummy end is tight.
        {"no tight predecessor of the dummy end", false, {0, 1, 1, 0}, {{0, 1, 0}, {1, 3, 0}, {1, 2, 20}}, 99990, 1},
        // 1 leads nowhere and keeps 99999; 2 joins, then 0.
        {"not linked to the dummy end", false, {0, 1, 1, 0}, {{0, 1, 0}, {0, 2, 0}, {2, 3, 1}}, 10, 2},
    };
    for (const failcase& c : cases) {
        auto fast = c.early ? earlytree : latetree;
        auto plain = c.early ? sweptearlytree : sweptlatetree;
        outcome f = onnetwork(fast, c.durations, c.arcs, c.due);
        outcome p = onnetwork(plain, c.durations, c.arcs, c.due);
        EXPECT_EQ(difference(f, p), "") << c.what;
        EXPECT_EQ(f.result, 0) << c.what;
        std::string head = "activity " + std::to_string(c.outside) + " cannot join the " + (c.early ? "early" : "late");
        EXPECT_EQ(f.why.rfind(head, 0), 0u) << c.what << ": " << f.why;
    }
}

// The late tree takes its latest starts by Dijkstra's algorithm, with potentials from a
// schedule that meets the arcs of the successor lists. Where the predecessor lists hold an
// arc that the successor lists do not, or a cycle of positive length leaves no such
// schedule, it follows the lowerings instead; either way the tree is the sweeps' own.
TEST(TreesFast, LateTreeWhereThePotentialsDoNotServe)
{
    struct latecase {
        const char* what;
        std::vector<arc> arcs;
        std::vector<arc> predonly;  // in the predecessor lists and lag, not in the successor lists
    } cases[] = {
        {"an arc the successor lists do not hold", {{0, 1, 0}, {0, 2, 0}, {1, 3, 2}, {2, 3, 1}}, {{2, 1, 5}}},
        {"two of them, one tight", {{0, 1, 0}, {0, 2, 0}, {1, 3, 2}, {2, 3, 1}, {1, 2, 0}}, {{2, 1, -1}, {3, 2, -1}}},
    };
    for (const latecase& c : cases) {
        outcome both[2];
        for (int form = 0; form < 2; form++) {
            loadnetwork({0, 1, 1, 0}, {0, 1, 1, 0}, c.arcs, 20, 0.01);
            for (const arc& a : c.predonly) {
                pred[a.to][nrpred[a.to]++] = a.from;
                lag[a.from][a.to] = a.lag;
            }
            filllistarcs();
            both[form] = runform(form == 0 ? latetree : sweptlatetree, keeplists());
        }
        EXPECT_EQ(difference(both[0], both[1]), "") << c.what;
        EXPECT_EQ(both[0].result, 1) << c.what << ": " << both[0].why;
    }
}

// Generated instances: every relation kind, maximal lags, the faults that
// leave activities outside a tree, from 3 to 1000 activities, as generated and
// with the non-dummy activities renumbered at random (so that tree arcs run
// against the row order and trees need several sweeps), at several dlextra.
TEST(TreesFast, SameTreesAsWholeSweepsOnGeneratedInstances)
{
    struct genset {
        const char* what;
        int count;
        gen::range acts;
        double succ, maxshare;
        std::vector<int> kinds;
        unsigned faults;
        bool renumber;
        gen::range comps{0, 0};  // the public sets' shape where given
    } sets[] = {
        {"small", 700, {1, 30}, 2, 0.2, {1, 1, 1, 1}, 0, false},
        {"small renumbered", 700, {1, 30}, 2, 0.3, {1, 1, 1, 1}, 0, true},
        {"start-to-start", 200, {1, 60}, 2, 0.2, {1, 0, 0, 0}, 0, true},
        {"start-to-finish", 200, {1, 60}, 2, 0.2, {0, 1, 0, 0}, 0, false},
        {"finish-to-start", 200, {1, 60}, 2, 0.2, {0, 0, 1, 0}, 0, true},
        {"finish-to-finish", 200, {1, 60}, 2, 0.2, {0, 0, 0, 1}, 0, false},
        {"no maximal lags", 200, {1, 100}, 2, 0.0, {1, 1, 1, 1}, 0, true},
        {"maximal lags everywhere", 200, {1, 100}, 2, 1.0, {1, 1, 1, 1}, 0, false},
        {"maximal lags everywhere renumbered", 200, {1, 100}, 2, 1.0, {1, 1, 1, 1}, 0, true},
        {"unreached", 250, {1, 100}, 2, 0.2, {1, 1, 1, 1}, gen::fault_unreached, false},
        {"unreached renumbered", 150, {1, 100}, 2, 0.2, {1, 1, 1, 1}, gen::fault_unreached, true},
        {"deadend", 250, {1, 100}, 2, 0.2, {1, 1, 1, 1}, gen::fault_deadend, false},
        {"deadend renumbered", 150, {1, 100}, 2, 0.2, {1, 1, 1, 1}, gen::fault_deadend, true},
        {"loosemax", 250, {1, 100}, 2, 0.4, {1, 1, 1, 1}, gen::fault_loosemax, true},
        {"medium", 250, {30, 300}, 3, 0.2, {1, 1, 1, 1}, 0, false},
        {"medium renumbered", 150, {30, 300}, 3, 0.2, {1, 1, 1, 1}, 0, true},
        {"large", 16, {500, 998}, 3, 0.2, {1, 1, 1, 1}, 0, false},
        {"large renumbered", 8, {500, 998}, 3, 0.2, {1, 1, 1, 1}, 0, true},
        {"the public sets' shape", 300, {1, 300}, 0, 0, {0, 0, 1, 0}, 0, false, {1, 8}},
        {"the public sets' shape renumbered", 200, {1, 300}, 0, 0, {1, 1, 1, 1}, 0, true, {1, 8}},
        {"the public sets' shape, 500 activities", 10, {498, 498}, 0, 0, {0, 0, 1, 0}, 0, false, {9, 13}},
    };
    const int extras[] = {10, 0, -5, 37, 2000};

    scratchinstance scratch;
    tally t[2];
    int refused = 0;
    {
        quietoutput quiet;
        std::uint64_t seed = 11;
        for (const genset& s : sets) {
            gen::params p;
            p.acts = s.acts;
            p.succ = s.succ;
            p.maxshare = s.maxshare;
            std::copy(s.kinds.begin(), s.kinds.end(), p.kinds);
            p.faults = s.faults;
            p.seed = seed++;
            if (s.comps.hi > 0) {
                p.comps = s.comps;
                p.dur = {1, 10};
                p.lag = {-2, 2};
            }
            if (!gen::check(p).empty()) {
                t[0].differences.push_back(std::string(s.what) + ": " + gen::check(p));
                continue;
            }
            std::mt19937 renumbering((unsigned)p.seed);
            for (int k = 1; k <= s.count; k++) {
                gen::instance inst = gen::generate(p, k);
                if (s.renumber) {
                    // A random order of the non-dummy activities; the dummies
                    // stay first and last.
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
                dlextra = extras[k % 5];
                if (!scratch.read(gen::gprtext(inst, p))) {
                    refused++;
                    continue;
                }
                std::string name = std::string(s.what) + " #" + std::to_string(k);
                for (int d = 0; d < 2; d++)
                    compare(directions[d], t[d], name);
            }
        }
    }
    std::printf("%d generated instances refused by the reader\n", refused);
    report(t);
    // The instances must reach what the fast forms do differently.
    for (const tally& one : t) {
        EXPECT_GE(one.compared, 4000);
        EXPECT_GE(one.severalsweeps, 1000);
        EXPECT_GE(one.failed, 100);
    }
}

// The public RCPSP/max sets, every arc a start-to-start relation, at two
// dlextra.
TEST(TreesFast, SameTreesAsWholeSweepsOnPublicSets)
{
    std::vector<fs::path> files = publicinstances();
    if (files.empty())
        GTEST_SKIP() << "no benchmark instances at " << publicroot();

    scratchinstance scratch;
    tally t[2];
    int refused = 0;
    {
        quietoutput quiet;
        for (const fs::path& file : files) {
            sch::project project;
            if (!sch::parse(readfile(file.string()), project).empty()) {
                t[0].differences.push_back(file.string() + " does not parse");
                continue;
            }
            std::string text = sch::gprtext(project);
            for (int extra : {10, -5}) {
                dlextra = extra;
                if (!scratch.read(text)) {
                    refused++;
                    continue;
                }
                std::string name = file.parent_path().filename().string() + "/" + file.filename().string() +
                                   " dlextra " + std::to_string(extra);
                for (int d = 0; d < 2; d++)
                    compare(directions[d], t[d], name);
            }
        }
    }
    std::printf("%d public instances refused by the reader\n", refused);
    report(t);
}
