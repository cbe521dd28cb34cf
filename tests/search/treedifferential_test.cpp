// The solver against the tree enumeration (support/treeoptimum.h), on tiny files drawn at
// the magnitudes where a pair without a relation, taken for an arc of lag -999999, changes
// the answer, and on the four files that showed it. The enumeration builds its model from the
// drawn records, not from what the reader stored, and decides structurally whether there is
// an optimum at all; the integer enumeration of differential_test.cpp gives up on windows
// this wide. The verifier is held against the same enumeration in tests/tools.
#include "input/input.h"
#include "run/run.h"
#include "search/enumerate.h"
#include "search/search.h"
#include "store/store.h"
#include "support/console.h"
#include "support/instance.h"
#include "support/largedraws.h"
#include "support/scratchreader.h"
#include "support/treeoptimum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace to = treeoptimum;

// The limits the README gives the search: latest starts below 99999, a cut threshold of 1e-05.
constexpr long long latestlimit = 99999;
constexpr double threshold = 1e-05;

// The sanitizer build (a debug build) runs a share of the draws.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr int draws = 3000;
#else
constexpr int draws = 30000;
#endif

// The record of one instance as output.txt has it.
struct solverrun {
    enum kind { value, invalid, infeasible } what = value;
    double npv = 0;
    std::string reason;  // after "invalid instance: " or "no feasible schedule: "
    bool read = false;   // readproblem took the instance to the search
    std::vector<int> cf;
    long long deadline = 0;
};

// Keeps the rows and records that the solver prints out of the test's output.
class quiet {
public:
    quiet()
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~quiet()
    {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

private:
    int saved;
};

enum class verdict { agree, limit, unchecked, differ };
struct judgement {
    verdict is = verdict::agree;
    std::string why;
};

bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The documented limit that a refusal names, when the instance gives it cause (the README's
// list of what the search refuses); empty when it does not. The starts are the windows of the enumeration's model.
std::string justifiedlimit(const to::model& m, const solverrun& o)
{
    int n = m.n;
    to::windows w = to::windowsof(m);
    bool code2 = o.what == solverrun::invalid;
    if (code2 && m.backward && m.deadline > latestlimit && has(o.reason, "the limit of the latest starts"))
        return "the limit of the latest starts";
    if (code2 && !m.backward && has(o.reason, "cannot join the early tree"))
        for (int i = 0; i < n; i++)
            if (w.early[(size_t)i] < to::startfloor)
                return "an earliest start below -999";
    if (code2 && m.backward && has(o.reason, "cannot join the late tree"))
        for (int i = 0; i < n; i++)
            if (w.late(i, m.deadline) > latestlimit)
                return "a latest start above 99999";
    if (code2 && m.backward && has(o.reason, "where the backward search cannot see its cash flow"))
        for (int i = 1; i < n - 1; i++) {
            long long finish = w.late(i, m.deadline) + m.dur[(size_t)i];
            if (m.cf[(size_t)i] > 0 && finish > m.deadline &&
                m.cf[(size_t)i] * std::exp(m.rate * (double)(m.deadline - finish)) <= threshold)
                return "a cash flow the backward search cannot see";
        }
    if (code2 && has(o.reason, "beyond the range of a double"))
        // A value's exponent is largest at the earliest starts: discounted to 0 forward,
        // compounded to the deadline backward. A few cash flows of at most 500 each stay
        // within a double below exp(700). The README's limit is a rate times a span of time,
        // so the dummy start counts too, though its cash flow is 0: backward its factor is
        // exp(rate*deadline).
        for (int i = 0; i < n; i++) {
            double finish = (double)(w.early[(size_t)i] + m.dur[(size_t)i]);
            double exponent = m.backward ? m.rate * ((double)m.deadline - finish) : -m.rate * finish;
            if (exponent > 700)
                return "a value beyond a double";
        }
    return "";
}

// The solver's record against the enumeration's finding: the same refusal where the
// instance has no optimum, a refusal only where a documented limit is justified, and a value
// within the search's own bound of the optimum.
judgement judge(const to::model& m, const to::answer& a, const solverrun& o)
{
    auto differ = [](const std::string& why) { return judgement{verdict::differ, why}; };
    std::string got = o.what == solverrun::value ? "the value " + std::to_string(o.npv)
                      : o.what == solverrun::invalid ? "'invalid instance: " + o.reason + "'"
                                                     : "'no feasible schedule: " + o.reason + "'";
    if (o.read && o.cf != m.cf)
        return differ("cash flows other than the generator draws");
    if (o.read && o.deadline != m.deadline)
        return differ("deadline " + std::to_string(o.deadline) + ", the description gives " + std::to_string(m.deadline));
    bool relationreason = o.what == solverrun::invalid && has(o.reason, "cannot be searched");
    if (a.is == to::finding::relationrefused)
        return relationreason ? judgement{} : differ("a relation at the dummies, but " + got);
    if (relationreason)
        return differ("refused a relation at the dummies that is not there: " + got);
    switch (a.is) {
    case to::finding::cycle:
        if (o.what == solverrun::infeasible && o.reason.rfind("cycle of positive length", 0) == 0)
            return {};
        return differ("a cycle of positive length, but " + got);
    case to::finding::deadlinerange:
        // Not decided for the solver: every deadline fits its starts.
        return differ("a deadline out of range, which the solver does not have");
    case to::finding::unlinked:
        if (o.what == solverrun::invalid && o.reason == a.why)
            return {};
        if (o.what == solverrun::value)
            return differ("solved though no arc bounds some start (" + a.why + "): " + got);
        return differ(a.why + ", but " + got);
    case to::finding::infeasible:
        if (o.what == solverrun::infeasible && has(o.reason, "is below the longest path"))
            return {};
        if (o.what != solverrun::value && !justifiedlimit(m, o).empty())
            return {verdict::limit, justifiedlimit(m, o)};
        return differ("no feasible schedule, but " + got);
    case to::finding::optimal: {
        bool beyond = std::fabs(a.value) > (long double)std::numeric_limits<double>::max();
        if (o.what != solverrun::value) {
            if (!justifiedlimit(m, o).empty())
                return {verdict::limit, justifiedlimit(m, o)};
            return differ("an optimum exists, but " + got);
        }
        if (beyond)
            return differ("printed a value where the optimum is beyond a double");
        if (a.overflow)
            return {verdict::unchecked, "a vertex's value is beyond a long double"};
        // No schedule is worth more than the optimum, whatever the search's threshold.
        long double rounding = 1e-9L * std::fmax(1.0L, a.scale);
        // The search leaves a subtree alone while its value is within the cut threshold of
        // 1e-05, so it may stop below the optimum, by at most 1e-05 for each of the at most
        // n subtrees. Forward that is a present value: a negative subtree moved later loses
        // at most its magnitude. Backward values are compounded to the deadline, and a
        // positive subtree left alone gains exp(rate*t) when moved t earlier, t at most the
        // widest window: 1e-05*exp(rate*(span - deadline)) each as a present value.
        to::windows w = to::windowsof(m);
        long long span = 0;
        for (int i = 0; i < m.n; i++)
            span = std::max(span, w.late(i, m.deadline) - w.early[(size_t)i]);
        long double each = threshold * (m.backward ? std::exp((long double)m.rate * (long double)(span - m.deadline)) : 1.0L);
        long double below = m.n * each + rounding;
        long double d = (long double)o.npv - a.value;
        char text[160];
        std::snprintf(text, sizeof text, "value %.12g, optimum %.12Lg", o.npv, a.value);
        if (d > rounding)
            return differ(std::string(text) + ": above the optimum");
        if (-d > below)
            return differ(std::string(text) + ": below it by more than the search's bound");
        if (below > 1e-3L * std::fmax(1.0L, std::fabs(a.value)))
            return {verdict::unchecked, "the search's bound from below is too loose to check"};
        return {};
    }
    default:
        break;
    }
    return differ("unreachable");
}

class treedifferential : public scratchreader {
protected:
    // Reads D<number>.gpr and solves it; the outcome as output.txt's record has it.
    solverrun readandsolve(int number, int pct, int extra, double interest)
    {
        solverrun o;
        std::rewind(outfile);
        if (ftruncate(fileno(outfile), 0) != 0) {
            o.what = solverrun::invalid;
            o.reason = "the test could not empty its record file";
            return o;
        }
        pctneg = pct;
        dlextra = extra;
        probnr = number;
        npv = 0;
        {
            quiet hush;
            o.read = readproblem();
            if (o.read) {
                o.cf.assign(cf, cf + nract);
                o.deadline = deadline;
                rate = interest;
                tstart = readclock();
                solve();
            }
        }
        std::string record = consolecapture::readall(outfile);
        for (auto [head, kind] : {std::pair{"invalid instance: ", solverrun::invalid}, {"no feasible schedule: ", solverrun::infeasible}}) {
            size_t at = record.find(head);
            if (at != std::string::npos) {
                o.what = kind;
                o.reason = record.substr(at + std::strlen(head));
            }
        }
        o.npv = npv;
        return o;
    }

    void put(int number, const std::string& text)
    {
        std::string path = dir + "/D" + std::to_string(number) + ".gpr";
        // a fresh file each time: rewriting a truncated one waits for the disk
        std::remove(path.c_str());
        writefile(path, text);
    }
};

std::string describe(const largedraws::drawnfile& d, const std::string& text)
{
    char answers[96];
    std::snprintf(answers, sizeof answers, "pctneg %d, dlextra %d, rate %g", d.pctneg, d.dlextra, d.rate);
    return d.family + " (" + answers + ")\n" + text;
}

}  // namespace

// The tree enumeration itself against trying every integer schedule, where windows are small
// enough for that: the same optimum, and no schedule where there is none.
TEST(enumerationdifferential, TreesGiveTheOptimumOfEveryIntegerSchedule)
{
    std::mt19937 engine(7);
    auto uniform = [&engine](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); };
    int compared = 0;
    for (int k = 0; k < 3000; k++) {
        int n = uniform(3, 6);
        std::vector<activity> acts((size_t)n, {0, {}});
        for (int i = 1; i < n - 1; i++) {
            acts[(size_t)i].dur = uniform(0, 6);
            acts[0].successors.push_back({i + 1, 1, uniform(1, 4), uniform(0, 2)});
            acts[(size_t)i].successors.push_back({n, 1, 3, uniform(0, 2)});
        }
        for (int e = uniform(0, 4); e > 0; e--) {
            int i = uniform(2, n - 1), f = uniform(2, n - 1);
            relation r{f, uniform(1, 2), uniform(1, 4), uniform(-4, 7)};
            if (uniform(0, 9) == 0)
                r.type = 0;  // lists the pair, sets no lag
            acts[(size_t)i - 1].successors.push_back(r);
        }
        double rate = std::vector<double>{0.0, 0.01, 0.1, 0.5}[(size_t)uniform(0, 3)];
        to::model m = to::describe(acts, uniform(0, 100), uniform(-1, 12), rate);
        to::answer a = to::decide(m);
        if (a.is != to::finding::optimal && a.is != to::finding::infeasible)
            continue;
        enumproblem p;
        p.dur.assign(m.dur.begin(), m.dur.end());
        p.cf = m.cf;
        p.rate = rate;
        for (const to::arc& arc : m.arcs)
            p.arcs.push_back({arc.from, arc.to, (int)arc.lag});
        p.arcs.push_back({n - 1, 0, (int)-m.deadline});
        enumresult every = enumerate(p);
        SCOPED_TRACE(instancetext(acts, 0));
        ASSERT_EQ(every.feasible, a.is == to::finding::optimal);
        if (!every.feasible)
            continue;
        EXPECT_NEAR(every.value, (double)a.value, 1e-9 * std::fmax(1.0, (double)a.scale));
        compared++;
    }
    std::printf("  optima compared with every integer schedule: %d\n", compared);
    EXPECT_GT(compared, 1500);
}

// The four files that showed the fault, under their instance numbers and with the answers
// they were run with: the enumeration finds the optimum or the refusal found by hand when
// the fault was reported, and the solver agrees with it.
TEST_F(treedifferential, SolverOnTheReproducers)
{
    for (const largedraws::reproducer& r : largedraws::reproducers()) {
        SCOPED_TRACE(r.name);
        put(r.probnr, instancetext(r.acts, 0));
        to::model m = to::describe(r.acts, r.pctneg, r.dlextra, r.rate);
        to::answer a = to::decide(m);
        if (r.refused) {
            EXPECT_EQ(a.is, to::finding::unlinked);
            EXPECT_EQ(a.why, r.reason);
        } else {
            ASSERT_EQ(a.is, to::finding::optimal) << to::nameof(a.is);
            EXPECT_NEAR((double)a.value, r.optimum, r.digits);
        }
        solverrun o = readandsolve(r.probnr, r.pctneg, r.dlextra, r.rate);
        judgement j = judge(m, a, o);
        EXPECT_EQ(j.is, verdict::agree) << j.why;
    }
}

// A share of the draws that have an optimum (within a double): how many the solver reaches.
struct share {
    int all = 0, checked = 0;
    void add(bool ok)
    {
        all++;
        checked += ok;
    }
    std::string text() const { return std::to_string(checked) + " of " + std::to_string(all); }
};

// The largest magnitude of a duration or an arc's lag.
long long magnitude(const to::model& m)
{
    long long most = 0;
    for (long long d : m.dur)
        most = std::max(most, std::llabs(d));
    for (const to::arc& a : m.arcs)
        most = std::max(most, std::llabs(a.lag));
    return most;
}

TEST_F(treedifferential, SolverAgreesWithEnumerationAtLargeMagnitudes)
{
    largedraws::drawer draw(20250114);
    std::map<std::string, int> tally;
    std::vector<std::string> failures;
    // forward and backward; then where a false arc of lag -999999 could be tight (a deadline
    // past it, forward only: backward refuses a deadline above 99999), and backward where
    // durations or lags come near the readers' bound within that deadline. Backward counts
    // only within its documented limits: a deadline up to 99999, its values compounded over
    // it within a double.
    share forward, backward, longdeadline, backwardlarge;
    long long trees = 0;
    for (int k = 0; k < draws; k++) {
        largedraws::drawnfile f = draw.next();
        std::string text = instancetext(f.acts, draw.uniform(0, 2));
        put(1, text);
        to::model m = to::describe(f.acts, f.pctneg, f.dlextra, f.rate);
        to::answer a = to::decide(m);
        trees += a.trees;
        solverrun o = readandsolve(1, f.pctneg, f.dlextra, f.rate);
        judgement j = judge(m, a, o);
        if (j.is == verdict::differ && failures.size() < 10)
            failures.push_back(j.why + ": " + describe(f, text));
        std::string kind = j.is == verdict::differ      ? "differ"
                           : j.is == verdict::unchecked ? "unchecked: " + j.why
                           : j.is == verdict::limit     ? "refused, justified: " + j.why
                                                        : std::string("agree: ") + to::nameof(a.is);
        tally[kind]++;
        bool optimum = a.is == to::finding::optimal && !a.overflow &&
                       std::fabs(a.value) <= (long double)std::numeric_limits<double>::max();
        if (!optimum)
            continue;
        bool checked = j.is == verdict::agree;
        if (!m.backward) {
            forward.add(checked);
            if (m.deadline >= 999999)
                longdeadline.add(checked);
        } else if (m.deadline <= latestlimit && m.rate * std::fabs((double)m.deadline) <= 700) {
            backward.add(checked);
            if (magnitude(m) >= 99990)
                backwardlarge.add(checked);
        }
    }
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::string summary;
    for (const auto& [kind, count] : tally)
        summary += "  " + kind + ": " + std::to_string(count) + "\n";
    summary += "  checked optima: forward " + forward.text() + ", of them with a deadline of 999999 or more " +
               longdeadline.text() + "; backward within its deadline limit " + backward.text() +
               " (and rate times deadline within 700), of them with a duration or lag of 99990 or more " + backwardlarge.text() + "\n";
    summary += "  spanning trees solved: " + std::to_string(trees) + "\n";
    std::printf("%s", summary.c_str());
    EXPECT_EQ(tally["differ"], 0) << summary;
    // Stated shares of the draws with an optimum must reach one the enumeration confirms.
    for (const share* s : {&forward, &longdeadline, &backward, &backwardlarge})
        EXPECT_GT(s->checked, s->all * 9 / 10) << summary;
    EXPECT_GT(longdeadline.all, draws / 10) << summary;
    EXPECT_GT(backwardlarge.all, draws / 20) << summary;
}
