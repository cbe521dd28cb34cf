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
std::vector<int> arcto, arcrev, laidat;
std::vector<double> arccap;
int firstarc[maxactlimit + 4], level[maxactlimit + 3], current[maxactlimit + 3];
int queue[maxactlimit + 3], fill[maxactlimit + 3];
int nrarcs, nrnodes;

// Room for arcs staged arcs and their reverses.
void roomforarcs(std::size_t arcs)
{
    if (stagedfrom.size() >= arcs)
        return;
    stagedfrom.resize(arcs), stagedto.resize(arcs), stagedcap.resize(arcs), laidat.resize(arcs);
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
        arcto[f] = stagedto[e], arccap[f] = stagedcap[e], arcrev[f] = r, laidat[e] = f;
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

// An empty network of the activities, a source (nract) and a sink (nract + 1), with room
// for an arc to the source or the sink per activity, the root's, and one per list entry.
void newnetwork()
{
    nrnodes = nract + 2;
    nrarcs = 0;
    std::size_t entries = 0;
    for (int i = 0; i < nract; i++)
        entries += (std::size_t)nrsuc[i];
    roomforarcs((std::size_t)nract + 1 + entries);
}

// The arc that carries an activity's weight w: from the source where w is above 0 (fed
// adds it), to the sink where it is below.
void addweight(int x, double w, double& fed)
{
    if (w > 0) {
        addarc(nract, x, w);
        fed += w;
    } else if (w < 0) {
        addarc(x, nract + 1, -w);
    }
}

bool tightsuc(int i, int k)
{
    int j = sucarc[k].other;
    return j != i && st[j] - st[i] == sucarc[k].lag;
}

bool tightpred(int j, int k)
{
    int i = predarc[k].other;
    return i != j && st[j] - st[i] == predarc[k].lag;
}

// The closed set of greatest gain for a move later (later) or earlier, with the own
// values v: its members flagged in inset; returns the gain (the sum of v in it, negated
// for a move later).
double bestclosure(const double* v, bool later, int root, int* inset)
{
    int source = nract, sink = nract + 1;
    newnetwork();
    double positive = 0, largest = 0;
    for (int x = 0; x < nract; x++) {
        double w = later ? -v[x] : v[x];
        largest = std::fmax(largest, std::fabs(w));
        if (x != root)
            addweight(x, w, positive);
    }
    double unbounded = 2 * positive + 1;
    addarc(root, sink, unbounded);  // the root stays
    // x in the set asks for y in it: later along a tight arc from x to y, earlier along one
    // from y to x.
    for (int i = 0; i < nract; i++)
        for (int k = sucat[i]; k < sucat[i] + nrsuc[i]; k++) {
            if (!tightsuc(i, k))
                continue;
            if (later)
                addarc(i, sucarc[k].other, unbounded);
            else
                addarc(sucarc[k].other, i, unbounded);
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

// The own value of activity i as the passes take it: discounted to 0 forward, compounded to
// the deadline backward.
double ownvalue(int i, bool forward)
{
    return forward ? std::exp(-rate * (double)(st[i] + dur[i])) * cf[i]
                   : cf[i] * std::exp(rate * (double)(deadline - (st[i] + dur[i])));
}

// Counts a look for a move as a pass; 0, with failwhy, beyond the pass bound.
int countpass()
{
    iter = iter + 1;
    if (iter <= passbound(nract))
        return 1;
    std::snprintf(failwhy, sizeof failwhy, "the search did not finish within %d passes", passbound(nract));
    failcode = 2;
    return 0;
}

// How far the set of the activities x with inset[x] == member moves later (or earlier) until
// the first arc out of it (into it) becomes tight; -1 when no arc bounds the move.
long long setshift(const int* inset, int member, bool later)
{
    long long shift = -1;
    for (int i = 0; i < nract; i++)
        for (int k = sucat[i]; k < sucat[i] + nrsuc[i]; k++) {
            bool tail = inset[i] == member, head = inset[sucarc[k].other] == member;
            if (tail == head || (later ? !tail : !head))
                continue;
            long long slack = (long long)st[sucarc[k].other] - st[i] - sucarc[k].lag;
            if (shift < 0 || slack < shift)
                shift = slack;
        }
    return shift;
}

int unboundedmove()
{
    std::snprintf(failwhy, sizeof failwhy,
                  "no arc bounds the move of a set of activities in the degenerate mode in pass %d", iter);
    failcode = 2;
    return 0;
}

// Marks with mark, from each activity queued, whatever tight arcs reach either way among
// the activities marked 0; the queue as given, then what joined.
int spread(int* mark, int* queue, int count, int with)
{
    for (int head = 0; head < count; head++) {
        int x = queue[head];
        for (int k = sucat[x]; k < sucat[x] + nrsuc[x]; k++)
            if (mark[sucarc[k].other] == 0 && tightsuc(x, k)) {
                mark[sucarc[k].other] = with;
                queue[count++] = sucarc[k].other;
            }
        for (int k = predat[x]; k < predat[x] + nrpred[x]; k++)
            if (mark[predarc[k].other] == 0 && tightpred(x, k)) {
                mark[predarc[k].other] = with;
                queue[count++] = predarc[k].other;
            }
    }
    return count;
}

// Where the ascent ends, a set of activities that no tight arc links to the root is closed
// both ways, so its own values sum to within the threshold of 0 (else the ascent would have
// moved it). Each such set is moved the way that does not lose, as far as the first arc
// that becomes tight, a pass each, until the tight arcs reach every activity from the root.
int linktoroot(bool forward, double* v, int root)
{
    static int mark[maxactlimit + 1], queue[maxactlimit + 1];
    for (;;) {
        for (int i = 0; i < nract; i++)
            mark[i] = 0;
        mark[root] = 1;
        queue[0] = root;
        if (spread(mark, queue, 1, 1) == nract)
            return 1;
        int u = 0;
        while (mark[u] != 0)
            u++;
        mark[u] = 2;
        queue[0] = u;
        int size = spread(mark, queue, 1, 2);
        double sum = 0;
        for (int m = 0; m < size; m++)
            sum += v[queue[m]];
        bool later = sum < 0;
        long long shift = setshift(mark, 2, later);
        if (!countpass())
            return 0;
        if (shift <= 0)
            return unboundedmove();
        for (int m = 0; m < size; m++) {
            int x = queue[m];
            st[x] += later ? shift : -shift;
            v[x] = ownvalue(x, forward);
            if (!std::isfinite(v[x])) {
                valueoverflow(x, 0);
                return 0;
            }
        }
    }
}

// The tree the search ends on, where the ascent ended: one of tight arcs whose subtree
// values have the signs of an optimum, so that the schedule files prove the value. At the
// optimum no closed set gains, so (Farkas) a flow along the tight arcs, at least 0 on each,
// takes in at every activity but the root its own value: the multipliers of the dual
// programme. A maximum flow finds it; cycles of its arcs are cancelled (flow pushed round a
// cycle keeps every balance) until they form a forest, whose flow is then the subtree
// values of any tree that holds it; tight arcs without flow join the rest.
int dualtree(const double* v, int root)
{
    int source = nract, sink = nract + 1;
    newnetwork();
    double positive = 0, largest = 0, rest = 0;
    for (int x = 0; x < nract; x++) {
        if (x == root)
            continue;
        largest = std::fmax(largest, std::fabs(v[x]));
        rest += v[x];
        // The flow takes in v[x] at x: what gives more than it takes is fed from the source.
        addweight(x, -v[x], positive);
    }
    addweight(root, rest, positive);  // the root takes in the rest
    double unbounded = 2 * positive + 1;
    int firsttight = nrarcs;
    for (int i = 0; i < nract; i++)
        for (int k = sucat[i]; k < sucat[i] + nrsuc[i]; k++)
            if (tightsuc(i, k))
                addarc(i, sucarc[k].other, unbounded);
    int lasttight = nrarcs;
    maxflow(source, sink, largest * 1e-12);

    struct forestarc {
        int from, to;
        double flow;
    };
    static std::vector<forestarc> arcs;
    static std::vector<std::vector<int>> at;  // the forest's arcs at each activity
    static int seen[maxactlimit + 1], via[maxactlimit + 1], queue[maxactlimit + 1];
    static int stamp;
    arcs.clear();
    if (at.size() < (std::size_t)nract)
        at.resize((std::size_t)nract);
    for (int i = 0; i < nract; i++)
        at[i].clear();
    auto unlink = [](int x, int a) {
        std::vector<int>& list = at[x];
        for (std::size_t p = 0; p < list.size(); p++)
            if (list[p] == a) {
                list[p] = list.back();
                list.pop_back();
                return;
            }
    };
    for (int e = firsttight; e < lasttight; e++) {
        double flow = arccap[arcrev[laidat[e]]];
        if (!(flow > 0))
            continue;
        int a = stagedfrom[e], b = stagedto[e];
        // The forest's path from a to b, if there is one.
        if (++stamp == 0) {
            for (int i = 0; i < nract; i++)
                seen[i] = 0;
            stamp = 1;
        }
        seen[a] = stamp;
        queue[0] = a;
        int count = 1;
        for (int head = 0; head < count && seen[b] != stamp; head++)
            for (int f : at[queue[head]]) {
                int w = arcs[f].from == queue[head] ? arcs[f].to : arcs[f].from;
                if (seen[w] != stamp) {
                    seen[w] = stamp, via[w] = f;
                    queue[count++] = w;
                }
            }
        if (seen[b] != stamp) {
            arcs.push_back({a, b, flow});
            at[a].push_back((int)arcs.size() - 1);
            at[b].push_back((int)arcs.size() - 1);
            continue;
        }
        // Round the cycle: back along this arc, then the path from a to b. What runs against
        // that way loses flow, what runs with it gains; the least of the losers empties.
        double least = flow;
        int empties = -1;
        for (int w = b; w != a;) {
            forestarc& f = arcs[via[w]];
            int u = f.from == w ? f.to : f.from;
            if (f.from == w && f.flow < least)  // against: the path runs from u to w
                least = f.flow, empties = via[w];
            w = u;
        }
        for (int w = b; w != a;) {
            forestarc& f = arcs[via[w]];
            int u = f.from == w ? f.to : f.from;
            f.flow += f.from == w ? -least : least;
            w = u;
        }
        if (empties < 0)
            continue;
        arcs[empties].flow = 0;
        unlink(arcs[empties].from, empties);
        unlink(arcs[empties].to, empties);
        arcs.push_back({a, b, flow - least});
        at[a].push_back((int)arcs.size() - 1);
        at[b].push_back((int)arcs.size() - 1);
    }

    // The forest's arcs whose flow stands above its rounding, then the rest hung from the
    // root's side. Below a tree arc away from the root a subtree's value of the wrong sign
    // costs the proof no more than that value; below one towards the root it is multiplied
    // by how far the subtree's activities could move. So a part whose flow is lost in the
    // rounding (its value is about 0) hangs by a tight arc away from the root wherever there
    // is one, and by one towards it only where there is none.
    static int up[maxactlimit + 1], firstmember[maxactlimit + 1], nextmember[maxactlimit + 1];
    static int reached[maxactlimit + 1];
    auto top = [](int x) {
        while (up[x] != x)
            x = up[x] = up[up[x]];
        return x;
    };
    for (int i = 0; i < nract; i++)
        up[i] = i, firstmember[i] = -1, reached[i] = 0;
    tree.reset(nract);
    int joined = 0;
    auto addtree = [&](int from, int to) {
        joined++;
        if (root == 0)
            tree[from].add(to);
        else
            tree[to].add(from);
    };
    double significant = largest * 1e-12;
    for (int i = 0; i < nract; i++)
        for (int f : at[i])
            if (arcs[f].from == i && arcs[f].flow > significant) {
                int p = top(arcs[f].from), q = top(arcs[f].to);
                if (p != q) {
                    up[p] = q;
                    addtree(arcs[f].from, arcs[f].to);
                }
            }
    for (int x = nract - 1; x >= 0; x--) {
        int c = top(x);
        nextmember[x] = firstmember[c];
        firstmember[c] = x;
    }
    int count = 0;
    auto reach = [&](int x) {
        for (int m = firstmember[top(x)]; m >= 0; m = nextmember[m]) {
            reached[m] = 1;
            queue[count++] = m;
        }
    };
    static std::vector<std::pair<int, int>> towards;  // tight arcs into the reached side
    towards.clear();
    reach(root);
    for (int head = 0;;) {
        while (head < count) {
            int x = queue[head++];
            for (int k = sucat[x]; k < sucat[x] + nrsuc[x]; k++)
                if (!reached[sucarc[k].other] && tightsuc(x, k)) {
                    addtree(x, sucarc[k].other);
                    reach(sucarc[k].other);
                }
            for (int k = predat[x]; k < predat[x] + nrpred[x]; k++)
                if (!reached[predarc[k].other] && tightpred(x, k))
                    towards.push_back({predarc[k].other, x});
        }
        while (!towards.empty() && reached[towards.back().first])
            towards.pop_back();
        if (towards.empty())
            break;
        addtree(towards.back().first, towards.back().second);
        reach(towards.back().first);
    }
    if (joined != nract - 1) {
        std::snprintf(failwhy, sizeof failwhy, "the tight arcs at the end of the degenerate mode do not span");
        failcode = 2;
        return 0;
    }
    return 1;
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
        if (!countpass())
            return 0;
        // Own values as the passes take them: discounted to 0 forward, compounded to
        // the deadline backward.
        for (int i = 0; i < nract; i++) {
            v[i] = ownvalue(i, forward);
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
                // The tree is wanted only for the schedules' proof, and its flow costs
                // about as much as the moves: without --schedules nothing reads it.
                return linktoroot(forward, v, root) && (!wantschedules || dualtree(v, root));
        }
        const int* inset = movelater ? later : earlier;
        // As far as the first arc that the move makes tight: later, an arc out of the set;
        // earlier, one into it. The tight ones lie inside by closure.
        long long shift = setshift(inset, 1, movelater);
        if (shift <= 0)
            return unboundedmove();
        for (int i = 0; i < nract; i++)
            if (inset[i])
                st[i] += movelater ? shift : -shift;
    }
}
