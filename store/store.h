// The problem store: every datum of a run, in static storage but the lists.
//
// One instance at a time lives here. Each step of an instance's road writes
// the members it owns and reads the others by name. Per-activity arrays are
// static, sized for maxactlimit (untouched pages cost nothing); the lists grow
// with the largest instance's arcs and are never shrunk within a run.
// Entries beyond nract-1 (and words beyond nrbin-1) keep whatever a larger,
// earlier instance left and are never read for the current one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

using word = std::uint32_t;

// The most activities the store can be sized for, both dummies included: link keys
// of the search hold an activity number and a list position in 15 bits each.
constexpr int maxactlimit = 32768;
// The most activities the reader accepts: 1000 unless --max-activities sets it.
extern int maxact;
// Largest nrbin: maxactlimit/32 words hold a bit per activity; a bit-set row has one more.
constexpr int maxbin = maxactlimit / 32;
// Largest magnitude of a duration or lag value in an instance file: converted
// lags stay within 3*maxvalue, far from the -999999 marker.
constexpr int maxvalue = 100000;
// Start times, deadlines, slacks and path lengths. A path passes each activity once and
// each of its arcs adds at most 3*maxvalue, so every length lies within maxpathlength of
// 0, and the deadline (the dummy end's earliest start plus an int) within that plus 2^31:
// 64 bits hold them with room to spare (the assertion below tells when a higher ceiling
// would not), while durations and the lags that the reader bounds stay int.
using tick = long long;
constexpr tick maxpathlength = tick(maxactlimit) * 3 * maxvalue;
// Latest starts of the late tree start from this marker and must stay below it:
// 99999 while maxact is at most 1000, beyond it above every deadline plus every path,
// so that no latest start reaches it (setmaxact); sums of it and a few paths stay far
// inside 64 bits.
extern tick latemarker;
constexpr int latemarkersmall = 99999;
constexpr tick latemarkerlarge = 1000000000000000LL;
static_assert(latemarkerlarge > 2 * maxpathlength + 2147483648LL && latemarkerlarge < (tick(1) << 60));
// Sets maxact and the late marker that goes with it.
void setmaxact(int activities);
// The lag of a pair that no relation has set. Converted lags lie within
// 3*maxvalue of 0, so no relation of a file reaches it. A listed pair whose
// lag still is it once the dummies' lags are raised is no arc, and the
// reader leaves it out of the lists; a listed pair out of the dummy start or
// into the dummy end may hold it until that raise, and is no arc before it.
constexpr int norelation = -999999;

// Bit-set row: activity j is bit j&31 of word j>>5 (mask pow2[j&31]).
using bitrow = word[maxbin + 1];

// Instance data (reader, cash flows; the starting trees add the deadline arc).
extern int nract;                      // N, both dummies included
extern int nrres;                      // resource types; their data are skipped
extern int dur[maxactlimit + 1];       // durations
extern int cf[maxactlimit + 1];        // cash flows, received at completion
// The lists, packed per activity with the pair's lag (the least start-to-start
// distance) beside each entry. Entry k < nrsuc[i] of i's successor list, in file
// order with duplicates kept, arcs only, is sucarc[sucat[i] + k]; entry k < nrpred[j]
// of j's predecessor list (every activity whose record names j by an arc) is
// predarc[predat[j] + k]. Every entry of a pair holds the same lag in both lists. The
// reader, the raise of the dummies' lags and the deadline arc keep them so (the dummy
// end's successors and the dummy start's predecessors have room for the deadline arc).
// sucarc and predarc point into storage that roomforlists grows.
struct listarc {
    int other;  // the successor, or the predecessor
    tick lag;   // the deadline arc's -deadline passes an int
};
extern listarc* sucarc;
extern int sucat[maxactlimit + 1];
extern int nrsuc[maxactlimit + 1];
extern listarc* predarc;
extern int predat[maxactlimit + 1];
extern int nrpred[maxactlimit + 1];
// Room for at least sucs entries of sucarc and preds of predarc; what they held is kept.
void roomforlists(int sucs, int preds);

// The arcs of one direction's lists as the temporal analysis takes them, packed from
// sucarc (the earliest starts) or predarc (the latest starts) as it begins; the starting
// trees read them right after it. Activity i's arcs are packed[packedat[i] ..
// packedat[i+1]-1], those that stay in i's strong component the first packedinside[i].
// packed points into storage that roomforpacked grows.
struct packedarc {
    int other;  // successor (earliest starts) or predecessor (latest starts)
    tick lag;
};
extern packedarc* packed;
extern int packedat[maxactlimit + 2];
extern int packedinside[maxactlimit + 1];
void roomforpacked(int arcs);

// Schedule.
extern tick st[maxactlimit + 1];       // start times
extern tick deadline;                  // latest start of the dummy end
extern tick readstarts[maxactlimit + 1];// earliest starts the reader took the deadline from

// The rows of a spanning tree: for each row, the other ends of its arcs, ascending, so
// that a walk up or down a row meets them in the order of a scan of bits up or down. The
// rows share one pool, each in room of its own there, so that the tree takes memory of
// its arcs (not of N x N bits) and a cut allocates nothing: a row that outgrows its room
// moves to the end of the pool with twice the room. reset empties the rows and the pool,
// which keeps its size: memory follows the largest instance's trees.
class treerows {
public:
    // The activities of row r, as tree[r] gives it to its users.
    class row {
    public:
        row(treerows* rows, int r) : rows(rows), r(r) {}
        bool has(int b) const { return rows->has(r, b); }
        bool add(int b) { return rows->add(r, b); }     // false, and no change, when b is there
        bool drop(int b) { return rows->drop(r, b); }   // false, and no change, when b is not there
        int count() const { return rows->count(r); }
        std::vector<int> list() const { return rows->list(r); }

    private:
        treerows* rows;
        int r;
    };
    row operator[](int r) { return {this, r}; }
    treerows() = default;
    // One holds pointers into its own vectors: copied only row by row (copyrows).
    treerows(const treerows&) = delete;
    treerows& operator=(const treerows&) = delete;

    void reset(int n);  // n empty rows
    int count(int r) const { return spanat[r].count; }
    // The ends of row r, valid until the next add or append.
    const int* ends(int r) const { return poolat + spanat[r].at; }
    bool has(int r, int b) const
    {
        int at = place(r, b);
        return at < count(r) && ends(r)[at] == b;
    }
    bool add(int r, int b);
    bool drop(int r, int b);
    // b at the end of row r, for a builder that sorts the row (sortrow) once it is done.
    void append(int r, int b);
    void sortrow(int r);
    std::vector<int> list(int r) const { return std::vector<int>(ends(r), ends(r) + count(r)); }
    // Rows 0..n-1 and their ends as other holds them.
    void copyrows(const treerows& other, int n);
    bool samerow(const treerows& other, int r) const;

private:
    struct span {
        int at, count, room;
    };
    // The place in row r of the first end not below b. Written out on the raw ends (as
    // are the moves of add and drop): the sanitizer build, which runs timed searches in
    // the tests, makes a call of every step of the library's templates.
    int place(int r, int b) const
    {
        const int* e = ends(r);
        int low = 0, high = count(r);
        while (low < high) {
            int middle = (low + high) / 2;
            if (e[middle] < b)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    void makeroom(int r);  // room for one more end in row r
    std::vector<span> spans;
    std::vector<int> pool;
    // The first span and the first slot of the pool, kept as the vectors grow: read on
    // every query, where a call to a vector costs in the sanitizer build.
    span* spanat = nullptr;
    int* poolat = nullptr;
    int used = 0;  // of the pool
};

// Search state.
extern int nrbin;                      // words of a bit-set row in use: nract/32 rounded up
extern treerows tree;                  // spanning tree, row of tail (fwd) or head (bwd)
extern bitrow visited;                 // entered during the current pass
extern int depth;
extern tick minshift;
extern int bestfrom;
extern int bestto;
extern double lastval;
extern int iter;                       // search passes of the current instance
extern double npv;

// Run parameters from the dialogue.
extern int firstprob;
extern int lastprob;
extern int pctneg;
extern int dlextra;
extern double rate;
extern char prefix[52];
extern int probnr;

// Run options from the command line (run/options.cpp); all 0 without flags,
// and then the run is the dialogue's alone.
constexpr int maxrepeats = 10000;      // largest K of --repeat
extern int wantschedules;              // --schedules: schedules.csv and instances.csv
extern int repeats;                    // --repeat K: searches per instance; 0 without it
extern double timelimit;               // --time-limit S: seconds as given; 0 without it
extern long long timelimitns;          // the same in nanoseconds

// Timing and statistics.
extern long long tstart;               // clock reading (nanoseconds) just before solve
extern long long searchns;             // nanoseconds of the current search, read with elapsed
extern float elapsed;                  // seconds of the current instance
extern int clockdue;                   // pass count from which solve reads the clock for the time limit
extern int repetition;                 // search of the instance being made, from 1; 0 outside run/
extern int searchesmade;               // searches of the instance just solved
extern long long searchtimes[maxrepeats];  // their nanoseconds, in the order made
extern long long mediantime;           // the median of those
extern float sumtime;
extern double sumsq;
extern int nrsolved;
extern float avgtime;
extern double stdev;

// Files and names.
extern std::FILE* infofile;            // "info.out", open for the whole run
extern std::FILE* outfile;             // output.txt, open around each instance
extern std::FILE* probfile;            // the instance file while it is read
extern char outname[52];
extern char probname[52];
extern char numbuf[12];                // decimal probnr; room for any int
extern char failwhy[200];              // reason of a code 2 or 3 failure report
extern int failcode;                   // set by the search when it must give up; 0 otherwise

// Bit tables.
extern word pow2[maxactlimit + 1];     // 1<<k for k<32, 0 above
extern int msb16[65536];               // highest set bit of a 16-bit value

// Position of the highest set bit of x; callers never pass 0.
inline int msb32(word x)
{
    if (x >> 16)
        return msb16[x >> 16] + 16;
    return msb16[x];
}

// Fills pow2 and msb16; they come out the same on every call.
void filltables();
// Whether every entry of a pair holds the same lag, in both lists (checked in the
// sanitizer build, where a store written otherwise shows, such as a raise of the
// dummies' lags in one list only).
bool listlagsagree();
