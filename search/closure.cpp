// The ascent by closed sets that ends a search once the degenerate mode has begun (at a
// positive rate): long runs of cuts that move no start mark a schedule where the passes
// turn over trees of tight arcs without finding a move; this finds the move, or shows
// that there is none, at once.
//
// Why it is exact. At a positive rate the value of a schedule is linear in the
// discount factors y = exp(-rate * start), and every arc start(j) >= start(i) + lag is
// linear in them too (y(j) <= exp(-rate * lag) * y(i)): the problem is a linear
// programme, whose optimum is any point without a feasible direction that gains. At a
// schedule that meets every arc, the directions that keep the tight arcs met are those
// that move the tail of no tight arc later than its head, and the dummy at the root not
// at all; their extreme rays are the moves of closed sets: later, a set that holds every
// activity a tight arc leads to from it; earlier, one that holds every activity a tight
// arc leads into it from. A move later gains when the own values (as the passes take
// them) in the set sum below 0, earlier when they sum above 0; beyond the cut threshold,
// as the passes cut. So the schedule is optimal when no closed set gains, and the set of
// greatest gain is a maximal closure, found as a minimum cut. Moved as far as the first
// arc it makes tight allows, it gains strictly; the starts stay integers within their
// windows, so the ascent ends.
#include "search/degenerate.h"
#include "search/rows.h"
#include "search/search.h"
#include "store/store.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

// A flow network of the activities, a source and a sink. Its arcs are staged as they
// are added, then laid out node by node, each beside its reverse (rev) at the other end.
// The arc arrays grow with the instance's arcs (roomforarcs) and are never shrunk.
std::vector<int> stagedfrom, stagedto;
std::vector<double> stagedcap;
std::vector<int> arcto, arcrev;
std::vector<double> arccap;
int firstarc[maxactlimit + 4], level[maxactlimit + 3], current[maxactlimit + 3];
int queue[maxactlimit + 3], fill[maxactlimit + 3];
int nrarcs, nrnodes;

// Room for arcs staged arcs and their reverses.
void roomforarcs(std::size_t arcs)
{
    if (stagedfrom.size() >= arcs)
        return;
    stagedfrom.resize(arcs), stagedto.resize(arcs), stagedcap.resize(arcs);
    arcto.resize(2 * arcs), arcrev.resize(2 * arcs), arccap.resize(2 * arcs);
}

void addarc(int from, int to, double cap)
{
    stagedfrom[nrarcs] = from, stagedto[nrarcs] = to, stagedcap[nrarcs++] = cap;
}

// The staged arcs and their reverses, the arcs of node v at firstarc[v] .. firstarc[v+1]-1.
void layout()
{
    for (int v = 0; v <= nrnodes; v++)
        firstarc[v] = 0;
    for (int e = 0; e < nrarcs; e++) {
        firstarc[stagedfrom[e] + 1]++;
        firstarc[stagedto[e] + 1]++;
    }
    for (int v = 0; v < nrnodes; v++) {
        firstarc[v + 1] += firstarc[v];
        fill[v] = firstarc[v];
    }
    for (int e = 0; e < nrarcs; e++) {
        int f = fill[stagedfrom[e]]++, r = fill[stagedto[e]]++;
        arcto[f] = stagedto[e], arccap[f] = stagedcap[e], arcrev[f] = r;
        arcto[r] = stagedfrom[e], arccap[r] = 0, arcrev[r] = f;
    }
}

// Levels from the source along arcs with capacity left; whether the sink is reached.
bool levels(int source, int sink, double tiny)
{
    for (int v = 0; v < nrnodes; v++)
        level[v] = -1;
    int head = 0, tail = 0;
    level[source] = 0;
    queue[tail++] = source;
    while (head < tail) {
        int v = queue[head++];
        for (int a = firstarc[v]; a < firstarc[v + 1]; a++)
            if (arccap[a] > tiny && level[arcto[a]] < 0) {
                level[arcto[a]] = level[v] + 1;
                queue[tail++] = arcto[a];
            }
    }
    return level[sink] >= 0;
}

// A blocking flow of the level graph from v, at most limit; the flow sent. An arc is
// passed over for good once it is full or leads to a node that could send nothing.
double augment(int v, int sink, double limit, double tiny)
{
    if (v == sink)
        return limit;
    double sent = 0;
    for (int& a = current[v]; a < firstarc[v + 1]; a++) {
        int w = arcto[a];
        if (arccap[a] <= tiny || level[w] != level[v] + 1)
            continue;
        double through = augment(w, sink, std::fmin(limit - sent, arccap[a]), tiny);
        if (through > 0) {
            arccap[a] -= through;
            arccap[arcrev[a]] += through;
            sent += through;
            if (limit - sent <= tiny)
                return sent;
        }
    }
    level[v] = -1;  // a dead end for the rest of this phase
    return sent;
}

// Dinic's algorithm; afterwards the nodes with a level are the source's side of a
// minimum cut.
void maxflow(int source, int sink, double tiny)
{
    layout();
    while (levels(source, sink, tiny)) {
        for (int v = 0; v < nrnodes; v++)
            current[v] = firstarc[v];
        augment(source, sink, HUGE_VAL, tiny);
    }
}

// The closed set of greatest gain for a move later (later) or earlier, with the own
// values v: its members flagged in inset; returns the gain (the sum of v in it, negated
// for a move later).
double bestclosure(const double* v, bool later, int root, int* inset)
{
    int source = nract, sink = nract + 1;
    nrnodes = nract + 2;
    nrarcs = 0;
    // An arc to the source or the sink per activity, the root's, and one per list entry.
    std::size_t entries = 0;
    for (int i = 0; i < nract; i++)
        entries += (std::size_t)nrsuc[i];
    roomforarcs((std::size_t)nract + 1 + entries);
    double positive = 0, largest = 0;
    for (int x = 0; x < nract; x++) {
        double w = later ? -v[x] : v[x];
        largest = std::fmax(largest, std::fabs(w));
        if (x == root)
            continue;
        if (w > 0) {
            addarc(source, x, w);
            positive += w;
        } else if (w < 0) {
            addarc(x, sink, -w);
        }
    }
    double unbounded = 2 * positive + 1;
    addarc(root, sink, unbounded);  // the root stays
    // x in the set asks for y in it: later along a tight arc from x to y, earlier along one
    // from y to x.
    for (int i = 0; i < nract; i++)
        for (int k = sucat[i]; k < sucat[i] + nrsuc[i]; k++) {
            int j = sucarc[k].other;
            if (j == i || st[j] - st[i] != sucarc[k].lag)
                continue;
            if (later)
                addarc(i, j, unbounded);
            else
                addarc(j, i, unbounded);
        }
    // Capacities below this are rounding: the values are sums of at most maxact terms.
    double tiny = largest * 1e-12;
    maxflow(source, sink, tiny);
    double gain = 0;
    for (int x = 0; x < nract; x++) {
        inset[x] = x != root && level[x] >= 0;
        if (inset[x])
            gain += later ? -v[x] : v[x];
    }
    return gain;
}

}  // namespace

int closureascent(bool forward)
{
    static double v[maxactlimit + 1];
    static int later[maxactlimit + 1], earlier[maxactlimit + 1];
    int root = forward ? 0 : nract - 1;
    double threshold = forward ? -fwdthreshold : bwdthreshold;
    for (;;) {
        // Each look for a move counts as a pass, the last one, which finds none, too.
        iter = iter + 1;
        if (iter > passbound(nract)) {
            std::snprintf(failwhy, sizeof failwhy, "the search did not finish within %d passes", passbound(nract));
            failcode = 2;
            return 0;
        }
        // Own values as the passes take them: discounted to 0 forward, compounded to
        // the deadline backward.
        for (int i = 0; i < nract; i++) {
            v[i] = forward ? std::exp(-rate * (double)(st[i] + dur[i])) * cf[i]
                           : cf[i] * std::exp(rate * (double)(deadline - (st[i] + dur[i])));
            if (!std::isfinite(v[i])) {
                valueoverflow(i, 0);
                return 0;
            }
        }
        // The moves of the search's own direction first (later forward, earlier
        // backward); the other direction only where those gain nothing.
        bool movelater = forward;
        if (bestclosure(v, movelater, root, movelater ? later : earlier) <= threshold) {
            movelater = !movelater;
            if (bestclosure(v, movelater, root, movelater ? later : earlier) <= threshold)
                return 1;
        }
        const int* inset = movelater ? later : earlier;
        // As far as the first arc that the move makes tight: later, an arc out of the set;
        // earlier, one into it. The tight ones lie inside by closure.
        long long shift = -1;
        for (int i = 0; i < nract; i++)
            for (int k = sucat[i]; k < sucat[i] + nrsuc[i]; k++) {
                int j = sucarc[k].other;
                if (inset[i] == inset[j] || (movelater ? !inset[i] : !inset[j]))
                    continue;
                long long slack = (long long)st[j] - st[i] - sucarc[k].lag;
                if (shift < 0 || slack < shift)
                    shift = slack;
            }
        if (shift <= 0) {
            std::snprintf(failwhy, sizeof failwhy,
                          "no arc bounds the move of a set of activities in the degenerate mode in pass %d", iter);
            failcode = 2;
            return 0;
        }
        for (int i = 0; i < nract; i++)
            if (inset[i])
                st[i] += movelater ? (int)shift : -(int)shift;
    }
}
