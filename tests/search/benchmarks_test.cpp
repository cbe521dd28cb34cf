// Both search directions over the public RCPSP/max instances (when the shared
// benchmark folder is present): every final schedule must meet every arc and
// the deadline, with the root activity left in place.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"
#include "support/runexe.h"
#include "support/publicsets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Activity 0 is the dummy start and activity n - 1 the dummy end. The other fields are filled by
// readsch from one file, and every outer vector except avail has one entry per activity.
struct schinstance {
    int n = 0, k = 0;  // activities with both dummies, resource types
    std::vector<int> avail, dur;
    std::vector<std::vector<int>> req;
    std::vector<std::vector<std::pair<int, int>>> succ;  // (successor, lag)
};

// The .sch layout: header, n+2 precedence lines with bracketed lags, n+2
// resource lines, availabilities. Brackets are read as blanks.
bool readsch(const fs::path& path, schinstance& s)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::replace(all.begin(), all.end(), '[', ' ');
    std::replace(all.begin(), all.end(), ']', ' ');
    std::istringstream f(all);
    int real, zero1, zero2;
    // The first number counts the real activities only, so a header of 10 gives n = 12 below.
    if (!(f >> real >> s.k >> zero1 >> zero2))
        return false;
    s.n = real + 2;
    s.succ.assign(s.n, {});
    for (int a = 0; a < s.n; a++) {
        int j, modes, count;
        // Lines must be numbered 0, 1, 2 and so on, because the line's position is used as the
        // index into succ; a line out of order refuses the file.
        if (!(f >> j >> modes >> count) || j != a)
            return false;
        // All successors of a line come before all its lags, so the numbers are held back until
        // the lags can be paired with them. After the brackets are blanked, "2 5 7 [3] [-4]"
        // becomes the arcs (5, 3) and (7, -4).
        std::vector<int> to(count);
        for (int& t : to)
            f >> t;
        for (int t : to) {
            int l;
            f >> l;
            s.succ[a].push_back({t, l});
        }
    }
    s.dur.assign(s.n, 0);
    s.req.assign(s.n, std::vector<int>(s.k, 0));
    for (int a = 0; a < s.n; a++) {
        int j, mode;
        f >> j >> mode >> s.dur[a];
        for (int& r : s.req[a])
            f >> r;
    }
    s.avail.assign(s.k, 0);
    for (int& r : s.avail)
        f >> r;
    // A failed extraction leaves the stream failed, so this one test also covers the unchecked
    // reads above.
    return bool(f);
}

// Every arc as a minimal start-to-start relation.
std::string togpr(const schinstance& s)
{
    std::ostringstream out;
    out << s.n << ' ' << s.k << '\n';
    for (int r : s.avail)
        out << r << ' ';
    out << '\n';
    for (int a = 0; a < s.n; a++) {
        out << s.dur[a];
        for (int r : s.req[a])
            out << ' ' << r;
        out << ' ' << s.succ[a].size();
        // Activities count from 0 here and from 1 in the written file: the pair (3, -5) comes out
        // as "4 1 1 -5".
        for (auto [t, l] : s.succ[a])
            out << "  " << t + 1 << " 1 1 " << l;
        out << '\n';
    }
    return out.str();
}

// Instances the search handles as it stands: no cycle of positive length,
// every activity reached from the dummy start and reaching the dummy end.
bool searchable(const schinstance& s)
{
    // Marks an activity not reached yet; it is far enough from the limits of int that adding an
    // ordinary lag cannot overflow.
    const int none = -(1 << 28);
    std::vector<int> far(s.n, none);
    far[0] = 0;
    // Longest distances from the dummy start by repeated relaxation. Without a positive cycle a
    // longest path has at most n - 1 arcs, so a round that still raises a distance at round == n
    // proves such a cycle. A cycle out of reach of the start raises nothing here, but its
    // activities keep the mark and are refused at the end.
    for (int round = 0; round <= s.n; round++) {
        bool raised = false;
        for (int a = 0; a < s.n; a++)
            for (auto [t, l] : s.succ[a])
                if (far[a] != none && far[a] + l > far[t]) {
                    far[t] = far[a] + l;
                    raised = true;
                }
        if (!raised)
            break;
        if (round == s.n)
            return false;
    }
    // Reachability backwards from the dummy end: each round extends it by at least one arc along
    // any path, so n rounds are enough.
    std::vector<char> reach(s.n, 0);
    reach[s.n - 1] = 1;
    for (int round = 0; round < s.n; round++)
        for (int a = 0; a < s.n; a++)
            for (auto [t, l] : s.succ[a])
                if (reach[t])
                    reach[a] = 1;
    for (int a = 0; a < s.n; a++)
        if (far[a] == none || !reach[a])
            return false;
    return true;
}

// Passes and values of a few instances at dlextra 10 and rate 0.01, the
// values confirmed by the independent optimum of maxnpv-verify.
struct goldenresult {
    const char* file;
    int pct, passes;
    double value;
};
const goldenresult goldens[] = {
    {"sm_j10/psp1.sch", 30, 5, 1523.199247},  {"sm_j10/psp1.sch", 70, 12, 1068.511582},
    {"sm_j30/psp1.sch", 30, 8, 3681.825007},  {"sm_j30/psp1.sch", 70, 15, 679.366682},
    {"ubo50/psp1.sch", 30, 9, 3550.028810},   {"ubo50/psp1.sch", 70, 15, -769.144977},
    {"ubo50/psp3.sch", 70, 17, -807.025389},
};

}  // namespace

TEST(Benchmarks, FinalSchedulesMeetEveryArcInBothDirections)
{
    std::vector<fs::path> files = publicinstances();
    if (files.empty())
        GTEST_SKIP() << "no benchmark instances at " << publicroot();

    std::string dir = scratchdir();
    // The prefix set below is a bare "D", so the instance is looked up as D1.gpr relative to the
    // working directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    infofile = std::tmpfile();
    outfile = std::tmpfile();
    std::snprintf(prefix, sizeof prefix, "D");
    dlextra = 10;

    struct tally {
        int pct;
        int solved = 0, skipped = 0, maxpasses = 0, goldens = 0;
        float slowest = 0;
        std::string slowestname;
    };
    // One tally per direction: 30 and 70 lie on either side of the 50 that decides which end of
    // the project is checked as fixed below.
    tally directions[2];
    directions[0].pct = 30;
    directions[1].pct = 70;
    for (auto& d : directions)
        for (const fs::path& file : files) {
            schinstance s;
            // An unreadable file ends the whole test, while one that is merely not searchable is
            // counted and passed over.
            ASSERT_TRUE(readsch(file, s)) << file;
            if (!searchable(s)) {
                d.skipped++;
                continue;
            }
            writefile(dir + "/D1.gpr", togpr(s));
            probnr = 1;
            pctneg = d.pct;
            rate = 0.01;
            ASSERT_EQ(readproblem(), 1) << file;
            // Arcs are copied before solve() runs, so the final starts are held against the
            // network as it was read.
            std::vector<std::array<tick, 3>> arcs;
            for (int i = 0; i < nract; i++)
                for (int e = 0; e < nrsuc[i]; e++)
                    arcs.push_back({i, sucarc[sucat[i] + e].other, sucarc[sucat[i] + e].lag});
            // The deadline as an arc from the last activity back to the first: with a deadline of
            // 40 it demands st[0] >= st[nract - 1] - 40, so the project spans at most 40.
            arcs.push_back({nract - 1, 0, -deadline});
            tick due = deadline;

            std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
            tstart = readclock();
            solve();
            d.solved++;
            d.maxpasses = std::max(d.maxpasses, iter);
            // With >= rather than >, an instance timed at 0 still leaves its name, since slowest
            // itself starts at 0.
            if (elapsed >= d.slowest) {
                d.slowest = elapsed;
                d.slowestname = name;
            }
            // Rows match on folder and file name together with the percentage, so each direction
            // meets only its own figures.
            for (const goldenresult& g : goldens)
                if (name == g.file && d.pct == g.pct) {
                    EXPECT_EQ(iter, g.passes) << name << " pctneg " << d.pct;
                    EXPECT_NEAR(npv, g.value, 1e-5) << name << " pctneg " << d.pct;
                    d.goldens++;
                }
            for (auto [from, to, l] : arcs)
                ASSERT_GE(st[to], st[from] + l) << file << " pctneg " << d.pct << " arc " << from << "->" << to;
            // The root must not have drifted: the dummy start stays at 0 in one direction, the
            // dummy end at the deadline in the other.
            if (d.pct <= 50)
                EXPECT_EQ(st[0], 0) << file;
            else
                EXPECT_EQ(st[nract - 1], due) << file;
        }
    // Guards against golden rows that were silently never compared: an instance that is absent or
    // skipped leaves the sum below the 7 rows of the table, 3 at 30 and 4 at 70.
    EXPECT_EQ(directions[0].goldens + directions[1].goldens, (int)(sizeof goldens / sizeof goldens[0]));
    for (auto& d : directions)
        std::printf("\npctneg %d: %d solved, %d not searchable, at most %d passes, slowest %s (%.3f s)\n", d.pct,
                    d.solved, d.skipped, d.maxpasses, d.slowestname.c_str(), (double)d.slowest);
}
