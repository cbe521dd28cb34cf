// Definitions of the problem store; all zero at program start but clockdue.
#include "store/store.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <sys/mman.h>

int nract;
int nrres;
int dur[maxact + 1];
int cf[maxact + 1];
// The matrix and the lists have a row of about 4 KB per activity, a page each: a look at
// every row costs a page fault the first time and a TLB entry each time after. In pages
// of 2 MB, where the system grants them, the whole of each takes two.
constexpr std::size_t largepage = std::size_t(1) << 21;
alignas(largepage) int lag[maxact + 1][maxact + 1];
alignas(largepage) int suc[maxact + 1][maxact];
int nrsuc[maxact + 1];
alignas(largepage) int pred[maxact + 1][maxact];
int nrpred[maxact + 1];
listarc sucarc[maxact * (maxact + 1) + 1];
int sucat[maxact + 1];
listarc predarc[maxact * (maxact + 1) + 1];
int predat[maxact + 1];

packedarc packed[maxact * (maxact + 1)];
int packedat[maxact + 2];
int packedinside[maxact + 1];

int st[maxact + 1];
int deadline;
int readstarts[maxact + 1];

int nrbin;
treerows tree;
bitrow visited;
int depth;
int minshift;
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

word pow2[maxact + 1];
int msb16[65536];

void filltables()
{
    // The doubling of 1<<31 overflows the word to 0, so entries from 32 on are 0.
    word bit = 1;
    for (int k = 0; k <= maxact; k++) {
        pow2[k] = bit;
        bit = bit * 2;
    }
    msb16[0] = 0;
    for (int b = 15; b >= 0; b--)
        for (word v = pow2[b + 1] - 1; v >= pow2[b]; v--)
            msb16[v] = b;
}

void filllistarcs()
{
    int last = nract - 1;
    for (int i = 0, sucs = 0, preds = 0; i < nract; i++) {
        sucat[i] = sucs;
        for (int k = 0; k < nrsuc[i]; k++)
            sucarc[sucs + k] = {suc[i][k], lag[i][suc[i][k]]};
        sucs += i == last && nrsuc[i] == 0 ? 1 : nrsuc[i];
        predat[i] = preds;
        for (int k = 0; k < nrpred[i]; k++)
            predarc[preds + k] = {pred[i][k], lag[pred[i][k]][i]};
        preds += i == 0 && nrpred[i] == 0 ? 1 : nrpred[i];
    }
}

bool listarcsmatch()
{
    for (int i = 0; i < nract; i++) {
        for (int k = 0; k < nrsuc[i]; k++) {
            const listarc& a = sucarc[sucat[i] + k];
            if (a.other != suc[i][k] || a.lag != lag[i][suc[i][k]])
                return false;
        }
        for (int k = 0; k < nrpred[i]; k++) {
            const listarc& a = predarc[predat[i] + k];
            if (a.other != pred[i][k] || a.lag != lag[pred[i][k]][i])
                return false;
        }
    }
    return true;
}

// Asks for large pages for the rows, before anything touches them; a system that does
// not grant them leaves the ordinary ones. Each array is asked for in whole large pages:
// the rest of its last one is its own alignment's padding or other static data.
static int largepages()
{
    auto whole = [](std::size_t size) { return (size + largepage - 1) / largepage * largepage; };
    madvise(lag, whole(sizeof lag), MADV_HUGEPAGE);
    madvise(suc, whole(sizeof suc), MADV_HUGEPAGE);
    madvise(pred, whole(sizeof pred), MADV_HUGEPAGE);
    return 0;
}
static int askedforlargepages = largepages();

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
