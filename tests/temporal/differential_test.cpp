// The earliest starts by strong components in topological order, and from given starts
// (earlystartfrom, as the early tree starts), against the plain whole passes
// (tests/temporal/plain.cpp)
// on generated, random and public instances: the same starts, deadline, cycle
// verdict and failure reason, through the reader and on the store directly.
#include "gen/gen.h"
#include "support/publicshape.h"
#include "input/input.h"
#include "store/store.h"
#include "support/console.h"
#include "support/denselists.h"
#include "support/runexe.h"
#include "support/scratchreader.h"
#include "temporal/cycles.h"
#include "temporal/plain.h"
#include "temporal/temporal.h"
#include "support/publicsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The store as the reader leaves it just before the temporal analysis: lists
// in file order, every relation converted to a start-to-start lag, the
// strongest per ordered pair, a maximal one in the reverse cell.
void loadstore(const gen::instance& inst)
{
    nract = (int)inst.acts.size();
    for (int i = 0; i < nract; i++) {
        dur[i] = inst.acts[i].dur;
        for (int j = 0; j < nract; j++)
            lag[i][j] = i == j ? 0 : -999999;
    }
    for (int i = 0; i < nract; i++) {
        nrsuc[i] = 0;
        nrpred[i] = 0;
        for (const gen::entry& e : inst.acts[i].entries) {
            int j = e.succ;
            suc[i][nrsuc[i]++] = j;
            int cand;
            switch (e.kind) {
            case 1: cand = e.value; break;
            case 2: cand = e.value - dur[j]; break;
            case 3: cand = e.value + dur[i]; break;
            case 4: cand = e.value - dur[j] + dur[i]; break;
            default: continue;
            }
            if (e.type == 1)
                lag[i][j] = std::max<tick>(lag[i][j], cand);
            else if (e.type == 2)
                lag[j][i] = std::max<tick>(lag[j][i], -cand);
        }
    }
    filllistarcs();
}

// Entries that the reader is to refuse: a relation into the dummy start, or
// one in the dummy end's record. Instances without them are held equal
// through the reader too.
bool refusable(const gen::instance& inst)
{
    int last = (int)inst.acts.size() - 1;
    for (int i = 0; i <= last; i++)
        for (const gen::entry& e : inst.acts[i].entries)
            if ((e.type == 1 || e.type == 2) && e.kind >= 1 && e.kind <= 4 && (e.succ == 0 || i == last))
                return true;
    return false;
}

struct outcome {
    int ok = 0;
    std::string why;
    std::vector<tick> starts;
};

// Calls the given analysis on the store as it stands.
outcome run(int (*f)())
{
    outcome o;
    failwhy[0] = '\0';
    o.ok = f();
    if (o.ok)
        o.starts.assign(st, st + nract);
    else
        o.why = failwhy;
    return o;
}

// What the generated sets are to have shown, so that a change of the
// generator cannot thin out the check unnoticed.
struct tally {
    int instances = 0, throughreader = 0, feasible = 0, named = 0, unnamed = 0, dummyarcs = 0;
    int floor = 0, raisedunreached = 0, raisedlags = 0, unlinked = 0;
};

// The worklist and the plain form on one instance, on the store directly and,
// unless the reader is to refuse the file, through readproblem.
void compare(const gen::instance& inst, const std::string& name, tally& t)
{
    SCOPED_TRACE(name);
    t.instances++;
    loadstore(inst);
    bool touches = nrsuc[nract - 1] > 0;
    for (int i = 0; i < nract; i++)
        for (int k = 0; k < nrsuc[i]; k++)
            touches = touches || suc[i][k] == 0;
    t.dummyarcs += touches;

    outcome plaincheck = run(plaincheckcycles);
    loadstore(inst);
    outcome check = run(checkcycles);
    ASSERT_EQ(check.ok, plaincheck.ok) << plaincheck.why << " | " << check.why;
    ASSERT_EQ(check.why, plaincheck.why);
    loadstore(inst);
    outcome plain = run(plaintemporal);
    loadstore(inst);
    outcome fast = run(earlystart);
    ASSERT_EQ(fast.ok, plain.ok) << plain.why << " | " << fast.why;
    ASSERT_EQ(fast.why, plain.why);
    if (plain.ok) {
        ASSERT_EQ(fast.starts, plain.starts);
        t.feasible++;
        // Activities no arc path from the dummy start reaches.
        std::vector<char> reached(nract, 0);
        std::vector<int> stack{0};
        reached[0] = 1;
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            for (int k = 0; k < nrsuc[i]; k++)
                if (!reached[suc[i][k]])
                    reached[suc[i][k]] = 1, stack.push_back(suc[i][k]);
        }
        bool floor = false, raised = false;
        for (int i = 0; i < nract; i++) {
            floor = floor || plain.starts[i] == -999;
            raised = raised || (!reached[i] && plain.starts[i] > -999);
        }
        t.floor += floor;
        t.raisedunreached += raised;
    } else if (plain.why.find("through") != std::string::npos) {
        t.named++;
    } else {
        t.unnamed++;
    }

    std::vector<tick> again;
    if (plain.ok) {
        // Again in the early tree, on the raised lags of the dummies.
        setdummylags();
        plainearlystart();
        again.assign(st, st + nract);
        t.raisedlags += again != plain.starts;
        for (int i = 0; i < nract; i++)
            st[i] = 12345;
        ASSERT_EQ(earlystart(), 1);
        ASSERT_EQ(std::vector<tick>(st, st + nract), again) << "on the raised lags";
        // From the starts under the lags as read, as the early tree starts, and from
        // below them: the same.
        ASSERT_EQ(earlystartfrom(plain.starts.data()), 1);
        ASSERT_EQ(std::vector<tick>(st, st + nract), again) << "from the starts under the lags as read";
        std::vector<tick> below(nract, -5000);
        ASSERT_EQ(earlystartfrom(below.data()), 1);
        ASSERT_EQ(std::vector<tick>(st, st + nract), again) << "from below -999";
    }

    if (refusable(inst))
        return;
    t.throughreader++;
    gen::params plainfile;
    writefile("D1.gpr", gen::gprtext(inst, plainfile));
    int got;
    {
        consolecapture quiet;
        failwhy[0] = '\0';
        got = readproblem();
    }
    // The reader takes the deadline from the earliest starts, whatever its size.
    int expected = plain.ok;
    std::string why = plain.why;
    if (expected) {
        // Then arcs must link every activity from the dummy start and to the
        // dummy end; the first one outside, from the lowest number, is named.
        // The lists as the reader left them, its lags raised.
        takelistarcs();
        std::vector<char> fromstart(nract, 0), toend(nract, 0);
        fromstart[0] = toend[nract - 1] = 1;
        for (int round = 0; round < nract; round++)
            for (int i = 0; i < nract - 1; i++)
                for (int k = 0; k < nrsuc[i]; k++) {
                    int j = suc[i][k];
                    if (lag[i][j] == norelation)
                        continue;
                    fromstart[j] |= fromstart[i];
                    toend[i] |= toend[j];
                }
        for (int side = 0; side < 2 && expected; side++)
            for (int i = 0; i < nract; i++)
                if (!(side == 0 ? fromstart[i] : toend[i])) {
                    expected = 0;
                    why = "activity " + std::to_string(i + 1) +
                          (side == 0 ? " is not reached from the dummy start through arcs with a real lag"
                                     : " has no path through arcs with a real lag to the dummy end");
                    break;
                }
        t.unlinked += !expected;
    }
    ASSERT_EQ(got, expected) << why << " | " << failwhy;
    if (!got) {
        ASSERT_EQ(std::string(failwhy), why);
        return;
    }
    ASSERT_EQ(std::vector<tick>(st, st + nract), plain.starts);
    ASSERT_EQ(deadline, plain.starts[nract - 1] + dlextra);
    ASSERT_EQ(earlystart(), 1);
    ASSERT_EQ(std::vector<tick>(st, st + nract), again) << "on the lags the reader raised";
}

// A network of random arcs anywhere, self-loops and both dummies included,
// with lags from the ordinary to the extreme: many hold cycles, activities
// held at the floor and activities only unreached ones raise.
gen::instance randomnetwork(std::uint64_t& s, int n, bool dummyarcs)
{
    auto next = [&s](int span) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (int)((s >> 33) % (std::uint64_t)span);
    };
    gen::instance inst;
    inst.acts.resize(n);
    for (int i = 0; i < n; i++) {
        inst.acts[i].dur = i == 0 || i == n - 1 ? next(2) : next(11);
        inst.acts[i].req.clear();
    }
    for (int i = 0; i < n - 1 || (dummyarcs && i < n); i++) {
        int entries = next(4);
        for (int e = 0; e < entries; e++) {
            // Mostly forward, as precedence runs; back arcs close cycles.
            int j = next(8) ? i + 1 + next(std::max(1, n - 1 - i)) : next(n);
            if (j >= n)
                j = n - 1;
            if (!dummyarcs && j == 0)
                j = 1 + next(n - 1);
            int pick = next(20);
            int value = pick < 14 ? next(26) - 10 : pick < 16 ? -2000 : pick < 18 ? next(200001) - 100000 : -next(30);
            int type = next(10) < 8 ? 1 : next(10) ? 2 : 3;
            int kind = 1 + next(4);
            inst.acts[i].entries.push_back({j, type, kind, value});
        }
    }
    return inst;
}

class differential : public scratchreader {};

TEST_F(differential, GeneratedInstances)
{
    struct row {
        const char* shows;
        int lo, hi;  // non-dummy activities
        double succ, maxshare;
        int kinds[4];
        unsigned faults;
        int count;
        gen::range comps{0, 0};  // the public sets' shape where given
    };
    const row rows[] = {
        {"small, all kinds", 1, 12, 2, 0.2, {1, 1, 1, 1}, 0, 500},
        {"many maximal lags", 3, 40, 2, 0.8, {1, 1, 1, 1}, 0, 300},
        {"start-to-finish and finish-to-finish only", 5, 60, 2, 0.3, {0, 1, 0, 1}, 0, 150},
        {"positive cycles", 1, 80, 2, 0.2, {1, 1, 1, 1}, gen::fault_cycle, 400},
        {"an unreached activity", 1, 80, 2, 0.2, {1, 1, 1, 1}, gen::fault_unreached, 200},
        {"a dead end", 1, 80, 2, 0.2, {1, 1, 1, 1}, gen::fault_deadend, 150},
        {"a loose maximal relation", 1, 80, 2, 0.2, {1, 1, 1, 1}, gen::fault_loosemax, 150},
        {"all of those together", 2, 80, 2, 0.4, {1, 1, 1, 1},
         gen::fault_cycle | gen::fault_unreached | gen::fault_deadend | gen::fault_loosemax, 150},
        {"ubo-like density", 98, 498, 3, 0.2, {1, 1, 1, 1}, 0, 40},
        {"ubo-like with a cycle", 98, 498, 3, 0.2, {1, 1, 1, 1}, gen::fault_cycle, 20},
        {"1000 activities", 998, 998, 3, 0.2, {1, 1, 1, 1}, 0, 3},
        {"1000 activities with a cycle", 998, 998, 3, 0.2, {1, 1, 1, 1}, gen::fault_cycle, 2},
        {"the public sets' shape", 1, 300, 0, 0, {0, 0, 1, 0}, 0, 300, {1, 8}},
        {"the public sets' shape, all kinds", 1, 300, 0, 0, {1, 1, 1, 1}, 0, 200, {1, 8}},
        {"the public sets' shape with a cycle", 2, 300, 0, 0, {0, 0, 1, 0}, gen::fault_cycle, 150, {1, 8}},
        {"the public sets' shape, 500 activities", 498, 498, 0, 0, {0, 0, 1, 0}, 0, 10, {9, 13}},
        {"the public sets' shape, 1000 activities", 998, 998, 0, 0, {0, 0, 1, 0}, 0, 3, {15, 25}},
    };
    tally t;
    std::uint64_t seed = 11;
    for (const row& r : rows) {
        gen::params p;
        p.acts = {r.lo, r.hi};
        p.succ = std::min(r.succ, (r.hi - 1) / 2.0);
        p.maxshare = r.maxshare;
        std::copy(r.kinds, r.kinds + 4, p.kinds);
        p.faults = r.faults;
        p.seed = seed++;
        if (r.comps.hi > 0) {
            p.comps = r.comps;
            p.dur = {1, 10};
            p.lag = {-2, 2};
        }
        ASSERT_EQ(gen::check(p), "") << r.shows;
        for (int k = 1; k <= r.count; k++) {
            compare(gen::generate(p, k), std::string(r.shows) + ", instance " + std::to_string(k), t);
            if (HasFatalFailure())
                return;
        }
    }
    std::printf("generated: %d instances (%d through the reader), %d feasible, %d cycles named, %d without a name, "
                "%d with an activity at -999, %d raised only by unreached ones, %d moved by the raised lags, %d "
                "refused as not linked to a dummy\n",
                t.instances, t.throughreader, t.feasible, t.named, t.unnamed, t.floor, t.raisedunreached,
                t.raisedlags, t.unlinked);
    EXPECT_GE(t.instances, 2000);
    EXPECT_GE(t.named, 300);
    EXPECT_GE(t.floor, 100);
}

// Above 1000 activities, with the limit raised: the same agreement of the worklist with
// the plain passes, on the store and through the reader.
TEST_F(differential, GeneratedInstancesAboveAThousandActivities)
{
    setmaxact(20000);
    struct row {
        const char* shows;
        int lo, hi;
        unsigned faults;
        int count;
        gen::range comps{0, 0};
    };
    const row rows[] = {
        {"1001 to 2500 activities", 999, 2498, 0, 4},
        {"with a cycle", 1500, 2000, gen::fault_cycle, 2},
        {"a loose maximal relation", 1500, 2000, gen::fault_loosemax, 1},
        {"the public sets' shape, 2500 activities", 2498, 2498, 0, 2, {30, 40}},
    };
    tally t;
    std::uint64_t seed = 41;
    for (const row& r : rows) {
        gen::params p;
        p.acts = {r.lo, r.hi};
        p.succ = 3;
        p.faults = r.faults;
        p.seed = seed++;
        if (r.comps.hi > 0)
            publicshape(p, r.comps);
        for (int k = 1; k <= r.count && !HasFatalFailure(); k++)
            compare(gen::generate(p, k), std::string(r.shows) + ", instance " + std::to_string(k), t);
    }
    setmaxact(1000);
    EXPECT_GE(t.feasible, 4);
    EXPECT_GE(t.throughreader, 8);
}

// Arcs in every direction with small lags: several cycles of positive length in most
// networks, through the dummies too, and activities numbered below a cycle that it
// raises, whose walks up the parent graph may meet a loop before the cycle's own do.
TEST_F(differential, CyclesNamedAsTheWholePassesNameThem)
{
    std::uint64_t s = 23;
    auto next = [&s](int span) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (int)((s >> 33) % (std::uint64_t)span);
    };
    int named = 0, settled = 0, eightnamed = 0;
    for (int k = 1; k <= 4000 && !HasFatalFailure(); k++) {
        int n = k % 200 == 0 ? 300 + next(300) : 2 + next(40);
        gen::instance inst;
        inst.acts.resize(n);
        for (int i = 0; i < n; i++) {
            inst.acts[i].dur = next(4);
            int entries = 1 + next(3);
            for (int e = 0; e < entries; e++) {
                int j = next(3) ? std::min(n - 1, i + 1 + next(5)) : next(n);
                inst.acts[i].entries.push_back({j, 1, 1, next(9) - 6});
            }
        }
        loadstore(inst);
        outcome plain = run(plaincheckcycles);
        loadstore(inst);
        outcome fast = run(checkcycles);
        ASSERT_EQ(fast.ok, plain.ok) << "network " << k;
        ASSERT_EQ(fast.why, plain.why) << "network " << k;
        named += plain.why.find("through") != std::string::npos;
        eightnamed += plain.why.find("...") != std::string::npos;
        settled += plain.ok;
    }
    // Generated networks with the cycle of the generator's fault, where the parent graph
    // repeats only after a few passes.
    for (int shape = 0; shape < 2 && !HasFatalFailure(); shape++) {
        gen::params p;
        p.acts = {200, 2500};
        p.succ = 3;
        p.faults = gen::fault_cycle;
        p.seed = 50 + shape;
        if (shape == 1)
            publicshape(p, {5, 30});
        for (int k = 1; k <= 25 && !HasFatalFailure(); k++) {
            loadstore(gen::generate(p, k));
            outcome plain = run(plaincheckcycles);
            loadstore(gen::generate(p, k));
            outcome fast = run(checkcycles);
            ASSERT_EQ(fast.why, plain.why) << "generated network " << k << " of shape " << shape;
            named += plain.why.find("through") != std::string::npos;
        }
    }
    std::printf("cycles: %d named (%d past eight activities), %d without a cycle\n", named, eightnamed, settled);
    EXPECT_GE(named, 2000);
    EXPECT_GE(eightnamed, 20);
    EXPECT_GE(settled, 200);
}

// What the reader and the temporal analysis make of an instance of at most 1000
// activities: its result and reason, the earliest starts, the deadline and the latest
// starts, the lists with their lags.
struct analysis {
    int result = 0;
    std::string why;
    tick deadline = 0;
    std::vector<tick> earliest, latest, lists;
    bool operator==(const analysis&) const = default;
};

analysis analyse()
{
    analysis a;
    {
        consolecapture quiet;
        failwhy[0] = '\0';
        a.result = readproblem();
    }
    a.why = failwhy;
    if (!a.result)
        return a;
    a.deadline = deadline;
    a.earliest.assign(st, st + nract);
    for (int i = 0; i < nract; i++)
        for (int k = 0; k < nrsuc[i]; k++)
            a.lists.insert(a.lists.end(), {i, sucarc[sucat[i] + k].other, sucarc[sucat[i] + k].lag});
    lateststarts();
    a.latest.assign(st, st + nract);
    return a;
}

// The same instances at the limits 1000 and 20000 (and the largest): the same starts
// bit for bit, the same reports.
TEST_F(differential, TheSameStartsAtEveryLimit)
{
    gen::params p;
    p.acts = {1, 998};
    p.succ = 3;
    p.maxshare = 0.3;
    p.seed = 61;
    gen::params shape = p;
    shape.comps = {1, 20};
    shape.dur = {1, 10};
    shape.lag = {-2, 2};
    std::uint64_t s = 17;
    int read = 0;
    for (int k = 1; k <= 60; k++) {
        gen::instance inst = k % 3 == 0   ? randomnetwork(s, 2 + k * 15, k % 2)
                             : k % 3 == 1 ? gen::generate(p, k)
                                          : gen::generate(shape, k);
        writefile("D1.gpr", gen::gprtext(inst, p));
        probnr = 1;
        analysis atlimit[3];
        const int limits[3] = {1000, 20000, maxactlimit};
        for (int l = 0; l < 3; l++) {
            setmaxact(limits[l]);
            atlimit[l] = analyse();
        }
        setmaxact(1000);
        read += atlimit[0].result;
        ASSERT_TRUE(atlimit[1] == atlimit[0]) << "at 20000, instance " << k << ": " << atlimit[0].why;
        ASSERT_TRUE(atlimit[2] == atlimit[0]) << "at 32768, instance " << k << ": " << atlimit[0].why;
    }
    EXPECT_GE(read, 30);
}

TEST_F(differential, RandomNetworks)
{
    tally t;
    std::uint64_t s = 5;
    for (int k = 1; k <= 3000; k++) {
        int n = k % 100 == 0 ? 200 + k % 800 : 2 + k % 40;
        bool dummyarcs = k % 3 == 0;
        compare(randomnetwork(s, n, dummyarcs), "random network " + std::to_string(k), t);
        if (HasFatalFailure())
            return;
    }
    std::printf("random: %d networks (%d through the reader, %d with arcs into the dummy start or out of the end), "
                "%d feasible, %d cycles named, %d without a name, %d with an activity at -999, %d raised only by "
                "unreached ones, %d moved by the raised lags, %d refused as not linked to a dummy\n",
                t.instances, t.throughreader, t.dummyarcs, t.feasible, t.named, t.unnamed, t.floor, t.raisedunreached,
                t.raisedlags, t.unlinked);
    EXPECT_GE(t.named, 500);
    EXPECT_GE(t.feasible, 500);
    EXPECT_GE(t.floor, 200);
    EXPECT_GE(t.raisedunreached, 50);
    EXPECT_GE(t.dummyarcs, 500);
    EXPECT_GE(t.raisedlags, 200);
}

// The public RCPSP/max sets, every arc a minimal start-to-start relation.
bool readsch(const fs::path& path, gen::instance& inst)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::replace(all.begin(), all.end(), '[', ' ');
    std::replace(all.begin(), all.end(), ']', ' ');
    std::istringstream f(all);
    int real, nrres, zero1, zero2;
    if (!(f >> real >> nrres >> zero1 >> zero2))
        return false;
    int n = real + 2;
    inst.acts.assign(n, {});
    for (int a = 0; a < n; a++) {
        int j, modes, count;
        if (!(f >> j >> modes >> count) || j != a)
            return false;
        std::vector<int> to(count);
        for (int& x : to)
            f >> x;
        for (int x : to) {
            int l;
            f >> l;
            inst.acts[a].entries.push_back({x, 1, 1, l});
        }
    }
    for (int a = 0; a < n; a++) {
        int j, mode;
        f >> j >> mode >> inst.acts[a].dur;
        inst.acts[a].req.assign(nrres, 0);
        for (int& r : inst.acts[a].req)
            f >> r;
    }
    inst.avail.assign(nrres, 0);
    for (int& r : inst.avail)
        f >> r;
    return bool(f);
}

TEST_F(differential, PublicInstances)
{
    std::vector<fs::path> files = publicinstances();
    if (files.empty())
        GTEST_SKIP() << "no benchmark instances at " << publicroot();
    tally t;
    for (const fs::path& file : files) {
        gen::instance inst;
        ASSERT_TRUE(readsch(file, inst)) << file;
        compare(inst, file.string(), t);
        if (HasFatalFailure())
            return;
    }
    std::printf("public: %d instances, %d feasible, %d cycles named\n", t.instances, t.feasible, t.named);
}

}  // namespace
