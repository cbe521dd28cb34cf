// The instance reader as it was before the single buffered pass: a pass that
// checks every field through getc and ungetc, then, after a rewind each, one
// for durations and one for the lists and the lag matrix (the tests' dense
// copy, support/denselists.h), which it resets whole, and the store's lists
// from them; then the cash flows, logged through fprintf. The reference that
// readproblem and cashflow are held against, for up to denselists::size + 1
// activities.
#include "input/input.h"
#include "input/plainreader.h"
#include "run/run.h"
#include "store/store.h"
#include "support/denselists.h"
#include "temporal/temporal.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static long long fileline;  // line of the field being read, for failure reasons; never wraps

// One whitespace-separated decimal integer with an optional sign. Returns 1
// when read, 0 when the text is no integer, -1 at the end of the file and -2
// when it does not fit an int; the value is then left as it was.
static int readfield(int* value)
{
    int c;
    do {
        c = std::getc(probfile);
        if (c == '\n')
            fileline++;
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
    if (c == EOF)
        return -1;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(probfile);
    }
    if (c < '0' || c > '9') {
        if (c != EOF)
            std::ungetc(c, probfile);
        return 0;
    }
    long long magnitude = 0;
    while (c >= '0' && c <= '9') {
        if (magnitude <= 2147483648LL)
            magnitude = magnitude * 10 + (c - '0');
        c = std::getc(probfile);
    }
    if (c != EOF)
        std::ungetc(c, probfile);
    long long signedvalue = negative ? -magnitude : magnitude;
    if (signedvalue > 2147483647LL || signedvalue < -2147483648LL)
        return -2;
    *value = (int)signedvalue;
    return 1;
}

static int skipfields(int count)
{
    int ignored = 0;
    for (int k = 0; k < count; k++)
        if (readfield(&ignored) != 1)
            return 0;
    return 1;
}

// Reads one field of the validating pass; on failure says what and where.
static int needfield(int* value, const char* what, int activity)
{
    int got = readfield(value);
    if (got == 1)
        return 1;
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

// Reads the whole file once, before anything is drawn or stored, and checks
// every field the two passes rely on. Activity numbers in reasons are the
// file's own, from 1.
static int checkfile()
{
    static int named[maxactlimit + 1];
    static dummylinks links;
    for (int j = 0; j < nract; j++) {
        named[j] = 0;
        links.namesstart[j] = links.maxfromstart[j] = links.endnames[j] = links.maxtoend[j] = 0;
    }
    for (int i = 0; i < nract; i++) {
        int value = 0, count = 0;
        if (!needfield(&value, "duration", i + 1) || !withinbound(value, "duration", i + 1))
            return 0;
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
        }
    }
    return !refusedpair(links);
}

// Lag conversion: a minimal relation bounds j from below in lag[i][j], a
// maximal one is the negated formula in the reverse cell lag[j][i].
static void addrelation(int i, int j, int type, int kind, int v)
{
    int cand;
    switch (kind) {
    case 1: cand = v; break;
    case 2: cand = v - dur[j]; break;
    case 3: cand = v + dur[i]; break;
    case 4: cand = v - dur[j] + dur[i]; break;
    default: return;
    }
    if (type == 1) {
        if (cand > lag[i][j])
            lag[i][j] = cand;
    } else if (type == 2) {
        if (-cand > lag[j][i])
            lag[j][i] = -cand;
    }
}

// Back to the start of the checked file for the next pass. The same open
// file serves all passes, so what they read is what the check saw; 0 when the
// rewind or a read fails or the header is no longer the one checked.
static int rereadheader()
{
    int n = 0, k = 0;
    if (std::fseek(probfile, 0, SEEK_SET) != 0)
        return 0;
    return readfield(&n) == 1 && readfield(&k) == 1 && n == nract && k == nrres && skipfields(nrres);
}

// A field of a later pass, within the bounds that the check enforced.
static int readagain(int* value, int low, int high)
{
    return readfield(value) == 1 && *value >= low && *value <= high;
}

// A later pass that does not read what the check saw stops the instance:
// counts or numbers from a failed read must not index the store.
static int rereadfailed()
{
    std::snprintf(failwhy, sizeof failwhy, "%s changed, or could not be read again, after it was checked", probname);
    printfailure(2);
    return 0;
}

void plaincashflow(int i)
{
    cf[i] = drawrandom() % 500 + 1;
    int r = drawrandom() % 100;
    if (r < pctneg)
        cf[i] = -cf[i];
    if (i == 0 || i == nract - 1)
        cf[i] = 0;
    std::fprintf(infofile, "(%d/%d) ", i, cf[i]);
}

int plainreadproblem()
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
    if (!checkfile()) {
        printfailure(2);
        return 0;
    }
    filltables();

    // First pass: durations; the conversion of a relation needs the duration
    // of a successor whose record may come later.
    if (!rereadheader())
        return rereadfailed();
    for (int i = 0; i < nract; i++) {
        int nrentries = 0;
        if (!readagain(&dur[i], -maxvalue, maxvalue) || !skipfields(nrres) || !readagain(&nrentries, 0, maxact) ||
            !skipfields(4 * nrentries))
            return rereadfailed();
    }

    for (int i = nract - 1; i >= 0; i--)
        nrpred[i] = 0;
    if (!rereadheader())
        return rereadfailed();

    if (nract > denselists::size + 1 || maxact > denselists::size) {
        std::snprintf(failwhy, sizeof failwhy, "the plain reader holds at most %d activities", denselists::size);
        printfailure(2);
        return 0;
    }
    for (int i = 0; i < nract; i++)
        for (int j = 0; j < nract; j++)
            lag[i][j] = i == j ? 0 : -999999;

    // Second pass: lists and lags.
    for (int i = 0; i < nract; i++) {
        int ignored = 0;
        if (readfield(&ignored) != 1 || !skipfields(nrres) || !readagain(&nrsuc[i], 0, maxact))
            return rereadfailed();
        for (int k = 0; k < nrsuc[i]; k++) {
            int f = 0, type = 0, kind = 0, v = 0;
            if (!readagain(&f, 1, nract) || nrpred[f - 1] >= maxact || !readagain(&type, INT_MIN, INT_MAX) ||
                !readagain(&kind, INT_MIN, INT_MAX) || !readagain(&v, -maxvalue, maxvalue))
                return rereadfailed();
            int j = f - 1;
            suc[i][k] = j;
            pred[j][nrpred[j]] = i;
            nrpred[j]++;
            addrelation(i, j, type, kind, v);
        }
    }
    std::fclose(probfile);
    probfile = nullptr;

    // A listed pair whose cell no relation set is no arc, unless the raise
    // of the dummies' lags will give it one.
    for (int i = nract - 1; i >= 0; i--)
        nrpred[i] = 0;
    for (int i = 0; i < nract; i++) {
        int kept = 0;
        for (int k = 0; k < nrsuc[i]; k++) {
            int j = suc[i][k];
            if (lag[i][j] == -999999 && i != 0 && j != nract - 1)
                continue;
            suc[i][kept++] = j;
            pred[j][nrpred[j]++] = i;
        }
        nrsuc[i] = kept;
    }
    filllistarcs();

    // Drawn once the file is read through, so that a file given up on the way
    // leaves no cash flows in info.out.
    for (int i = 0; i < nract; i++)
        plaincashflow(i);

    if (!earlystart()) {
        printfailure(3);
        return 0;
    }
    // A path's length and the deadline fit a tick whatever the lags.
    deadline = st[nract - 1] + dlextra;
    setdummylags();
    if (!linkedtodummies()) {
        printfailure(2);
        return 0;
    }
    return 1;
}
