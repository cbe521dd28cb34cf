// The ascent by closed sets (search/closure.cpp), which ends a search once the degenerate
// mode has begun: from either starting schedule in either direction, on tiny networks with
// many tight arcs and maximal lags back, it must end on the optimum that enumeration
// finds, moving sets both later and earlier on the way, and leave a tree of tight arcs
// whose subtree values prove it.
#include "search/degenerate.h"
#include "search/enumerate.h"
#include "search/network.h"
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct tiny {
    std::vector<int> dur, cf;
    std::vector<arc> arcs;
    int due = 0;
};

// 4 to 9 activities between the dummies, precedence arcs of small lags, some of them
// closed back by a maximal lag at or below the distance of the earliest starts.
tiny draw(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    tiny t;
    int n = pick(4, 9);
    t.dur.assign(n, 0);
    t.cf.assign(n, 0);
    for (int i = 1; i < n - 1; i++) {
        t.dur[i] = pick(0, 4);
        t.cf[i] = pick(-30, 30);
    }
    std::vector<arc> forward;
    for (int i = 1; i < n - 1; i++) {
        t.arcs.push_back({0, i, 0});
        t.arcs.push_back({i, n - 1, t.dur[i]});
        for (int j = i + 1; j < n - 1; j++)
            if (pick(0, 2) == 0)
                forward.push_back({i, j, pick(-1, 4)});
    }
    std::vector<int> early(n, 0);
    for (int j = 1; j < n; j++)
        for (const std::vector<arc>* list : {&t.arcs, &forward})
            for (const arc& a : *list)
                if (a.to == j)
                    early[j] = std::max(early[j], early[a.from] + a.lag);
    for (const arc& a : forward) {
        t.arcs.push_back(a);
        if (pick(0, 2) == 0)
            t.arcs.push_back({a.to, a.from, early[a.from] - early[a.to] - pick(0, 2)});
    }
    t.due = early[n - 1] + pick(0, 6);
    return t;
}

double npvof(const std::vector<int>& starts)
{
    double value = 0;
    for (int i = nract - 1; i >= 1; i--)
        value = cf[i] * std::exp(-rate * (double)(starts[i] + dur[i])) + value;
    return value;
}


// What is wrong with the tree the ascent leaves, or "": it must be N-1 arcs of the network
// (the deadline arc among them), tight at the final starts, reaching every activity from
// the root, and every subtree's own values must sum to the sign of an optimum (at least 0
// below an arc away from the root, at most 0 below one towards it, within the cut
// threshold), so that the schedule files prove the value.
std::string treefault(const std::vector<lagarc>& arcs, bool forward)
{
    int n = nract, root = forward ? 0 : n - 1;
    struct edge {
        int other;
        bool away;  // from this activity to the other
    };
    std::vector<std::vector<edge>> at(n);
    std::set<std::pair<int, int>> pairs;
    for (const lagarc& a : arcs) {
        bool intree = forward ? tree[a.from].has(a.to) : tree[a.to].has(a.from);
        if (!intree || a.from == a.to || st[a.to] - st[a.from] != a.lag || !pairs.insert({a.from, a.to}).second)
            continue;
        at[a.from].push_back({a.to, true});
        at[a.to].push_back({a.from, false});
    }
    int intree = 0;
    for (int r = 0; r < n; r++)
        intree += tree[r].count();
    if ((int)pairs.size() != n - 1 || intree != n - 1)
        return std::to_string(pairs.size()) + " tight arcs of " + std::to_string(intree) + " in the tree";
    std::vector<int> parent(n, -1), order;
    std::vector<bool> away(n);
    parent[root] = root;
    order.push_back(root);
    for (std::size_t h = 0; h < order.size(); h++)
        for (const edge& e : at[order[h]])
            if (parent[e.other] < 0) {
                parent[e.other] = order[h];
                away[e.other] = e.away;
                order.push_back(e.other);
            }
    if ((int)order.size() != n)
        return "the tree reaches " + std::to_string(order.size()) + " of " + std::to_string(n);
    std::vector<double> below(n);
    for (int i = 0; i < n; i++)
        below[i] = forward ? cf[i] * std::exp(-rate * (double)(st[i] + dur[i]))
                           : cf[i] * std::exp(rate * (double)(deadline - st[i] - dur[i]));
    for (int h = n - 1; h >= 1; h--) {
        int x = order[h];
        if ((away[x] && below[x] < -1e-5) || (!away[x] && below[x] > 1e-5))
            return "the subtree of " + std::to_string(x + 1) + " sums to " + std::to_string(below[x]) +
                   " below an arc " + (away[x] ? "away from" : "towards") + " the root";
        below[parent[x]] += below[x];
    }
    return "";
}

}  // namespace

TEST(ClosureAscent, EndsOnTheEnumeratedOptimumFromEitherStartingSchedule)
{
    int runs = 0, moved = 0, severalmoves = 0;
    for (unsigned seed = 1; seed <= 400; seed++) {
        tiny t = draw(seed);
        for (double interest : {0.01, 0.05, 0.3}) {
            enumproblem p;
            p.dur = t.dur;
            p.cf = t.cf;
            p.rate = interest;
            for (const arc& a : t.arcs)
                p.arcs.push_back({a.from, a.to, a.lag});
            p.arcs.push_back({(int)t.dur.size() - 1, 0, -t.due});
            enumresult best = enumerate(p);
            ASSERT_TRUE(best.feasible) << "seed " << seed;
            // From the other direction's starting schedule too: there the own direction's
            // moves gain nothing, and only the other one's reach the optimum.
            for (auto [forward, fromown] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
                std::string where = "seed " + std::to_string(seed) + " rate " + std::to_string(interest) +
                                    (forward ? " forward" : " backward") + (fromown ? "" : " from the other start");
                loadnetwork(t.dur, t.cf, t.arcs, t.due, interest);
                initsearch();
                ASSERT_EQ(forward == fromown ? earlytree() : latetree(), 1) << where << ": " << failwhy;
                // The ascent keeps the root where the direction fixes it; every arc still holds.
                if (forward)
                    st[0] = 0;
                else
                    st[nract - 1] = t.due;
                iter = 0;
                failcode = 0;
                wantschedules = 1;  // the ascent then leaves the tree that proves its end
                ASSERT_EQ(closureascent(forward), 1) << where << ": " << failwhy;
                wantschedules = 0;
                std::vector<int> starts(st, st + nract);
                EXPECT_NEAR(npvof(starts), best.value, 1e-9 * std::max(1.0, std::fabs(best.value))) << where;
                // Every arc, the deadline arc included, still holds.
                for (const lagarc& a : p.arcs)
                    EXPECT_GE(starts[a.to], starts[a.from] + a.lag) << where;
                EXPECT_EQ(treefault(p.arcs, forward), "") << where;
                runs++;
                moved += iter > 1;
                severalmoves += iter > 2;
            }
        }
    }
    std::printf("%d ascents, %d moved sets, %d more than one\n", runs, moved, severalmoves);
    // The starting schedules must leave the ascent work to do, often more than one move.
    EXPECT_GE(moved, runs / 3);
    EXPECT_GE(severalmoves, runs / 10);
}

// The pass bound P allows P passes: an ascent that ends at its P-th pass (the look that
// finds no move counts) is solved, one that would need more is refused at P.
TEST(ClosureAscent, EndsWithinThePassBoundOrIsRefusedAtIt)
{
    int checked = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        tiny t = draw(seed);
        auto ascent = [&](int bound) {
            loadnetwork(t.dur, t.cf, t.arcs, t.due, 0.05);
            initsearch();
            EXPECT_EQ(earlytree(), 1) << failwhy;
            iter = 0;
            failcode = 0;
            setsearchbounds(0, bound);
            int solved = closureascent(true);
            setsearchbounds(0, 0);
            return solved;
        };
        ASSERT_EQ(ascent(0), 1) << "seed " << seed << ": " << failwhy;
        int passes = iter;
        if (passes < 2)
            continue;
        EXPECT_EQ(ascent(passes), 1) << "seed " << seed << ", bound " << passes << ": " << failwhy;
        EXPECT_EQ(iter, passes);
        EXPECT_EQ(ascent(passes - 1), 0) << "seed " << seed << ", bound " << passes - 1;
        EXPECT_EQ(failwhy, "the search did not finish within " + std::to_string(passes - 1) + " passes");
        checked++;
    }
    EXPECT_GE(checked, 10);
}

// Where no set gains more than the threshold, a set that no tight arc links to the root
// is moved the way its value gains, however small: one activity of the project, slack on
// both sides (at 20 of 0..29), its value at rate 1 some 1e-9.
TEST(ClosureAscent, AFloatingSetMovesTheWayItsValueGains)
{
    struct {
        int cf, start;  // the activity's cash flow, and its start where the ascent ends
    } cases[] = {{1, 0}, {-1, 29}};
    for (const auto& c : cases) {
        loadnetwork({0, 1, 0}, {0, c.cf, 0}, {{0, 1, 0}, {1, 2, 1}}, 30, 1.0);
        initsearch();
        ASSERT_EQ(earlytree(), 1) << failwhy;
        st[1] = 20;
        st[2] = 30;
        iter = 0;
        failcode = 0;
        ASSERT_EQ(closureascent(true), 1) << failwhy;
        EXPECT_EQ(st[1], c.start) << "cash flow " << c.cf;
    }
}
