// Tiny instance files whose durations, lags and deadlines reach the magnitudes where a
// pair without a relation, taken for an arc of lag -999999, changes the answer: chains of
// durations of 100000, values up to the readers' bound, dlextra up to 5,000,000 and rates
// down to 1e-7; pairs listed only by a maximal relation, unknown codes and entries naming
// the dummies. With the four files that showed the fault. Shared by the differential tests of
// the solver and of the verifier, which hold each against the tree enumeration.
#pragma once

#include "support/instance.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace largedraws {

constexpr int bound = 100000;  // the readers' largest duration or lag value

struct drawnfile {
    std::string family;
    std::vector<activity> acts;
    int pctneg = 0, dlextra = 0;
    double rate = 0;
};

class drawer {
public:
    explicit drawer(unsigned seed) : engine(seed) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine) < p; }
    template <class T>
    T pick(const std::vector<T>& from) { return from[(size_t)uniform(0, (int)from.size() - 1)]; }

    // A value near the bound, a small one, or anything in between.
    int value()
    {
        int r = uniform(0, 9);
        if (r < 4)
            return pick<int>({bound, -bound, bound - 1, -bound + 1, bound / 2, -bound / 2});
        if (r < 7)
            return uniform(-5, 8);
        return uniform(-bound, bound);
    }

    int duration()
    {
        int r = uniform(0, 9);
        if (r < 5)
            return pick<int>({bound, bound - 1, bound, 99990});
        if (r < 8)
            return uniform(0, 6);
        if (r < 9)
            return uniform(0, bound);
        return pick<int>({-bound, -1, -bound / 2});
    }

    double rate() { return pick<double>({0.0, 1e-7, 2e-7, 5e-7, 1e-6, 3e-6, 1e-5, 1e-4, 1e-3, 0.01, 0.05}); }

    int pctneg(bool backward) { return backward ? pick<int>({51, 60, 70, 100}) : pick<int>({0, 20, 30, 50}); }

    // One entry of record i towards f: a relation of any code, mostly one that sets a lag;
    // one back to an earlier activity mostly allows it to start earlier, or else the
    // network would mostly hold a cycle of positive length.
    relation entry(int i, int f)
    {
        relation r{f, chance(0.7) ? 1 : 2, uniform(1, 4), value()};
        if (f <= i && chance(0.8))
            r.value = r.type == 1 ? -uniform(0, bound) : uniform(0, bound);
        if (chance(0.1))
            r.type = pick<int>({0, 3, -1});
        if (chance(0.08))
            r.kind = pick<int>({0, 5});
        return r;
    }

    drawnfile next()
    {
        switch (uniform(0, 3)) {
        case 0: return chain();
        case 1: return deadline();
        case 2: return backwardrange();
        default: return random();
        }
    }

    // A chain of long activities between the dummies, and a short one beside it that names
    // a chain member only through a maximal relation nothing lists back: the shape of the
    // first and fourth reproducers.
    drawnfile chain()
    {
        drawnfile d;
        d.family = "chain";
        int n = uniform(5, 7);
        d.acts.assign((size_t)n, {0, {}});
        int side = 2;  // file number of the short activity
        d.acts[0].successors.push_back({side, 1, pick<int>({1, 3}), uniform(0, 5)});
        d.acts[0].successors.push_back({3, 1, pick<int>({1, 3}), 0});
        d.acts[(size_t)side - 1].dur = uniform(0, 10);
        d.acts[(size_t)side - 1].successors.push_back({n, 1, 3, 0});
        for (int f = 3; f < n; f++) {
            d.acts[(size_t)f - 1].dur = duration();
            int gap = chance(0.5) ? 0 : value();
            d.acts[(size_t)f - 1].successors.push_back({f + 1, 1, 3, gap});
        }
        int member = uniform(3, n - 1);
        // listed by the short activity, set in the member's row: no relation in (side, member)
        d.acts[(size_t)side - 1].successors.push_back({member, 2, uniform(1, 4), uniform(0, 10)});
        if (chance(0.3)) {
            // or from a chain member back to the short one
            int from = uniform(3, n - 1);
            d.acts[(size_t)from - 1].successors.push_back({side, 2, 1, uniform(0, 10)});
        }
        extras(d.acts, uniform(0, 2));
        dummies(d.acts);
        bool backward = chance(0.4);
        d.pctneg = pctneg(backward);
        d.dlextra = pick<int>({0, 0, 1, uniform(0, 1000), uniform(0, 5000000)});
        d.rate = rate();
        return d;
    }

    // A short network under a long deadline: the cut's "nothing found yet" within reach of
    // a real slack (the third reproducer).
    drawnfile deadline()
    {
        drawnfile d;
        d.family = "deadline";
        int n = uniform(3, 6);
        d.acts.assign((size_t)n, {0, {}});
        for (int f = 2; f < n; f++) {
            d.acts[(size_t)f - 1].dur = uniform(0, 5);
            d.acts[0].successors.push_back({f, 1, uniform(1, 4), uniform(0, 3)});
            d.acts[(size_t)f - 1].successors.push_back({n, 1, 3, uniform(0, 3)});
        }
        extras(d.acts, uniform(0, 3));
        dummies(d.acts);
        d.pctneg = pctneg(chance(0.3));
        d.dlextra = pick<int>({999998, 999999, 1000000, 1000001, 5000000, 4999999, uniform(0, 5000000), uniform(900000, 1100000)});
        d.rate = rate();
        return d;
    }

    // Large durations and lags whose negative relations keep the deadline below the backward
    // search's limit of 99999, so that the backward direction meets these magnitudes too.
    drawnfile backwardrange()
    {
        drawnfile d;
        d.family = "backward";
        int n = uniform(4, 7);
        d.acts.assign((size_t)n, {0, {}});
        for (int f = 2; f < n; f++) {
            d.acts[(size_t)f - 1].dur = uniform(0, 9) < 6 ? pick<int>({bound - 1, 99990, 50000}) : uniform(0, 9);
            d.acts[0].successors.push_back({f, 1, 1, 0});
            // finishes by the deadline at the latest; in between, relations may pull back
            d.acts[(size_t)f - 1].successors.push_back({n, 1, 3, 0});
        }
        for (int k = uniform(1, 4); k > 0; k--) {
            int i = uniform(2, n - 1), f = uniform(2, n - 1);
            relation r{f, chance(0.5) ? 1 : 2, uniform(1, 4), -uniform(0, bound)};
            if (r.type == 2)
                r.value = uniform(0, bound);  // at most this after: a negative least distance back
            if (chance(0.1))
                r.type = 0;
            d.acts[(size_t)i - 1].successors.push_back(r);
            if (r.type == 2 && chance(0.5))
                d.acts[(size_t)f - 1].successors.push_back({i, 0, 1, 0});  // listed back, no lag of its own
        }
        dummies(d.acts);
        d.pctneg = pctneg(chance(0.8));
        d.dlextra = pick<int>({0, 0, 1, uniform(0, 5), uniform(0, 200)});
        d.rate = rate();
        return d;
    }

    // Anything: durations and values anywhere within the bound.
    drawnfile random()
    {
        drawnfile d;
        d.family = "random";
        int n = uniform(3, 7);
        d.acts.assign((size_t)n, {0, {}});
        for (int f = 2; f < n; f++)
            d.acts[(size_t)f - 1].dur = duration();
        if (chance(0.1))
            d.acts[0].dur = uniform(1, 3);
        for (int f = 2; f < n; f++)
            if (chance(0.9))
                d.acts[0].successors.push_back({f, 1, uniform(1, 4), uniform(-2, 2)});
        for (int f = 2; f < n; f++)
            if (chance(0.9))
                d.acts[(size_t)f - 1].successors.push_back({n, 1, chance(0.7) ? 3 : uniform(1, 4), uniform(-2, 3)});
        extras(d.acts, uniform(1, 5));
        dummies(d.acts);
        d.pctneg = pctneg(chance(0.5));
        d.dlextra = pick<int>({0, 1, uniform(0, 100), uniform(0, 5000000), -1});
        // now and then a deadline at or beyond the range that start times may take
        if (chance(0.04))
            d.dlextra = pick<int>({999999999, 1000000000, 2147483647, -2147483647 - 1, -1000000000});
        d.rate = rate();
        return d;
    }

private:
    std::mt19937 engine;

    // Entries between activities 2..n-1, mostly forward, some maximal, some of unknown codes.
    void extras(std::vector<activity>& acts, int count)
    {
        int n = (int)acts.size();
        if (n < 4)
            return;
        for (; count > 0; count--) {
            int i = uniform(2, n - 1), f = uniform(2, n - 1);
            acts[(size_t)i - 1].successors.push_back(entry(i, f));
        }
    }

    // Entries naming the dummies without a lag of their own, and now and then one the readers
    // refuse: a relation into the dummy start, or a maximal one made by the dummy start's record.
    void dummies(std::vector<activity>& acts)
    {
        int n = (int)acts.size();
        if (chance(0.1))
            acts[(size_t)uniform(2, n) - 1].successors.push_back({1, pick<int>({0, 3}), uniform(0, 5), value()});
        if (chance(0.1))
            acts[(size_t)n - 1].successors.push_back({uniform(1, n), pick<int>({0, 9}), 1, value()});
        if (chance(0.05))
            acts[0].successors.push_back({uniform(2, n), 2, uniform(1, 4), uniform(0, bound)});
        if (chance(0.02))
            acts[(size_t)uniform(2, n - 1) - 1].successors.push_back({1, 1, 1, uniform(-10, 0)});
        for (activity& a : acts)
            std::shuffle(a.successors.begin(), a.successors.end(), engine);
    }
};

// The four files that showed the fault, with the answers they were run with and the optimum
// (or the refusal) found when the fault was reported, which the enumeration must find.
struct reproducer {
    const char* name;
    int probnr;
    std::vector<activity> acts;
    int pctneg, dlextra;
    double rate;
    bool refused;      // refused before the search
    double optimum;    // otherwise
    double digits;     // the optimum as reported, to this absolute precision
    const char* reason;
};

inline std::vector<activity> longchain(std::vector<activity> head, int from, int to, int n)
{
    // records from..to (file numbers) of duration 100000, each naming the next one
    for (int k = from; k <= to; k++)
        head.push_back({bound, {{k + 1, 1, 3, 0}}});
    head.resize((size_t)n, {0, {}});
    return head;
}

inline std::vector<reproducer> reproducers()
{
    // 1: activity 2 names 3 only through a maximal relation (its cell is (3, 2)); 4..14 a
    // chain of eleven durations of 100000 up to the dummy end 15.
    std::vector<activity> first = longchain(
        {{0, {{2, 1, 1, 5}, {3, 1, 1, 0}, {4, 1, 1, 0}}}, {1, {{15, 1, 3, 0}, {3, 2, 1, 0}}}, {10, {{15, 1, 3, 0}}}}, 4, 14, 15);
    // 2: activity 2 names 3 only through a maximal relation, and nothing else reaches 3.
    std::vector<activity> second = {{0, {{2, 1, 3, 0}}}, {0, {{4, 1, 1, 0}, {3, 2, 1, 0}}}, {5, {{4, 1, 1, 5}}}, {0, {}}};
    // 3: one activity of duration 1 between the dummies.
    std::vector<activity> third = {{0, {{2, 1, 3, 0}}}, {1, {{3, 1, 3, 0}}}, {0, {}}};
    // 4: a chain 3..13 of durations of 100000; activity 13 names 2 only through a maximal
    // relation (its cell is (2, 13), a pair nothing lists).
    std::vector<activity> fourth = longchain({{0, {{2, 1, 1, 0}}}, {0, {{3, 1, 3, 0}}}}, 3, 12, 14);
    fourth[12] = {bound, {{14, 1, 3, 0}, {2, 2, 1, 5}}};
    // Values: with pctneg 50 activity 2's cash flow is -239; its latest start is the
    // deadline less its duration and its lag into the dummy end.
    // 1: the deadline is 1,100,000 (the chain's length); 396.2501 puts activity 2 at
    //    1,099,999, 387.88 left it at 999,999: -239*(exp(-1.1) - exp(-1.0)) = 8.37 apart at
    //    rate 1e-6, -239*(exp(-0.55) - exp(-0.5)) = 7.07 at 5e-7.
    // 3: the deadline is 1 + D, activity 2 starts at D: -239*exp(-1e-6*(D + 1)).
    // 4: every start is fixed by the chain; activity 2 at 0 gives -239, the rest finish at
    //    100,000 or later, discounted by exp(-1000) or less.
    return {
        {"chain of eleven, rate 1e-6", 2, first, 50, 0, 0.000001, false, 396.2501, 5e-5, ""},
        {"chain of eleven, rate 5e-7", 2, first, 50, 0, 0.0000005, false, 344.40, 5e-3, ""},
        {"activity 3 not reached", 1, second, 60, 0, 0.0001, true, 0, 0,
         "activity 3 is not reached from the dummy start through arcs with a real lag"},
        {"deadline 999999", 1, third, 50, 999999, 0.000001, false, -87.923186, 5e-7, ""},
        {"deadline 1000000", 1, third, 50, 1000000, 0.000001, false, -87.923099, 5e-7, ""},
        {"deadline 5000000", 1, third, 50, 5000000, 0.000001, false, -1.610368, 5e-7, ""},
        {"deadline 999998", 1, third, 50, 999998, 0.000001, false, -87.923274, 5e-7, ""},
        {"no false cycle", 1, fourth, 50, 0, 0.01, false, -239.0, 1e-9, ""},
    };
}

}  // namespace largedraws
