// Definitions of the problem store; all zero at program start but maxact, latemarker
// and clockdue.
#include "store/store.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

int maxact = 1000;
tick latemarker = latemarkersmall;

void setmaxact(int activities)
{
    maxact = activities;
    latemarker = activities <= 1000 ? latemarkersmall : latemarkerlarge;
}

int nract;
int nrres;
int dur[maxactlimit + 1];
int cf[maxactlimit + 1];
// The storage behind the lists; a vector grows without losing what it held.
static std::vector<listarc> sucstore, predstore;
listarc* sucarc;
int sucat[maxactlimit + 1];
int nrsuc[maxactlimit + 1];
listarc* predarc;
int predat[maxactlimit + 1];
int nrpred[maxactlimit + 1];

void roomforlists(int sucs, int preds)
{
    if (sucarc == nullptr || (std::size_t)sucs > sucstore.size())
        sucstore.resize(std::max<std::size_t>((std::size_t)sucs + 1, 2 * sucstore.size()));
    if (predarc == nullptr || (std::size_t)preds > predstore.size())
        predstore.resize(std::max<std::size_t>((std::size_t)preds + 1, 2 * predstore.size()));
    sucarc = sucstore.data();
    predarc = predstore.data();
}

static std::vector<packedarc> packedstore;
packedarc* packed;
int packedat[maxactlimit + 2];
int packedinside[maxactlimit + 1];

void roomforpacked(int arcs)
{
    if (packed == nullptr || (std::size_t)arcs > packedstore.size())
        packedstore.resize(std::max<std::size_t>((std::size_t)arcs + 1, 2 * packedstore.size()));
    packed = packedstore.data();
}

tick st[maxactlimit + 1];
tick deadline;
tick readstarts[maxactlimit + 1];

int nrbin;
treerows tree;
bitrow visited;
int depth;
tick minshift;
int bestfrom;
int bestto;
double lastval;
int iter;
double npv;

int firstprob;
int lastprob;
int pctneg;
int dlextra;
double rate;
char prefix[52];
int probnr;

int wantschedules;
int repeats;
double timelimit;
long long timelimitns;

long long tstart;
long long searchns;
float elapsed;
// No reading is due until a time limit asks for one: solve never reads the
// clock between passes in a run without the flag.
int clockdue = INT_MAX;
int repetition;
int searchesmade;
long long searchtimes[maxrepeats];
long long mediantime;
float sumtime;
double sumsq;
int nrsolved;
float avgtime;
double stdev;

std::FILE* infofile;
std::FILE* outfile;
std::FILE* probfile;
char outname[52];
char probname[52];
char numbuf[12];
char failwhy[200];
int failcode;

word pow2[maxactlimit + 1];
int msb16[65536];

void filltables()
{
    // The doubling of 1<<31 overflows the word to 0, so entries from 32 on are 0.
    word bit = 1;
    for (int k = 0; k <= maxactlimit; k++) {
        pow2[k] = bit;
        bit = bit * 2;
    }
    msb16[0] = 0;
    for (int b = 15; b >= 0; b--)
        for (word v = pow2[b + 1] - 1; v >= pow2[b]; v--)
            msb16[v] = b;
}

bool listlagsagree()
{
    // The predecessor entries regrouped by their tail, then each tail's successor
    // entries marked with their lags: every entry of a pair meets the first one's.
    // Linear in the entries, so that it may run on every call in the sanitizer build.
    // The lists need not name the same pairs (a test may give one list an arc that
    // the other lacks).
    static unsigned stamp[maxactlimit + 1], round;
    static tick lagof[maxactlimit + 1];
    static int tailat[maxactlimit + 2];
    static std::vector<listarc> bytail;  // {head, lag} of each predecessor entry
    int entries = 0;
    for (int i = 0; i <= nract; i++)
        tailat[i] = 0;
    for (int j = 0; j < nract; j++)
        for (int k = 0; k < nrpred[j]; k++, entries++)
            tailat[predarc[predat[j] + k].other + 1]++;
    for (int i = 0; i < nract; i++)
        tailat[i + 1] += tailat[i];
    if ((int)bytail.size() < entries)
        bytail.resize(entries);
    for (int j = 0; j < nract; j++)
        for (int k = 0; k < nrpred[j]; k++) {
            const listarc& entry = predarc[predat[j] + k];
            bytail[tailat[entry.other]++] = {j, entry.lag};
        }
    for (int i = 0, from = 0; i < nract; i++) {
        // A mark of its own for each tail; at the wrap no old stamp may match.
        if (++round == 0) {
            for (unsigned& old : stamp)
                old = 0;
            round = 1;
        }
        unsigned mark = round;
        for (int k = 0; k < nrsuc[i]; k++) {
            const listarc& entry = sucarc[sucat[i] + k];
            if (stamp[entry.other] != mark) {
                stamp[entry.other] = mark;
                lagof[entry.other] = entry.lag;
            } else if (lagof[entry.other] != entry.lag) {
                return false;
            }
        }
        for (int e = from; e < tailat[i]; e++) {
            const listarc& entry = bytail[e];
            if (stamp[entry.other] != mark) {
                stamp[entry.other] = mark;
                lagof[entry.other] = entry.lag;
            } else if (lagof[entry.other] != entry.lag) {
                return false;
            }
        }
        from = tailat[i];
    }
    return true;
}

void treerows::reset(int n)
{
    if (spans.size() < (std::size_t)n) {
        spans.resize((std::size_t)n);
        spanat = spans.data();
    }
    for (int r = 0; r < n; r++)
        spanat[r] = {0, 0, 0};
    used = 0;
}

void treerows::makeroom(int r)
{
    span& s = spanat[r];
    if (s.count < s.room)
        return;
    int room = s.room < 2 ? 4 : 2 * s.room;
    if (pool.size() < (std::size_t)used + (std::size_t)room) {
        pool.resize(std::max(2 * pool.size(), (std::size_t)used + (std::size_t)room));
        poolat = pool.data();
    }
    int* from = poolat + s.at;
    int* to = poolat + used;
    for (int k = 0; k < s.count; k++)
        to[k] = from[k];
    s.at = used;
    s.room = room;
    used += room;
}

bool treerows::add(int r, int b)
{
    int at = place(r, b);
    if (at < count(r) && ends(r)[at] == b)
        return false;
    makeroom(r);
    span& s = spanat[r];
    int* e = poolat + s.at;
    for (int k = s.count; k > at; k--)
        e[k] = e[k - 1];
    e[at] = b;
    s.count++;
    return true;
}

bool treerows::drop(int r, int b)
{
    int at = place(r, b);
    span& s = spanat[r];
    int* e = poolat + s.at;
    if (at == s.count || e[at] != b)
        return false;
    for (int k = at; k + 1 < s.count; k++)
        e[k] = e[k + 1];
    s.count--;
    return true;
}

void treerows::append(int r, int b)
{
    makeroom(r);
    span& s = spanat[r];
    poolat[s.at + s.count++] = b;
}

void treerows::sortrow(int r)
{
    span& s = spanat[r];
    int* e = poolat + s.at;
    std::sort(e, e + s.count);
    s.count = (int)(std::unique(e, e + s.count) - e);
}

void treerows::copyrows(const treerows& other, int n)
{
    if (spans.size() < (std::size_t)n) {
        spans.resize((std::size_t)n);
        spanat = spans.data();
    }
    std::copy(other.spanat, other.spanat + n, spanat);
    if (pool.size() < (std::size_t)other.used) {
        pool.resize((std::size_t)other.used);
        poolat = pool.data();
    }
    std::copy(other.poolat, other.poolat + other.used, poolat);
    used = other.used;
}

bool treerows::samerow(const treerows& other, int r) const
{
    return count(r) == other.count(r) && std::equal(ends(r), ends(r) + count(r), other.ends(r));
}
