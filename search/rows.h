// Row helpers and the working state shared by the two search passes; private to search/.
#pragma once

#include "search/search.h"
#include "store/store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

inline bool inrow(const word* row, int x)
{
    return (row[x >> 5] & pow2[x & 31]) != 0;
}

// The lowest-numbered activity that has not joined a starting tree, or -1.
inline int firstoutside(const int* intree)
{
    for (int i = 0; i < nract; i++)
        if (intree[i] != 1)
            return i;
    return -1;
}

// A subtree value beyond the range of a double (a rate times a time above
// about 709) would steer the cuts by inf and NaN: give up on the instance.
inline double valueoverflow(int a, double restart)
{
    std::snprintf(failwhy, sizeof failwhy,
                  "the value of the subtree of activity %d at rate %g is beyond the range of a double", a + 1, rate);
    failcode = 2;
    return restart;
}

// --- What a pass keeps beside the store ---
//
// The gathered set of a call is a range of the entry order. A call gathers
// itself and the subtrees of the children it merged; a pass ends at its first
// cut, so by the time a call decides on a child, every call made below that
// child has been merged into it. The child's gathered set is therefore every
// activity entered since the child was entered, exactly the subset row that a
// row per recursion level would hold.
//
// Own values. The value of an activity depends on its start alone while an
// instance is searched (rate, duration, cash flow and deadline stay), and the
// same expression on the same start gives the same double: so it is kept with
// the start it was computed for and computed again only when the start moved.
//
// Tree links: for each activity, the children that a pass would take from it
// in its two loops, in the order it would take them. A loop takes, in list
// order, the entries whose arc is a tree arc and whose activity it has not
// entered; an entry repeating an earlier one is never taken (the earlier one
// was taken, so the activity is entered, or was passed over for the same
// reason), so the loop takes the same activities in the same order from the
// first occurrences whose arc is a tree arc. A link is a key of the loop, the
// list position and the activity, so that ascending keys follow the two
// loops. The forward first loop scans suc[a] (tree arc in row a), its second
// pred[a] (tree arc in the row of the other end); the backward loops scan
// pred[a] and suc[a] likewise.

// What a pass keeps of an activity, in one cache line so that a visit finds
// it in one place: its own value with the start it was computed for, its block
// (below), its place in the entry order, and its tree links, here while they fit.
// Each link stands for a tree arc at the activity, and the tree holds at most N
// arcs (N-1 joins and the late tree's root arc, which may name the dummy end
// twice), so the counts stay within an unsigned short.
constexpr int linkshere = 5;  // what the line leaves beside a 64-bit start
static_assert(maxactlimit <= 65535);
struct alignas(64) passnode {
    double value;          // own value at the start valuestart
    double blockvalue;     // of the call on it that finished last, where kept
    tick valuestart;       // nostart when not known
    int entered;           // place in the entry order, this pass
    int linkbase;          // room in linkpool for a link per entry of the two lists
    int caller;            // of the latest call on it, -1 for the root
    unsigned short nrlinks;
    unsigned short nrfirst;  // links of the first loop, which come first
    short kept;            // blockvalue holds for a call from caller
    int here[linkshere];   // the links while there are at most linkshere, else linkpool
};
static_assert(sizeof(passnode) == 64);
inline passnode node[maxactlimit + 1];
// Below every start: starts lie within a few times maxpathlength of 0.
constexpr tick nostart = -9223372036854775807LL - 1;

inline int entryorder[maxactlimit + 1];  // activities in the order the pass entered them
inline int nrentered;
// A link per entry of the two lists of each activity, grown to the largest instance's
// lists and never shrunk: startpass sizes it before any pointer into it is taken, and
// keeps linkslots at its first one (read on every visit, where a call to the vector
// costs in the sanitizer build).
inline std::vector<int> linkpool;
inline int* linkslots;

// A call of a pass, held on a stack of its own instead of the machine's: a chain of N
// activities makes N calls one inside the other, and 20,000 frames of the machine's
// stack (larger still under the sanitizers) would overflow it. Each call is taken up
// where it left off, so the calls are made and decided in the order of the recursion.
// Its caller and links are read again from its node when it is taken up: only a cut
// changes them, and a cut ends the pass.
struct passcall {
    int a;         // the activity of the call
    int next;      // the link being taken: the child's, while the child runs
    bool clean;    // every entered activity met so far was the caller, every child's block holds
    double value;  // the own value and the merged children's so far
};
// One call per entered activity at most, so nract of them; grown, never shrunk.
inline std::vector<passcall> passcalls;

// --- Replayed subtrees ---
//
// Between two passes only the cut subtree T moves and two tree arcs change. A call that
// finished (merged every child, no cut inside it) depends on no more than the starts and
// links of the activities it gathered, provided that it met no entered activity but
// through a link to its caller (clean): then, called again from the same caller while
// none of those has moved or changed links, it makes the same calls in the same order
// and sums the same values in the same order, so it gives the same value and the same
// decisions. So its value is kept as the block of the activity, with the caller, and
// such a call is replayed: it enters its activity and returns the value, and the members
// are not entered one by one. Who could ask whether a member was entered? The members,
// which do not run, and, when every tree arc has its link at both ends, nobody else: a
// link into a member from outside would be a link out of it, which a clean call does
// not have but to its caller. The cut asks about the members of T, which are gathered
// from the blocks there. After a cut the blocks of T, of the two ends of each changed
// tree arc and of their callers up the chain are forgotten: a kept block holds only kept
// blocks, so the walk up stops at the first one already forgotten. The block of an
// activity is its blockvalue with caller and kept (passnode).
inline char replayedat[maxactlimit + 1];  // the entry at this place of the order stands for its block
// Replay only when every tree arc has its two links (the lists name both ends), and not
// in the degenerate mode.
inline bool bothlinks;
inline bool replaying;
// Entries made (a call or a replayed block each) and blocks replayed since the program
// began, for the tests and the benchmarks to see what the passes did.
inline long long callsmade, blocksreplayed;

// Forgets the block of x and of the callers above it that still hold it.
inline void forgetup(int x)
{
    while (x >= 0 && node[x].kept) {
        node[x].kept = 0;
        x = node[x].caller;
    }
}

// Where the links of an activity are.
inline int* linksof(passnode& n)
{
    return n.nrlinks <= linkshere ? n.here : linkslots + n.linkbase;
}
inline const int* linksof(const passnode& n)
{
    return n.nrlinks <= linkshere ? n.here : linkslots + n.linkbase;
}

// The activities the pass has entered, its own row rather than the store's visited, which
// the driver clears before every pass: a pass that takes up the last one keeps part of it.
inline bitrow enteredrow;

// Has the pass entered x? (as inrow tests it, by a shift)
inline bool entered(int x)
{
    return (enteredrow[x >> 5] >> (x & 31) & 1) != 0;
}

// Notes that the pass enters a.
inline void enter(int a)
{
    callsmade++;
    enteredrow[a >> 5] |= word(1) << (a & 31);
    replayedat[nrentered] = 0;
    entryorder[nrentered] = a;
    node[a].entered = nrentered++;
}

// Notes that the pass enters a and replays its block.
inline void enterblock(int a)
{
    blocksreplayed++;
    enter(a);
    replayedat[nrentered - 1] = 1;
}



// Activity numbers and list positions (a list holds at most maxact entries, as the
// reader counts them) are below 1 << placebits; with the second-loop flag above them a
// key is a positive int.
constexpr int placebits = 15;
static_assert(maxactlimit <= 1 << placebits);
constexpr int secondloop = 1 << (2 * placebits);
static_assert(2 * placebits + 1 < 32);  // the flag is bit 30: every key stays positive

inline int linkkey(bool second, int place, int j)
{
    return (second ? secondloop : 0) | place << placebits | j;
}
// The activity that a link leads to.
inline int linked(int key)
{
    return key & ((1 << placebits) - 1);
}

// Does the one link of j lead to an activity already entered? A pass then
// takes no child from j.
inline bool leaf(int j)
{
    const passnode& n = node[j];
    return n.nrlinks == 1 && entered(linked(n.here[0]));
}

// The members of the cut subtree, gathered by gathercut, each marked with its round.
inline int cutmembers[maxactlimit + 1];
inline int nrcutmembers;
inline unsigned cutround;
inline unsigned cutmark[maxactlimit + 1];

// Is y a member of the cut subtree that gathercut gathered last?
inline bool incut(int y)
{
    return cutmark[y] == cutround;
}

// Gathers the activities entered since the place from into cutmembers, with the members
// of the blocks replayed there, each of which is marked as entered at its block's place:
// the members are the activities entered since from, as a pass without blocks has them.
// A block's members hang from its activity by the links, away from its caller, which is
// entered: each is met once, from the member it was called from.
inline void gathercut(int from)
{
    static int stack[maxactlimit + 1];
    nrcutmembers = 0;
    if (++cutround == 0) {  // round numbers wrap after 2^32 cuts: no old mark may match
        for (int x = 0; x <= maxactlimit; x++)
            cutmark[x] = 0;
        cutround = 1;
    }
    for (int p = from; p < nrentered; p++) {
        int x = entryorder[p];
        cutmark[x] = cutround;
        cutmembers[nrcutmembers++] = x;
        if (!replayedat[p])
            continue;
        int height = 0;
        stack[height++] = x;
        while (height > 0) {
            const passnode& n = node[stack[--height]];
            const int* link = linksof(n);
            for (int i = 0; i < n.nrlinks; i++) {
                int y = linked(link[i]);
                if (entered(y))
                    continue;
                enteredrow[y >> 5] |= word(1) << (y & 31);
                node[y].entered = p;
                cutmark[y] = cutround;
                cutmembers[nrcutmembers++] = y;
                stack[height++] = y;
            }
        }
    }
}

// Moves the members of the cut subtree by shift time units.
inline void shiftgathered(tick shift)
{
    for (int m = 0; m < nrcutmembers; m++)
        st[cutmembers[m]] += shift;
}

// The members of the cut subtree as a bit-set row (for the slack scan, which takes them
// from the highest number down, and the ratio test of the degenerate mode). One row is
// enough: a pass ends at its first cut.
inline bitrow gathered;
inline const word* gatheredrow()
{
    word* row = gathered;
    for (int w = nrbin - 1; w >= 0; w--)
        row[w] = 0;
    for (int m = 0; m < nrcutmembers; m++)
        row[cutmembers[m] >> 5] |= pow2[cutmembers[m] & 31];
    return row;
}

// --- Taking a pass up again at its cut ---
//
// Every pass enters the same activities in the same order, makes the same calls and sums
// the same values in the same order as the one before it, up to the first entry that reads
// something the cut changed. The cut changes the links of a at j's link (those before it
// stay), of j and of the members of T (entered from j's place on), of bestto, the starts of
// T, and the blocks of T and of bestto's chain of callers. So the next pass can take up the
// last one just before the first of these entries: j's, or that of bestto or of a block of
// its chain that forgetcut forgets, where the pass entered one before j (a replayed block's
// members hang from kept callers up to its root, which was entered). Only while blocks are
// replayed, as the passes then make the same entries.
//
// Before each entry the pass notes the running call as it stands. The calls below it are
// still on the stack when the pass ends: while blocks are replayed every finished call
// keeps its block, so forgetcut walks up from bestto through finished calls to one still
// running, and the first place it finds is an entry made by a call still running, whose
// callers have not moved since.
struct passsnap {
    int a, next;     // the running call and the link it takes
    int height;      // calls on the stack below it
    int depth;
    bool clean;
    double value;    // merged so far
};
inline passsnap snaps[maxactlimit + 1];  // before the entry at this place of the order
struct passresume {
    bool valid;   // the pass that ended last left this
    int at;       // the place it is taken up before
    int entered;  // entries the last pass made
};
inline passresume resumeat;
// Set by forgetcut: the place the next pass can be taken up before, or -1.
inline int resumeplace;
// Passes taken up so, since the program began, for the tests and the benchmarks.
inline long long passesresumed;

// Does the next pass take up the last one at its cut?
inline bool passresumes()
{
    return resumeat.valid && bothlinks && !degenerate;
}

// After a cut that moved the members of T and reconnected them to bestto: their blocks,
// and those holding bestto, no longer hold. (The cut arc's other end is on the way of the
// pass, which keeps no block.) T was entered from the place from.
inline void forgetcut(int from)
{
    for (int m = 0; m < nrcutmembers; m++)
        node[cutmembers[m]].kept = 0;
    // bestto and the callers whose blocks forgetup forgets.
    resumeplace = from;
    for (int x = bestto; x >= 0 && (x == bestto || node[x].kept); x = node[x].caller) {
        if (entered(x) && node[x].entered < resumeplace)
            resumeplace = node[x].entered;
        if (!node[x].kept)
            break;
    }
    forgetup(bestto);
}

// The direction the links and own values were made for; 0 when initsearch
// has forgotten them (a new instance, new starting tree).
constexpr int passesforward = 1, passesbackward = 2;
inline int passesmadefor;

inline const listarc* firstlooplist(bool forward, int a)
{
    return forward ? sucarc + sucat[a] : predarc + predat[a];
}
inline int firstloopcount(bool forward, int a)
{
    return forward ? nrsuc[a] : nrpred[a];
}
inline const listarc* secondlooplist(bool forward, int a)
{
    return forward ? predarc + predat[a] : sucarc + sucat[a];
}
inline int secondloopcount(bool forward, int a)
{
    return forward ? nrpred[a] : nrsuc[a];
}

// Position of the first entry x in the list, or -1.
inline int firstplace(const listarc* list, int count, int x)
{
    for (int k = 0; k < count; k++)
        if (list[k].other == x)
            return k;
    return -1;
}

// Lists longer than this are searched through an index of their entries sorted by
// activity and place (a cut's scan of the dummy end's list of every activity would
// cost its length at every cut); startpass makes it with the links.
constexpr int shortlist = 32;
inline std::vector<long long> placeindex;  // activity << 32 | place, ascending, per long list
inline int placeat[2][maxactlimit + 1];    // where the index of a's first or second list begins

// Sorts the entries of each long list into the index.
inline void indexplaces(bool forward)
{
    std::size_t size = 0;
    for (int a = 0; a < nract; a++)
        for (int second = 0; second < 2; second++) {
            int count = second ? secondloopcount(forward, a) : firstloopcount(forward, a);
            placeat[second][a] = (int)size;
            if (count > shortlist)
                size += (std::size_t)count;
        }
    if (placeindex.size() < size)
        placeindex.resize(size);
    for (int a = 0; a < nract; a++)
        for (int second = 0; second < 2; second++) {
            const listarc* list = second ? secondlooplist(forward, a) : firstlooplist(forward, a);
            int count = second ? secondloopcount(forward, a) : firstloopcount(forward, a);
            if (count <= shortlist)
                continue;
            long long* index = placeindex.data() + placeat[second][a];
            for (int k = 0; k < count; k++)
                index[k] = (long long)list[k].other << 32 | k;
            std::sort(index, index + count);
        }
}

// firstplace of x in the first or second list of a, through the index where it is long:
// the lowest entry of x there holds its first place.
inline int placein(bool forward, bool second, int a, int x)
{
    const listarc* list = second ? secondlooplist(forward, a) : firstlooplist(forward, a);
    int count = second ? secondloopcount(forward, a) : firstloopcount(forward, a);
    if (count <= shortlist)
        return firstplace(list, count, x);
    const long long* index = placeindex.data() + placeat[second][a];
    const long long* at = std::lower_bound(index, index + count, (long long)x << 32);
    return at != index + count && (*at >> 32) == x ? (int)(*at & 0xffffffff) : -1;
}

// Puts the key among the links of a in ascending order, or takes it out.
inline void addlink(int a, int key)
{
    passnode& l = node[a];
    if (l.nrlinks == linkshere)
        std::copy(l.here, l.here + linkshere, linkslots + l.linkbase);
    l.nrlinks++;
    int* slot = linksof(l);
    int i = l.nrlinks - 1;
    for (; i > 0 && slot[i - 1] > key; i--)
        slot[i] = slot[i - 1];
    slot[i] = key;
    l.nrfirst += key < secondloop;
}
inline void droplink(int a, int key)
{
    passnode& l = node[a];
    int* slot = linksof(l);
    int i = 0;
    while (slot[i] != key)
        i++;
    for (; i + 1 < l.nrlinks; i++)
        slot[i] = slot[i + 1];
    if (l.nrlinks == linkshere + 1)
        std::copy(linkslots + l.linkbase, linkslots + l.linkbase + linkshere, l.here);
    l.nrlinks--;
    l.nrfirst -= key < secondloop;
}

// Links of the tree arc held as end b of row r: the first loop of r meets it
// at b's first place in its list, the second loop of b at r's first place.
inline void linkarc(bool forward, int r, int b, bool on)
{
    int k = placein(forward, false, r, b);
    if (k >= 0)
        on ? addlink(r, linkkey(false, k, b)) : droplink(r, linkkey(false, k, b));
    else
        bothlinks = false;
    k = placein(forward, true, b, r);
    if (k >= 0)
        on ? addlink(b, linkkey(true, k, r)) : droplink(b, linkkey(true, k, r));
    else
        bothlinks = false;
}

// Makes b in tree row r a tree arc, links included.
inline void settreearc(bool forward, int r, int b)
{
    if (tree.add(r, b))
        linkarc(forward, r, b, true);
}

// The cut of the tree arc from a to its child j, which the pass took by a's link key: the
// key holds j's first place in a's list, the place that linkarc would scan a's list for.
inline void cutchildarc(bool forward, int a, int j, int key)
{
    if (!tree.drop(a, j))
        return;
    droplink(a, key);
    int k = placein(forward, true, j, a);
    if (k >= 0)
        droplink(j, linkkey(true, k, a));
    else
        bothlinks = false;
}

// Before every pass: the entry order starts empty; on the first pass of an
// instance in a direction, the links come from the tree rows and no own value
// is known. Between passes only st and tree carry over, and every change of tree
// after the starting tree is a cut's, which keeps the links with it.
//
// The loops' own scans take, for activity a, the first occurrences in its first
// list of activities j with a tree arc in row a, then those in its second list
// with a tree arc in row j. The first are found by that scan, which reads row a
// alone. For the second, each tree arc, held as end b of row r, gives b the link
// at r's first place in b's second list, as linkarc makes it; taken arc by arc
// and put in ascending order, they are the scan's links in the scan's order.
//
// Returns true where the pass takes up the last one at its cut (resumeat): then the
// entries before that place stay entered and the rest are let go.
inline bool startpass(bool forward)
{
    bool resume = passresumes();
    resumeat.valid = false;
    nrentered = 0;
    if (!resume)
        for (int w = nrbin - 1; w >= 0; w--)
            enteredrow[w] = 0;
    if (passcalls.size() < (std::size_t)nract)
        passcalls.resize((std::size_t)nract);
    int madefor = forward ? passesforward : passesbackward;
    if (passesmadefor == madefor) {
        replaying = bothlinks && !degenerate;
        if (!resume)
            return false;
        for (int m = 0; m < nrcutmembers; m++)
            enteredrow[cutmembers[m] >> 5] &= ~(word(1) << (cutmembers[m] & 31));
        for (int p = resumeat.at; p < resumeat.entered; p++)
            enteredrow[entryorder[p] >> 5] &= ~(word(1) << (entryorder[p] & 31));
        nrentered = resumeat.at;
        passesresumed++;
        return true;
    }
    passesmadefor = madefor;
    static int seen[maxactlimit + 1];  // a while the first loop of a is scanned
    static int inrowof[maxactlimit + 1];  // a while the first loop of a is scanned: j is in row a
    std::size_t entries = 0;
    for (int a = 0; a < nract; a++) {
        seen[a] = -1;
        inrowof[a] = -1;
        entries += (std::size_t)nrsuc[a] + (std::size_t)nrpred[a];
    }
    if (linkpool.size() < entries)
        linkpool.resize(entries);
    linkslots = linkpool.data();

    int slot = 0, firstlinks = 0, treearcs = 0;
    for (int a = 0; a < nract; a++) {
        passnode& l = node[a];
        l.valuestart = nostart;
        l.linkbase = slot;  // room for a link per entry of the two lists
        int* keys = linkpool.data() + slot;
        int nrkeys = 0;
        const listarc* list = firstlooplist(forward, a);
        int count = firstloopcount(forward, a);
        const int* ends = tree.ends(a);
        for (int e = tree.count(a) - 1; e >= 0; e--)
            inrowof[ends[e]] = a;
        for (int k = 0; k < count; k++) {
            int j = list[k].other;
            if (seen[j] == a)
                continue;
            seen[j] = a;
            if (inrowof[j] == a)
                keys[nrkeys++] = linkkey(false, k, j);
        }
        l.nrfirst = l.nrlinks = (unsigned short)nrkeys;
        firstlinks += nrkeys;
        slot += count + secondloopcount(forward, a);
        l.kept = 0;
        l.caller = -1;
    }
    bothlinks = true;
    indexplaces(forward);
    // Row by row, each ascending: the order of a scan of the bits of the rows upward.
    for (int r = 0; r < nract; r++) {
        const int* ends = tree.ends(r);
        int count = tree.count(r);
        for (int e = 0; e < count; e++) {
            int b = ends[e];
            treearcs++;
            int k = placein(forward, true, b, r);
            if (k >= 0)
                linkpool[node[b].linkbase + node[b].nrlinks++] = linkkey(true, k, r);
            else
                bothlinks = false;
        }
    }
    // Every tree arc has its first link when there are as many of them as tree arcs.
    if (firstlinks != treearcs)
        bothlinks = false;
    for (int a = 0; a < nract; a++) {
        passnode& l = node[a];
        int* keys = linkpool.data() + l.linkbase;
        std::sort(keys + l.nrfirst, keys + l.nrlinks);
        if (l.nrlinks <= linkshere)
            std::copy(keys, keys + l.nrlinks, l.here);
    }
    replaying = bothlinks && !degenerate;
    return false;
}

// The tests' hooks (search.h), all null in production.
extern searchhooks testhooks;

// Tells a test that a cut of the tree arc between a and its child j is done.
inline void notecutmade(int a, int j)
{
    if (testhooks.cutmade)
        testhooks.cutmade(a, j);
}
