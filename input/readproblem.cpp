// The instance reader: one pass through D<k>.gpr that checks every field and
// keeps it, then the store's lists with their lags, then the cash flows.
#include "input/input.h"
#include "run/run.h"
#include "store/store.h"
#include "temporal/temporal.h"

#include <cstdio>
#include <cstring>
#include <vector>

static long long fileline;  // line of the field being read, for failure reasons; never wraps

// The file comes in through a buffer of the reader's own, a large chunk at a
// time; a valid file has no size limit (whitespace is unbounded), so it is
// never held whole. A zero byte stands after the bytes read, so that the scans
// below stop at the end of the chunk without counting; a zero byte of the
// file itself is told apart by its place. The end of the file, or a read that
// fails, ends it for good, as end-of-file did for a stream.
constexpr int chunksize = 1 << 16;
static unsigned char chunk[chunksize + 1];
static const unsigned char* chunkat;   // next byte to take
static const unsigned char* chunkend;  // the zero byte after the bytes read
static int chunkdone;                  // the file has ended

static void startchunks()
{
    chunk[0] = 0;
    chunkat = chunkend = chunk;
    chunkdone = 0;
}

// Replaces the taken chunk by the next one. Returns 0 at the end of the file,
// with an empty chunk.
static int nextchunk()
{
    int got = chunkdone ? 0 : readchunk(probfile, chunk, chunksize);
    if (got == 0)
        chunkdone = 1;
    chunk[got] = 0;
    chunkat = chunk;
    chunkend = chunk + got;
    return got > 0;
}

static inline int isspacebyte(int c)
{
    return c == ' ' || (unsigned)(c - '\t') <= '\r' - '\t';  // blank, \t \n \v \f \r
}

static inline int isdigitbyte(int c)
{
    return (unsigned)(c - '0') <= 9;
}

// One whitespace-separated decimal integer with an optional sign. Returns 1
// when read, 0 when the text is no integer, -1 at the end of the file and -2
// when it does not fit an int; the value is then left as it was. The byte
// that ends a field is left for the next one, so a line end that closes a
// field counts for the field after it.
static inline int readfield(int* value)
{
    const unsigned char* p = chunkat;
    int c = *p;
    for (;;) {
        while (isspacebyte(c)) {
            if (c == '\n')
                fileline++;
            c = *++p;
        }
        if (p != chunkend)
            break;
        if (!nextchunk())
            return -1;
        p = chunkat;
        c = *p;
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = *++p;
        if (p == chunkend) {
            nextchunk();
            p = chunkat;
            c = *p;
        }
    }
    if (!isdigitbyte(c)) {
        chunkat = p;
        return 0;
    }
    long long magnitude = 0;
    for (;;) {
        while (isdigitbyte(c)) {
            if (magnitude <= 2147483648LL)
                magnitude = magnitude * 10 + (c - '0');
            c = *++p;
        }
        if (p != chunkend)
            break;
        int more = nextchunk();
        p = chunkat;
        c = *p;
        if (!more)
            break;
    }
    chunkat = p;
    long long signedvalue = negative ? -magnitude : magnitude;
    if (signedvalue > 2147483647LL || signedvalue < -2147483648LL)
        return -2;
    *value = (int)signedvalue;
    return 1;
}

// Says in failwhy why a field could not be read (readfield's result got) and
// where; returns 0.
static int fieldfailed(int got, const char* what, int activity)
{
    char where[48] = "";
    if (activity > 0)
        std::snprintf(where, sizeof where, " of activity %d", activity);
    if (got == -1)
        std::snprintf(failwhy, sizeof failwhy, "file ends before the %s%s", what, where);
    else if (got == -2)
        std::snprintf(failwhy, sizeof failwhy, "line %lld: the %s%s does not fit an int", fileline, what, where);
    else
        std::snprintf(failwhy, sizeof failwhy, "line %lld: the %s%s is not an integer", fileline, what, where);
    return 0;
}

// Reads one field; on failure says what and where.
static inline int needfield(int* value, const char* what, int activity)
{
    int got = readfield(value);
    return got == 1 ? 1 : fieldfailed(got, what, activity);
}

static int withinbound(int value, const char* what, int activity)
{
    if (value >= -maxvalue && value <= maxvalue)
        return 1;
    std::snprintf(failwhy, sizeof failwhy, "line %lld: %s %d of activity %d is beyond +-%d", fileline, what, value,
                  activity, maxvalue);
    return 0;
}

// Entries that concern the dummy start or the dummy end without setting a lag
// of their own, by line: with a maximal relation of the other record they
// still make a relation into the dummy start or out of the dummy end.
struct dummylinks {
    long long namesstart[maxactlimit + 1];    // record j names the dummy start
    long long maxfromstart[maxactlimit + 1];  // the dummy start's maximal relation to j
    int kindfromstart[maxactlimit + 1];
    long long endnames[maxactlimit + 1];      // the dummy end's record names j
    long long maxtoend[maxactlimit + 1];      // j's maximal relation to the dummy end
    int kindtoend[maxactlimit + 1];
};

// A relation of type 1 or 2 and kind 1 to 4 sets a lag; other codes list the
// successor only.
static int setslag(int type, int kind)
{
    return (type == 1 || type == 2) && kind >= 1 && kind <= 4;
}

// The search keeps the dummy start at 0 and replaces the dummy end's record by
// the deadline arc, so a lag into the one or out of the other would not hold.
// Refuses such an entry of record i, and notes those refusedpair looks at.
static int refusedentry(int i, int f, int type, int kind, long long line, dummylinks& links)
{
    int last = nract - 1;
    if (setslag(type, kind) && i == last) {
        std::snprintf(failwhy, sizeof failwhy,
                      "line %lld: the dummy end %d has a relation of type %d, kind %d to activity %d; relations in the "
                      "dummy end's record cannot be searched",
                      line, nract, type, kind, f);
        return 1;
    }
    if (setslag(type, kind) && f == 1) {
        std::snprintf(failwhy, sizeof failwhy,
                      "line %lld: activity %d names the dummy start with a relation of type %d, kind %d; relations into "
                      "the dummy start cannot be searched",
                      line, i + 1, type, kind);
        return 1;
    }
    int j = f - 1;
    if (f == 1 && links.namesstart[i] == 0)
        links.namesstart[i] = line;
    if (i == last && links.endnames[j] == 0)
        links.endnames[j] = line;
    if (type == 2 && kind >= 1 && kind <= 4 && i == 0 && links.maxfromstart[j] == 0) {
        links.maxfromstart[j] = line;
        links.kindfromstart[j] = kind;
    }
    if (type == 2 && kind >= 1 && kind <= 4 && j == last && links.maxtoend[i] == 0) {
        links.maxtoend[i] = line;
        links.kindtoend[i] = kind;
    }
    return 0;
}

// Starts failwhy with "lines a and b" in file order, or "line a" when both
// entries share it; returns its length.
static int twolines(long long a, long long b)
{
    if (a == b)
        return std::snprintf(failwhy, sizeof failwhy, "line %lld", a);
    return std::snprintf(failwhy, sizeof failwhy, "lines %lld and %lld", a < b ? a : b, a < b ? b : a);
}

// A maximal relation lands in the reverse pair's cell, which is an arc as soon
// as the other record lists the pair, whatever the codes of that entry.
static int refusedpair(const dummylinks& links)
{
    for (int j = 1; j < nract; j++)
        if (links.namesstart[j] && links.maxfromstart[j]) {
            int used = twolines(links.namesstart[j], links.maxfromstart[j]);
            std::snprintf(failwhy + used, sizeof failwhy - used,
                          ": activity %d names the dummy start, whose record has a maximal relation of kind %d to "
                          "it; relations into the dummy start cannot be searched",
                          j + 1, links.kindfromstart[j]);
            return 1;
        }
    for (int j = 0; j < nract - 1; j++)
        if (links.endnames[j] && links.maxtoend[j]) {
            int used = twolines(links.endnames[j], links.maxtoend[j]);
            std::snprintf(failwhy + used, sizeof failwhy - used,
                          ": the dummy end %d names activity %d, whose record has a maximal relation of kind %d to "
                          "the dummy end; relations in the dummy end's record cannot be searched",
                          nract, j + 1, links.kindtoend[j]);
            return 1;
        }
    return 0;
}

// The fields as read, kept until the whole file has passed the check: the
// store changes only for a file that is read through. Records follow each
// other, entries within a record in file order; the entries grow with the
// largest file read and are never shrunk.
struct readentry {
    int succ;  // j = f-1
    int type;
    int kind;
    int value;
};
static int readdur[maxactlimit + 1];
static int readcount[maxactlimit + 1];  // S of each record
static std::vector<readentry> readentries;
static int nrentries;

// Reads the whole file once, checks every field and keeps the durations and
// entries; what follows works from what it kept, so nothing is read twice.
// The checks come in reading order, so a file with several faults is refused
// for the first of them, and for a refused pair, which needs the whole file,
// only when no field is at fault. Activity numbers in reasons are the file's
// own, from 1.
static int readrecords()
{
    static int named[maxactlimit + 1];
    static dummylinks links;
    for (int j = 0; j < nract; j++) {
        named[j] = 0;
        links.namesstart[j] = links.maxfromstart[j] = links.endnames[j] = links.maxtoend[j] = 0;
    }
    int entry = 0;
    for (int i = 0; i < nract; i++) {
        int value = 0, count = 0;
        if (!needfield(&value, "duration", i + 1) || !withinbound(value, "duration", i + 1))
            return 0;
        readdur[i] = value;
        for (int r = 0; r < nrres; r++)
            if (!needfield(&value, "resource requirement", i + 1))
                return 0;
        if (!needfield(&count, "number of successors", i + 1))
            return 0;
        if (count < 0 || count > maxact) {
            std::snprintf(failwhy, sizeof failwhy, "line %lld: activity %d has %d successor entries (0 to %d allowed)",
                          fileline, i + 1, count, maxact);
            return 0;
        }
        readcount[i] = count;
        for (int k = 0; k < count; k++) {
            int f = 0, type = 0, kind = 0;
            if (!needfield(&f, "successor number", i + 1))
                return 0;
            long long line = fileline;
            if (f < 1 || f > nract) {
                std::snprintf(failwhy, sizeof failwhy, "line %lld: successor %d of activity %d is outside 1..%d",
                              fileline, f, i + 1, nract);
                return 0;
            }
            if (++named[f - 1] > maxact) {
                std::snprintf(failwhy, sizeof failwhy, "activity %d is named by more than %d successor entries", f,
                              maxact);
                return 0;
            }
            if (!needfield(&type, "relation type", i + 1) || !needfield(&kind, "relation kind", i + 1) ||
                !needfield(&value, "lag value", i + 1) || !withinbound(value, "lag value", i + 1))
                return 0;
            if (refusedentry(i, f, type, kind, line, links))
                return 0;
            if (entry == (int)readentries.size())
                readentries.resize(readentries.size() < 4096 ? 4096 : 2 * readentries.size());
            readentries[entry++] = {f - 1, type, kind, value};
        }
    }
    nrentries = entry;
    return !refusedpair(links);
}

// Lag conversion: a minimal relation of record i naming j bounds j from below,
// the candidate of the pair from i to j; a maximal one is the negated formula,
// a candidate of the reverse pair from j to i.
static int candidate(int i, int j, int kind, int v)
{
    switch (kind) {
    case 1: return v;
    case 2: return v - dur[j];
    case 3: return v + dur[i];
    default: return v - dur[j] + dur[i];
    }
}

// A pair's lag is the largest of its candidates, or norelation without one (0 for
// an activity's pair with itself). Those of the pairs out of activity i are gathered
// in a row of lags by successor, marked by the row's stamp where one is set.
static int rowlag[maxactlimit + 1];
static unsigned rowstamp[maxactlimit + 1];
static unsigned stampnow;

static void raisecell(int i, int j, int cand)
{
    if (rowstamp[j] != stampnow) {
        rowstamp[j] = stampnow;
        rowlag[j] = i == j ? 0 : norelation;
    }
    if (cand > rowlag[j])
        rowlag[j] = cand;
}

static int celllag(int i, int j)
{
    if (rowstamp[j] == stampnow)
        return rowlag[j];
    return i == j ? 0 : norelation;
}

// A listed pair is an arc when it holds a relation once the dummies' lags are
// raised: every pair out of the dummy start and into the dummy end gets one
// then. Any other pair that no relation set, such as one named only by a
// maximal relation, whose lag lands in the reverse pair, is no arc: as one of
// lag norelation it would bind wherever starts lie that far apart.
static int isarc(int i, int j, int l)
{
    return i == 0 || j == nract - 1 || l != norelation;
}

// The successor lists with their lags, and room for the deadline arc at the dummy
// end; the pairs' lags in reading order (records in order, entries within a record
// in file order), each the largest candidate, so the order would not change one
// anyway. A maximal relation of record i naming j lands in row j: those are sorted
// by row first, so that each row gathers its candidates at once.
static void convertlists()
{
    static int reverseat[maxactlimit + 2];
    static std::vector<int> reversetail, reversecand;
    for (int j = 0; j <= nract; j++)
        reverseat[j] = 0;
    int reverses = 0;
    for (int e = 0; e < nrentries; e++) {
        const readentry& r = readentries[e];
        if (r.type == 2 && setslag(r.type, r.kind)) {
            reverseat[r.succ + 1]++;
            reverses++;
        }
    }
    for (int j = 0; j < nract; j++)
        reverseat[j + 1] += reverseat[j];
    if ((int)reversetail.size() < reverses) {
        reversetail.resize(reverses);
        reversecand.resize(reverses);
    }
    static int reversefill[maxactlimit + 1];
    for (int j = 0; j < nract; j++)
        reversefill[j] = reverseat[j];
    for (int i = 0, e = 0; i < nract; i++)
        for (int k = 0; k < readcount[i]; k++, e++) {
            const readentry& r = readentries[e];
            if (r.type == 2 && setslag(r.type, r.kind)) {
                int at = reversefill[r.succ]++;
                reversetail[at] = i;
                reversecand[at] = -candidate(i, r.succ, r.kind, r.value);
            }
        }

    roomforlists(nrentries + 1, nrentries + 1);
    int last = nract - 1;
    for (int i = 0, e = 0, packedsucs = 0; i < nract; i++) {
        // A new stamp a row; at the wrap no old mark may match.
        if (++stampnow == 0) {
            for (int j = 0; j <= maxactlimit; j++)
                rowstamp[j] = 0;
            stampnow = 1;
        }
        int first = e;
        for (int k = 0; k < readcount[i]; k++, e++) {
            const readentry& r = readentries[e];
            if (r.type == 1 && setslag(r.type, r.kind))
                raisecell(i, r.succ, candidate(i, r.succ, r.kind, r.value));
        }
        for (int at = reverseat[i]; at < reverseat[i + 1]; at++)
            raisecell(i, reversetail[at], reversecand[at]);
        nrsuc[i] = 0;
        sucat[i] = packedsucs;
        for (int k = 0; k < readcount[i]; k++) {
            int j = readentries[first + k].succ;
            int l = celllag(i, j);
            if (!isarc(i, j, l))
                continue;
            sucarc[packedsucs++] = {j, l};
            nrsuc[i]++;
        }
        if (i == last && nrsuc[i] == 0)
            packedsucs++;
    }
}

int readproblem()
{
    seedrandom(0);

    std::strcpy(probname, prefix);
    std::snprintf(numbuf, sizeof numbuf, "%d", probnr);
    std::strcat(probname, numbuf);
    std::printf("\n %8s", probname);
    std::strcat(probname, ".gpr");

    int notregular = 0;
    probfile = openregular(probname, &notregular);
    if (!probfile) {
        if (!notregular) {
            printfailure(0);
            return 0;
        }
        std::snprintf(failwhy, sizeof failwhy, "%s is not a regular file", probname);
        printfailure(2);
        return 0;
    }
    startchunks();
    fileline = 1;
    if (!needfield(&nract, "number of activities", 0) || !needfield(&nrres, "number of resource types", 0)) {
        printfailure(2);
        return 0;
    }
    if (nrres < 0) {
        std::snprintf(failwhy, sizeof failwhy, "negative number of resource types %d", nrres);
        printfailure(2);
        return 0;
    }
    int availability = 0;
    for (int r = 0; r < nrres; r++)
        if (!needfield(&availability, "resource availability", 0)) {
            printfailure(2);
            return 0;
        }
    if (nract > maxact) {
        printfailure(1);
        return 0;
    }
    if (nract < 2) {
        std::snprintf(failwhy, sizeof failwhy, "N = %d; an instance needs at least the two dummies", nract);
        printfailure(2);
        return 0;
    }
    if (!readrecords()) {
        printfailure(2);
        return 0;
    }
    std::fclose(probfile);
    probfile = nullptr;
    // The tables come out the same on every call and nothing else writes
    // them, so the first instance read fills them for the whole run.
    static int tablesfilled = 0;
    if (!tablesfilled) {
        filltables();
        tablesfilled = 1;
    }

    // Durations first: the conversion of a relation needs the duration of a
    // successor whose record may come later.
    for (int i = 0; i < nract; i++)
        dur[i] = readdur[i];
    // The successor lists with their lags (store.h), then the predecessor lists
    // once their counts are known, from the successors in the same order, with
    // room for the deadline arc at the dummy start.
    convertlists();
    for (int j = 0; j < nract; j++)
        nrpred[j] = 0;
    for (int i = 0; i < nract; i++)
        for (int k = sucat[i], end = sucat[i] + nrsuc[i]; k < end; k++)
            nrpred[sucarc[k].other]++;
    static int predfill[maxactlimit + 1];
    for (int j = 0, packedpreds = 0; j < nract; j++) {
        predat[j] = predfill[j] = packedpreds;
        packedpreds += j == 0 && nrpred[j] == 0 ? 1 : nrpred[j];
    }
    for (int i = 0; i < nract; i++)
        for (int k = sucat[i], end = sucat[i] + nrsuc[i]; k < end; k++)
            predarc[predfill[sucarc[k].other]++] = {i, sucarc[k].lag};

    // Drawn once the file is read through, so that a file given up on the way
    // leaves no cash flows in info.out.
    for (int i = 0; i < nract; i++)
        cashflow(i);

    if (!earlystart()) {
        printfailure(3);
        return 0;
    }
    // Within maxpathlength plus an int of 0 (store.h).
    deadline = st[nract - 1] + dlextra;
    // The early tree starts from these again, under the raised lags (earlytree).
    for (int i = 0; i < nract; i++)
        readstarts[i] = st[i];
    setdummylags();
    if (!linkedtodummies()) {
        printfailure(2);
        return 0;
    }
    return 1;
}
