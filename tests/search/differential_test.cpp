// The solver against exhaustive enumeration on thousands of tiny random files
// that use every structure the reader accepts: all relation codes and unknown
// ones, duplicates, self-references, relations at the dummies, durations and
// lags at the bounds. The model of the optimum is built from the file's own
// description, not from what the reader stored.
#include "input/input.h"
#include "run/run.h"
#include "search/differential.h"
#include "search/search.h"
#include "store/store.h"
#include "support/console.h"
#include "support/instance.h"
#include "support/scratchreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int none = -999999;

struct drawer {
    std::mt19937 engine;
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine) < p; }
    template <class T>
    T pick(const std::vector<T>& from) { return from[(size_t)uniform(0, (int)from.size() - 1)]; }
};

int drawvalue(drawer& d)
{
    if (d.chance(0.06))
        return d.pick<int>({-maxvalue, maxvalue, -maxvalue + 1, maxvalue - 1});
    return d.uniform(-4, 7);
}

// An entry of record i (0-based) of n: mostly towards a later activity, as in
// a precedence order; one towards an earlier activity mostly holds a negative
// value, like a maximal lag written as a minimal relation.
relation drawrelation(drawer& d, int i, int n)
{
    int f = d.chance(0.7) && i + 2 < n ? d.uniform(i + 3, n) : d.uniform(2, n);
    // Now and then into the dummy start, which is refused unless the codes are unknown.
    if (d.chance(0.012))
        f = 1;
    relation r{f, 1, d.uniform(1, 4), drawvalue(d)};
    if (f <= i + 1 && d.chance(0.8))
        r.value = d.uniform(-14, -4);
    if (d.chance(0.2))
        r.type = 2;
    if (d.chance(0.06))
        r.type = d.pick<int>({0, 3, -1, 9});
    if (d.chance(0.06))
        r.kind = d.pick<int>({0, 5, -2});
    if (r.type == 2)
        r.value = std::min(maxvalue, std::abs(r.value) + d.uniform(0, 8));
    return r;
}

// 3 to 6 activities, mostly hanging between the dummies, with random extra
// entries; some files refer to the dummies in every way a file can.
std::vector<activity> drawinstance(drawer& d)
{
    int n = d.uniform(3, 6);
    std::vector<activity> acts(n);
    for (int i = 0; i < n; i++) {
        acts[i].dur = d.uniform(0, 6);
        if (d.chance(0.02))
            acts[i].dur = d.pick<int>({maxvalue, -2, -maxvalue});
    }
    acts[0].dur = acts[n - 1].dur = d.chance(0.85) ? 0 : d.uniform(1, 3);
    for (int j = 2; j < n; j++)
        if (d.chance(0.92))
            acts[0].successors.push_back({j, 1, d.uniform(1, 4), d.uniform(-2, 2)});
    for (int i = 1; i < n - 1; i++)
        if (d.chance(0.92))
            acts[i].successors.push_back({n, 1, d.chance(0.75) ? 3 : d.uniform(1, 4), d.uniform(-2, 3)});
    for (int i = 0; i < n - 1; i++)
        for (int k = d.uniform(0, 2); k > 0; k--) {
            relation r = drawrelation(d, i, n);
            acts[i].successors.push_back(r);
            // A maximal relation takes effect once the other record lists the pair.
            if (r.type == 2 && i != 0 && r.f != 1 && r.f != n && r.f != i + 1 && d.chance(0.6))
                acts[r.f - 1].successors.push_back({i + 1, d.chance(0.7) ? 1 : 3, 1, -maxvalue});
        }
    if (d.chance(0.03))
        for (int k = d.uniform(1, 2); k > 0; k--)
            acts[n - 1].successors.push_back(drawrelation(d, n - 1, n));
    // Entries of unknown codes at the dummies, which with a maximal relation of
    // the other record still make a relation there.
    if (d.chance(0.04)) {
        int j = d.uniform(2, n);
        acts[j - 1].successors.push_back({1, d.pick<int>({0, 3}), 1, 0});
        if (d.chance(0.7))
            acts[0].successors.push_back({j, 2, d.uniform(1, 4), d.uniform(0, 8)});
    }
    if (d.chance(0.04)) {
        int j = d.uniform(1, n - 1);
        acts[n - 1].successors.push_back({j, 1, d.pick<int>({0, 5}), 0});
        if (d.chance(0.7))
            acts[j - 1].successors.push_back({n, 2, d.uniform(1, 4), d.uniform(0, 8)});
    }
    for (activity& a : acts) {
        if (!a.successors.empty() && d.chance(0.15)) {
            relation twin = d.pick(a.successors);
            if (d.chance(0.5))
                twin.value = drawvalue(d);
            a.successors.push_back(twin);
        }
        std::shuffle(a.successors.begin(), a.successors.end(), d.engine);
    }
    return acts;
}

bool setslag(const relation& r)
{
    return (r.type == 1 || r.type == 2) && r.kind >= 1 && r.kind <= 4;
}

// The reader's refusal at the dummies, from the file's description.
bool relationrefused(const std::vector<activity>& acts)
{
    int n = (int)acts.size();
    auto names = [&](int i, int f) {
        for (const relation& r : acts[i].successors)
            if (r.f == f)
                return true;
        return false;
    };
    for (int i = 0; i < n; i++)
        for (const relation& r : acts[i].successors) {
            if (setslag(r) && (r.f == 1 || i == n - 1))
                return true;
            if (setslag(r) && r.type == 2 && i == 0 && names(r.f - 1, 1))
                return true;
            if (setslag(r) && r.type == 2 && r.f == n && names(n - 1, i + 1))
                return true;
        }
    return false;
}

// The instance as the README defines it: a minimal relation bounds the
// successor's start in cell (i, j), a maximal one the activity's in (j, i); a
// listed pair is an arc where its cell holds a lag once the dummy start's
// arcs are raised to 0 and the arcs into the dummy end to the tail's duration,
// after the deadline was taken from the earliest starts (held at -999 from
// below).
tinymodel buildmodel(const std::vector<activity>& acts, int extra)
{
    int n = (int)acts.size();
    std::vector<std::vector<int>> cell(n, std::vector<int>(n, none));
    for (int i = 0; i < n; i++)
        cell[i][i] = 0;
    for (int i = 0; i < n; i++)
        for (const relation& r : acts[i].successors) {
            int j = r.f - 1;
            if (!setslag(r))
                continue;
            int di = acts[i].dur, dj = acts[j].dur;
            const int offsets[] = {0, -dj, di, di - dj};
            int cand = r.value + offsets[r.kind - 1];
            if (r.type == 1)
                cell[i][j] = std::max(cell[i][j], cand);
            else
                cell[j][i] = std::max(cell[j][i], -cand);
        }
    std::vector<long long> early(n, -999);
    early[0] = 0;
    for (int round = 0; round <= 4 * n; round++)
        for (int i = 0; i < n; i++)
            for (const relation& r : acts[i].successors)
                if (cell[i][r.f - 1] > none)
                    early[r.f - 1] = std::max(early[r.f - 1], early[i] + cell[i][r.f - 1]);
    tinymodel m;
    m.deadline = (int)(early[n - 1] + extra);
    for (int i = 0; i < n; i++) {
        m.dur.push_back(acts[i].dur);
        for (const relation& r : acts[i].successors) {
            int j = r.f - 1;
            int l = cell[i][j];
            if (i == 0 && j != 0)
                l = std::max(l, 0);
            if (j == n - 1 && i != n - 1)
                l = std::max(l, acts[i].dur);
            if (l > none)
                m.arcs.push_back({i, j, l});
        }
    }
    return m;
}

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

// The kind of a refusal, for the tally.
std::string category(const std::string& reason)
{
    for (const char* kind : {"cannot be searched", "cannot join the early tree", "cannot join the late tree",
                             "cycle of positive length", "is below the longest path", "no arc reconnects",
                             "the limit of the latest starts", "beyond the range of a double",
                             "the backward search cannot see its cash flow",
                             "is not reached from the dummy start through arcs",
                             "has no path through arcs with a real lag to the dummy end"})
        if (reason.find(kind) != std::string::npos)
            return kind;
    return reason;
}

class differential : public scratchreader {
protected:
    // Reads D1.gpr and solves it; the outcome as output.txt's record has it.
    solveroutcome readandsolve(int pct, int extra, double interest)
    {
        std::rewind(outfile);
        if (ftruncate(fileno(outfile), 0) != 0)
            return {false, 0, "the test could not empty its record file"};
        pctneg = pct;
        dlextra = extra;
        probnr = 1;
        if (readproblem()) {
            rate = interest;
            tstart = readclock();
            solve();
        }
        std::string record = consolecapture::readall(outfile);
        solveroutcome o;
        for (const char* head : {"invalid instance: ", "no feasible schedule: "}) {
            size_t at = record.find(head);
            if (at != std::string::npos)
                o.reason = record.substr(at + std::strlen(head));
        }
        o.solved = o.reason.empty();
        o.value = npv;
        return o;
    }
};

}  // namespace

TEST_F(differential, SearchAgreesWithEnumerationOnTinyInstances)
{
    drawer d{std::mt19937(20240611)};
    const int extras[] = {-1, 0, 1, 3, 6, 12};
    const double rates[] = {0.0, 0.01, 0.1, 0.5};
    std::map<std::string, int> tally;
    std::vector<std::string> failures;
    {
        quiet hush;
        for (int k = 0; k < 4000; k++) {
            std::vector<activity> acts = drawinstance(d);
            std::string text = instancetext(acts, d.uniform(0, 2));
            writefile(dir + "/D1.gpr", text);
            bool refused = relationrefused(acts);
            for (int pct : {30, 70})
                for (int draw = 0; draw < 2; draw++) {
                    int extra = extras[d.uniform(0, 5)];
                    double interest = rates[d.uniform(0, 3)];
                    solveroutcome o = readandsolve(pct, extra, interest);
                    tinymodel m = buildmodel(acts, extra);
                    m.cf.assign(cf, cf + acts.size());
                    m.rate = interest;
                    m.backward = pct > 50;
                    judgement j = judge(m, o, refused);
                    if (j.is == verdict::differ && failures.size() < 10)
                        failures.push_back(j.why + " (pctneg " + std::to_string(pct) + ", dlextra " +
                                           std::to_string(extra) + ", rate " + std::to_string(interest) +
                                           "; solver: " + (o.solved ? std::to_string(o.value) : o.reason) + ")\n" +
                                           text);
                    std::string kind = j.is == verdict::differ      ? "differ"
                                       : j.is == verdict::unchecked ? "unchecked: " + j.why
                                       : o.solved                   ? "agree: optimum"
                                                                    : "agree: refused: " + category(o.reason);
                    tally[kind]++;
                }
        }
    }
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::string summary;
    for (const auto& [kind, count] : tally)
        summary += "  " + kind + ": " + std::to_string(count) + "\n";
    std::printf("%s", summary.c_str());
    EXPECT_EQ(tally["differ"], 0) << summary;
    // A good share of the runs must reach a value the enumeration confirms.
    EXPECT_GT(tally["agree: optimum"], 16000 / 3) << summary;
}

// Activity 3 may start up to 5000 after activity 2, which the deadline holds
// at 0. Compounded to the deadline from there, its value lies within the cut
// threshold, so the backward search would leave it there: -225.08 where
// starting it at 1 gives 120.40. The instance is refused instead; the forward
// search reaches the optimum.
TEST_F(differential, BackwardSearchRefusesACashFlowItCannotSee)
{
    std::vector<activity> acts = {{0, {fs0(2)}}, {6, {{3, 1, 1, 1}, fs0(4)}}, {2, {{2, 1, 1, -5000}}}, {0, {}}};
    writefile(dir + "/D1.gpr", instancetext(acts, 0));
    solveroutcome backward, forward;
    {
        quiet hush;
        backward = readandsolve(70, 0, 0.01);
        forward = readandsolve(30, 0, 0.01);
    }
    EXPECT_EQ(backward.reason, "activity 3 may finish 4996 time units after the deadline, where the backward search "
                               "cannot see its cash flow at rate 0.01");
    tinymodel m = buildmodel(acts, 0);
    m.cf.assign(cf, cf + acts.size());
    m.rate = 0.01;
    m.backward = true;
    EXPECT_EQ(judge(m, backward, false).is, verdict::agree);
    ASSERT_TRUE(forward.solved) << forward.reason;
    m.backward = false;
    EXPECT_EQ(judge(m, forward, false).is, verdict::agree);
}
