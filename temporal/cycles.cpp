// The bounded check for cycles of positive length, which would make every
// relaxation of the earliest and latest starts run forever.
#include "run/run.h"
#include "store/store.h"
#include "temporal/components.h"
#include "temporal/cycles.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

// Lag l of the listed arc from i to j as the trees will see it, with the raise
// of the dummies' lags already applied: a cycle under the raised lags holds a
// cycle or more under the lags as read.
static long long arclag(int i, int j, tick l)
{
    long long raised = l;
    if (i == 0 && raised < 0)
        raised = 0;
    if (j == nract - 1 && i != j && raised < dur[i])
        raised = dur[i];
    return raised;
}

// Pairs out of the dummy start and into the dummy end become arcs at the
// raise; any other listed pair without a relation is none.
static int isarc(int i, int j, tick l)
{
    return l != norelation || i == 0 || j == nract - 1;
}

// An activity on a cycle of the parent graph, or -1 when it has none: the walks from the
// activities of set in its order (every parent of one is in it); from is then the activity
// whose walk met it.
static int findloop(const int* parent, const int* set, int size, int& from)
{
    static int mark[maxactlimit + 1];
    for (int m = 0; m < size; m++)
        mark[set[m]] = 0;
    for (int m = 0; m < size; m++) {
        int start = set[m];
        int x = start;
        while (x >= 0 && mark[x] == 0) {
            mark[x] = start + 1;
            x = parent[x];
        }
        if (x >= 0 && mark[x] == start + 1) {
            from = start;
            return x;
        }
    }
    return -1;
}

long long cyclechecks;

static long long far[maxactlimit + 1];
static int parent[maxactlimit + 1];
// An activity's place in the set replay works on, or -1.
static int rank[maxactlimit + 1];

// Whether the arcs inside part c of the components close a cycle of positive length:
// whole passes over its members from 0. Without such a cycle they settle within size
// passes. With one, a start that passes the longest path without a loop has a loop on its
// way up the parent graph, and a loop there is always a cycle of positive length; looked
// for after every size raises, the walks cost no more than the raises.
static bool positiveinside(int c)
{
    const int* members = componentorder + componentat[c];
    int size = componentat[c + 1] - componentat[c];
    for (int m = 0; m < size; m++) {
        far[members[m]] = 0;
        parent[members[m]] = -1;
    }
    long long raises = 0;
    for (int pass = 1; pass <= size; pass++) {
        bool raised = false;
        for (int m = 0; m < size; m++) {
            int i = members[m];
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                const listarc& arc = sucarc[sucat[i] + k];
                int j = arc.other;
                if (componentof[j] != c || !isarc(i, j, arc.lag))
                    continue;
                long long cand = far[i] + arclag(i, j, arc.lag);
                if (cand <= far[j])
                    continue;
                far[j] = cand;
                parent[j] = i;
                raised = true;
                int from;
                if (++raises % size == 0 && findloop(parent, members, size, from) >= 0)
                    return true;
            }
        }
        if (!raised)
            return false;
    }
    return true;
}

// Marks in mark and appends to set what the arcs reach from the activities set holds:
// forward along the successor lists, or backward along their reverse (tails of the arcs
// into j: tail[tailat[j] .. tailat[j+1]-1]).
static void closeset(std::vector<int>& set, char* mark, const int* tailat, const int* tail)
{
    for (std::size_t at = 0; at < set.size(); at++) {
        int x = set[at];
        int count = tail ? tailat[x + 1] - tailat[x] : nrsuc[x];
        for (int k = 0; k < count; k++) {
            int y = tail ? tail[tailat[x] + k] : sucarc[sucat[x] + k].other;
            if (!mark[y] && (tail || isarc(x, y, sucarc[sucat[x] + k].lag))) {
                mark[y] = 1;
                set.push_back(y);
            }
        }
    }
}

// Whether the passes just made repeat from now on (see replay), from the starts of the
// set before them and the ranks of the tails of their raises.
static bool windowrepeats(const std::vector<int>& set, const std::vector<long long>& before,
                          const std::vector<int>& tails)
{
    static std::vector<char> risen;
    int size = (int)set.size();
    risen.assign(size, 0);
    long long rise = 0;
    bool same = true;
    for (int r = 0; r < size; r++) {
        int x = set[r];
        long long by = far[x] - before[r];
        if (by != 0) {
            risen[r] = 1;
            if (rise == 0)
                rise = by;
            same = same && by == rise;
        }
    }
    if (!same || rise == 0)
        return false;
    for (int r : tails)
        if (!risen[r])
            return false;
    for (int r = 0; r < size; r++)
        if (risen[r]) {
            int i = set[r];
            for (int k = 0; k < nrsuc[i]; k++) {
                int j = sucarc[sucat[i] + k].other;
                if (isarc(i, j, sucarc[sucat[i] + k].lag) && rank[j] >= 0 && !risen[rank[j]])
                    return false;
            }
        }
    return true;
}

// The whole passes of the plain check, from 0 everywhere, on the activities of set
// (ascending, and closed upwards: every arc into one comes from one), up to the first
// pass from the N-th on whose parent graph holds a loop, or pass 4N+4. Their starts and
// parents meet the same raises in the same order as in passes over all activities, as
// nothing outside reaches them. An activity whose start has not risen since its arcs were
// last taken raises nothing along them (the heads' starts only rise), so only the risen
// ones are taken, in the order of the pass: one raised ahead of the activity being taken
// in this pass, one behind it in the next. Returns the loop, or -1; from as in findloop.
//
// A window of k passes that raises a set R of activities all by the same amount, along
// arcs from R alone, with no arc from R to another activity of the set, repeats: the next
// k passes make the same comparisons inside R, and looser ones from outside it, so they
// make the same raises that much higher and leave the same parents. From there on the
// parent graph of a pass is that of the pass k before it, so the passes can skip ahead
// by whole windows towards pass N, and a window without a loop from pass N on means none
// comes.
static int replay(const std::vector<int>& set, int& from)
{
    static std::vector<int> at, head;
    static std::vector<long long> raise;
    static std::vector<word> now, next;
    int size = (int)set.size();
    for (int i = 0; i < nract; i++)
        rank[i] = -1;
    for (int r = 0; r < size; r++)
        rank[set[r]] = r;
    at.assign(1, 0);
    head.clear();
    raise.clear();
    for (int r = 0; r < size; r++) {
        int i = set[r];
        for (int k = nrsuc[i] - 1; k >= 0; k--) {
            const listarc& arc = sucarc[sucat[i] + k];
            int j = arc.other;
            if (rank[j] >= 0 && isarc(i, j, arc.lag)) {
                head.push_back(rank[j]);
                raise.push_back(arclag(i, j, arc.lag));
            }
        }
        at.push_back((int)head.size());
        far[i] = 0;
        parent[i] = -1;
    }
    int words = (size + 31) >> 5;
    now.assign(words, ~word(0));
    next.assign(words, 0);
    // Each pass's count of raises and their sum, for the last longestperiod passes; the
    // passes since pass - k that have matched those k before them.
    constexpr int longestperiod = 64;
    long long raises[longestperiod + 1], rises[longestperiod + 1];
    int matched[longestperiod + 1] = {};
    static std::vector<long long> before;
    static std::vector<int> tails;
    before.assign(size, 0);
    int windowfrom = 0, window = 0, period = 0, unlooped = 0;
    for (int pass = 1; pass <= 4 * nract + 4; pass++) {
        long long raised = 0, risen = 0;
        for (int w = 0; w < words; w++)
            while (now[w] != 0) {
                int r = 32 * w + std::countr_zero(now[w]);
                now[w] &= now[w] - 1;
                if (r >= size)
                    continue;
                int i = set[r];
                for (int e = at[r]; e < at[r + 1]; e++) {
                    int q = head[e];
                    int j = set[q];
                    // far[i] read afresh: a self-loop raises it on the way.
                    long long cand = far[i] + raise[e];
                    if (cand <= far[j])
                        continue;
                    raised++;
                    risen += cand - far[j];
                    far[j] = cand;
                    parent[j] = i;
                    if (windowfrom > 0)
                        tails.push_back(r);
                    (q > r ? now : next)[q >> 5] |= word(1) << (q & 31);
                }
            }
        // The cycles' activities rise in every pass: no pass settles.
        now.swap(next);
        if (period == 0) {
            // A window of k passes that looks like the k before it is checked in full.
            int slot = pass % (longestperiod + 1), guess = 0;
            raises[slot] = raised;
            rises[slot] = risen;
            for (int k = 1; k <= longestperiod && k < pass; k++) {
                int earlier = (pass - k) % (longestperiod + 1);
                matched[k] = raises[earlier] == raised && rises[earlier] == risen ? matched[k] + 1 : 0;
                if (guess == 0 && matched[k] >= k)
                    guess = k;
            }
            if (windowfrom > 0 && pass == windowfrom + window) {
                if (windowrepeats(set, before, tails)) {
                    // The parents of pass q are those of pass q - period from here on.
                    period = window;
                    if (pass < nract)
                        pass += (nract - pass) / period * period;
                }
                windowfrom = 0;
            } else if (windowfrom == 0 && guess > 0) {
                for (int r = 0; r < size; r++)
                    before[r] = far[set[r]];
                tails.clear();
                windowfrom = pass;
                window = guess;
            }
        }
        if (pass >= nract) {
            int loop = findloop(parent, set.data(), size, from);
            if (loop >= 0)
                return loop;
            // A whole period without a loop: none comes.
            if (period > 0 && ++unlooped >= period)
                return -1;
        }
    }
    return -1;
}

// The verdict of the whole passes of the plain check over every arc, and the cycle they
// name, without their cost. A cycle of positive length lies inside a strong component,
// so the components decide the verdict one at a time. Loops of the parent graph lie on
// such cycles, and an activity whose walk up the parent graph meets one is reached from
// one, so the passes' naming needs only the activities above those components and above
// the lowest-numbered activity below them that the walk starts from.
int checkcycles()
{
    cyclechecks++;
    if (!componentsserve(true))
        findcomponents(true);
    static char below[maxactlimit + 1], above[maxactlimit + 1];
    std::vector<int> cycling;
    for (int i = 0; i < nract; i++)
        below[i] = above[i] = 0;
    for (int c = 0; c < nrcomponents; c++)
        if (positiveinside(c))
            for (int m = componentat[c]; m < componentat[c + 1]; m++) {
                int x = componentorder[m];
                below[x] = above[x] = 1;
                cycling.push_back(x);
            }
    if (cycling.empty())
        return 1;
    // The activities a walk may start from to meet a loop, and those above the cycles.
    static int tailat[maxactlimit + 2];
    static std::vector<int> tail;
    for (int j = 0; j <= nract; j++)
        tailat[j] = 0;
    for (int i = 0; i < nract; i++)
        for (int k = 0; k < nrsuc[i]; k++)
            if (isarc(i, sucarc[sucat[i] + k].other, sucarc[sucat[i] + k].lag))
                tailat[sucarc[sucat[i] + k].other + 1]++;
    for (int j = 0; j < nract; j++)
        tailat[j + 1] += tailat[j];
    tail.resize(tailat[nract]);
    static int filled[maxactlimit + 1];
    for (int j = 0; j < nract; j++)
        filled[j] = tailat[j];
    for (int i = 0; i < nract; i++)
        for (int k = 0; k < nrsuc[i]; k++)
            if (isarc(i, sucarc[sucat[i] + k].other, sucarc[sucat[i] + k].lag))
                tail[filled[sucarc[sucat[i] + k].other]++] = i;
    std::vector<int> reached = cycling;
    closeset(reached, below, nullptr, nullptr);
    std::vector<int> set = cycling;
    closeset(set, above, tailat, tail.data());
    int loop = -1;
    for (int round = 0; round < 2; round++) {
        std::vector<int> sorted;
        for (int i = 0; i < nract; i++)
            if (above[i])
                sorted.push_back(i);
        int from = nract;
        loop = replay(sorted, from);
        if (loop < 0)
            break;
        // A lower activity below the cycles but outside the set may meet a loop first:
        // take in what lies above those too; then every such one is inside.
        std::vector<int> lower;
        for (int i = 0; i < from; i++)
            if (below[i] && !above[i]) {
                above[i] = 1;
                lower.push_back(i);
            }
        if (lower.empty())
            break;
        runassert(round == 0);
        closeset(lower, above, tailat, tail.data());
    }

    std::snprintf(failwhy, sizeof failwhy, "cycle of positive length");
    if (loop < 0)
        return 0;
    // Name the cycle's activities in arc order, from the file's numbering.
    static int path[maxactlimit + 1];
    int length = 0;
    int x = loop;
    do {
        path[length++] = x;
        x = parent[x];
    } while (x != loop && length <= nract);
    std::strcat(failwhy, " through activities");
    for (int k = length - 1, named = 0; k >= 0; k--, named++) {
        char entry[16];
        if (named == 8) {
            std::strcat(failwhy, " ...");
            break;
        }
        std::snprintf(entry, sizeof entry, "%s %d", named ? "," : "", path[k] + 1);
        std::strcat(failwhy, entry);
    }
    return 0;
}
