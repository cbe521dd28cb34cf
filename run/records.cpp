// The per-instance files that the flags ask for, beside output.txt:
// schedules.csv (the start and the tree arc of every activity of a solved
// instance), instances.csv (a row per solved instance) and times.csv (a row
// per search). An instance's rows are written once its record is in
// output.txt, schedules and times before its row in instances.csv, each file
// flushed: an interrupted run keeps every instance it finished, and an
// instance listed in instances.csv has all its rows.
#include "run/run.h"
#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

char recordwhy[80];

static std::FILE* schedulefile;  // schedules.csv, with --schedules
static std::FILE* instancefile;  // instances.csv, with --schedules or --repeat
static std::FILE* timefile;      // times.csv, with --repeat
static int solvedpending;        // the instance just searched was solved; its rows are due

// The tree arc of each activity, hung from the root: the other end, and how
// the arc runs. Root: the search's root; in: from the parent to the
// activity; out: from the activity to the parent; deadline: the deadline arc
// from the dummy end to the dummy start.
enum arckind : char { rootarc, inarc, outarc, deadlinearc };
static int parent[maxactlimit + 1];
static arckind parentarc[maxactlimit + 1];

static std::FILE* create(const char* name, const char* header)
{
    std::FILE* file = std::fopen(name, "w");
    if (!file || std::fputs(header, file) < 0) {
        std::snprintf(recordwhy, sizeof recordwhy, "cannot create %s in the current directory", name);
        if (file)
            std::fclose(file);
        return nullptr;
    }
    return file;
}

int openrecords()
{
    if (wantschedules &&
        !(schedulefile = create("schedules.csv", "instance,activity,start,parent,arc\n")))
        return 0;
    if ((wantschedules || repeats > 0) &&
        !(instancefile = create("instances.csv",
                                "instance,direction,root,deadline,value,passes,cpu_ns,repeats,cpu_ns_median\n")))
        return 0;
    if (repeats > 0 && !(timefile = create("times.csv", "instance,repeat,cpu_ns\n")))
        return 0;
    return 1;
}

int treeparents()
{
    bool forward = pctneg <= 50;
    int last = nract - 1;
    int root = forward ? 0 : last;
    // The tree arcs as neighbour lists, read from the rows: the arc from u to
    // w is an end of row u forward (the tail's row) and of row w backward (the
    // head's row). Every tree arc joined the tree from a list (the starting
    // trees and the cuts take only listed pairs); an end at a pair that is no
    // listed arc joins nothing, and what is read must still be N-1 arcs that
    // reach every activity. A link holds the kind of arc it is for the
    // activity it leads to, should that one hang from the activity the link
    // starts at.
    struct link {
        int next, other;
        arckind kind;
    };
    static int first[maxactlimit + 1];
    static link links[2 * maxactlimit];
    int nrlinks = 0, arcs = 0;
    for (int v = 0; v < nract; v++)
        first[v] = -1;
    for (int r = 0; r < nract; r++) {
        const int* ends = tree.ends(r);
        for (int e = 0, count = tree.count(r); e < count; e++) {
            int from = forward ? r : ends[e], to = forward ? ends[e] : r;
            // A dummy's entry naming itself, tight at lag 0, can hold an end
            // of the late tree's root arc; it joins nothing.
            if (to == from)
                continue;
            // Listed in the tail's successors exactly when in the head's
            // predecessors: the shorter list says (the dummies' are long).
            bool listed = false;
            if (nrsuc[from] <= nrpred[to]) {
                for (int k = sucat[from], end = k + nrsuc[from]; k < end && !listed; k++)
                    listed = sucarc[k].other == to;
            } else {
                for (int k = predat[to], end = k + nrpred[to]; k < end && !listed; k++)
                    listed = predarc[k].other == from;
            }
            if (!listed)
                continue;
            if (arcs == nract - 1) {
                std::snprintf(failwhy, sizeof failwhy, "the search's final tree holds more than %d arcs", nract - 1);
                return 0;
            }
            arcs++;
            bool deadlinepair = from == last && to == 0;
            links[nrlinks] = {first[from], to, deadlinepair ? deadlinearc : inarc};
            first[from] = nrlinks++;
            links[nrlinks] = {first[to], from, deadlinepair ? deadlinearc : outarc};
            first[to] = nrlinks++;
        }
    }

    static int queue[maxactlimit + 1];
    for (int v = 0; v < nract; v++)
        parent[v] = -1;
    parent[root] = root;
    parentarc[root] = rootarc;
    int head = 0, count = 0;
    queue[count++] = root;
    while (head < count) {
        int v = queue[head++];
        for (int l = first[v]; l >= 0; l = links[l].next) {
            int x = links[l].other;
            if (parent[x] >= 0)
                continue;
            parent[x] = v;
            parentarc[x] = links[l].kind;
            queue[count++] = x;
        }
    }
    if (count < nract) {
        int unreached = 0;
        while (parent[unreached] >= 0)
            unreached++;
        std::snprintf(failwhy, sizeof failwhy, "the search's final tree does not reach activity %d from the root",
                      unreached + 1);
        return 0;
    }
    return 1;
}

void recordsolved()
{
    solvedpending = wantschedules || repeats > 0;
}

// Writes the decimal text of v at out, as "%lld" would; returns its end.
// Two digits a step: a thousand rows an instance through fprintf would cost
// a few per cent of the batch.
static char* putdecimal(char* out, long long v)
{
    static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";
    unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
    char digits[20];
    int count = 0;
    while (magnitude >= 100) {
        const char* pair = pairs + 2 * (magnitude % 100);
        digits[count++] = pair[1];
        digits[count++] = pair[0];
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        digits[count++] = pairs[2 * magnitude + 1];
        digits[count++] = pairs[2 * magnitude];
    } else {
        digits[count++] = (char)('0' + magnitude);
    }
    if (v < 0)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// Writes the text and flushes the file; 0, with recordwhy, when that fails.
static int putrows(std::FILE* file, const char* name, const char* text, size_t length)
{
    if (std::fwrite(text, 1, length, file) == length && std::fflush(file) == 0 && !std::ferror(file))
        return 1;
    std::snprintf(recordwhy, sizeof recordwhy, "writing to %s failed", name);
    return 0;
}

// The text of activity numbers with a comma after it, made once as far as needed:
// two of the three numbers of a row are activity numbers.
static char numbertext[maxactlimit + 1][8];
static unsigned char numberlength[maxactlimit + 1];
static int numbersmade;  // the text is there for 1..numbersmade

static void makenumbertext(int upto)
{
    for (int k = numbersmade + 1; k <= upto; k++) {
        char* end = putdecimal(numbertext[k], k);
        *end++ = ',';
        numberlength[k] = (unsigned char)(end - numbertext[k]);
    }
    numbersmade = std::max(numbersmade, upto);
}

static char* putnumber(char* out, int k)
{
    std::memcpy(out, numbertext[k], sizeof numbertext[k]);
    return out + numberlength[k];
}

static int writeschedule()
{
    // Widest row: an int, a start, two activity numbers, "deadline", four commas, the
    // line end; a number's text is copied whole, a few bytes beyond its end.
    static char rows[(maxactlimit + 1) * 64 + 8];
    if (numbersmade < nract)
        makenumbertext(nract);
    static const char* arcname[] = {"root\n", "in\n", "out\n", "deadline\n"};
    static const size_t arclength[] = {5, 3, 4, 9};
    char head[16];
    char* headend = putdecimal(head, probnr);
    *headend++ = ',';
    size_t headlength = (size_t)(headend - head);
    char* out = rows;
    for (int v = 0; v < nract; v++) {
        std::memcpy(out, head, headlength);
        out += headlength;
        out = putnumber(out, v + 1);
        out = putdecimal(out, st[v]);
        *out++ = ',';
        if (parentarc[v] != rootarc)
            out = putnumber(out, parent[v] + 1);
        else
            *out++ = ',';
        std::memcpy(out, arcname[parentarc[v]], arclength[parentarc[v]]);
        out += arclength[parentarc[v]];
    }
    return putrows(schedulefile, "schedules.csv", rows, (size_t)(out - rows));
}

static int writetimes()
{
    static char rows[maxrepeats * 48];
    char* out = rows;
    for (int k = 0; k < searchesmade; k++) {
        out = putdecimal(out, probnr);
        *out++ = ',';
        out = putdecimal(out, k + 1);
        *out++ = ',';
        out = putdecimal(out, searchtimes[k]);
        *out++ = '\n';
    }
    return putrows(timefile, "times.csv", rows, (size_t)(out - rows));
}

static int writeinstance()
{
    bool forward = pctneg <= 50;
    char row[256];
    int length = std::snprintf(row, sizeof row, "%d,%s,%d,%lld,%.17g,%d,%lld,%d,%lld\n", probnr,
                               forward ? "forward" : "backward", forward ? 1 : nract, deadline, npv, iter,
                               searchtimes[0], searchesmade, mediantime);
    return putrows(instancefile, "instances.csv", row, (size_t)length);
}

int writerecords()
{
    if (!solvedpending)
        return 1;
    solvedpending = 0;
    if (schedulefile && !writeschedule())
        return 0;
    if (timefile && !writetimes())
        return 0;
    return !instancefile || writeinstance();
}

// Closes one file; 0, with recordwhy, when its last writes failed.
static int closefile(std::FILE** file, const char* name)
{
    if (!*file)
        return 1;
    int written = !std::ferror(*file);
    written = std::fclose(*file) == 0 && written;
    *file = nullptr;
    if (!written)
        std::snprintf(recordwhy, sizeof recordwhy, "writing to %s failed", name);
    return written;
}

int closerecords()
{
    int closed = closefile(&schedulefile, "schedules.csv");
    closed = closefile(&instancefile, "instances.csv") && closed;
    return closefile(&timefile, "times.csv") && closed;
}
