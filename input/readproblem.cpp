// The instance reader: a pass that checks every field of D<k>.gpr, then one
// for cash flows and durations and one for the lists and the lag matrix.
#include "input/input.h"
#include "run/run.h"
#include "store/store.h"
#include "temporal/temporal.h"

#include <cstdio>
#include <cstring>

static int fileline;  // line of the field being read, for failure reasons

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
        std::snprintf(failwhy, sizeof failwhy, "line %d: the %s%s does not fit an int", fileline, what, where);
    else
        std::snprintf(failwhy, sizeof failwhy, "line %d: the %s%s is not an integer", fileline, what, where);
    return 0;
}

static int withinbound(int value, const char* what, int activity)
{
    if (value >= -maxvalue && value <= maxvalue)
        return 1;
    std::snprintf(failwhy, sizeof failwhy, "line %d: %s %d of activity %d is beyond +-%d", fileline, what, value,
                  activity, maxvalue);
    return 0;
}

// Reads the whole file once, before anything is drawn or stored, and checks
// every field the two passes rely on. Activity numbers in reasons are the
// file's own, from 1.
static int checkfile()
{
    static int named[maxact + 1];
    for (int j = 0; j < nract; j++)
        named[j] = 0;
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
            std::snprintf(failwhy, sizeof failwhy, "line %d: activity %d has %d successor entries (0 to %d allowed)",
                          fileline, i + 1, count, maxact);
            return 0;
        }
        for (int k = 0; k < count; k++) {
            int f = 0;
            if (!needfield(&f, "successor number", i + 1))
                return 0;
            if (f < 1 || f > nract) {
                std::snprintf(failwhy, sizeof failwhy, "line %d: successor %d of activity %d is outside 1..%d",
                              fileline, f, i + 1, nract);
                return 0;
            }
            if (++named[f - 1] > maxact) {
                std::snprintf(failwhy, sizeof failwhy, "activity %d is named by more than %d successor entries", f,
                              maxact);
                return 0;
            }
            if (!needfield(&value, "relation type", i + 1) || !needfield(&value, "relation kind", i + 1) ||
                !needfield(&value, "lag value", i + 1) || !withinbound(value, "lag value", i + 1))
                return 0;
        }
    }
    return 1;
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
// file serves all passes, so what they read is what the check saw.
static void rereadheader()
{
    std::rewind(probfile);
    readfield(&nract);
    readfield(&nrres);
    skipfields(nrres);
}

int readproblem()
{
    seedrandom(0);

    std::strcpy(probname, prefix);
    std::snprintf(numbuf, sizeof numbuf, "%d", probnr);
    std::strcat(probname, numbuf);
    std::printf("\n %8s", probname);
    std::strcat(probname, ".gpr");

    probfile = std::fopen(probname, "r");
    if (!probfile) {
        printfailure(0);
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

    // First pass: cash flows and durations; the conversion of a relation
    // needs the duration of a successor whose record may come later.
    rereadheader();
    for (int i = 0; i < nract; i++) {
        cashflow(i);
        readfield(&dur[i]);
        skipfields(nrres);
        int nrentries = 0;
        readfield(&nrentries);
        skipfields(4 * nrentries);
    }

    for (int i = nract - 1; i >= 0; i--)
        nrpred[i] = 0;
    rereadheader();

    for (int i = 0; i <= maxact; i++)
        for (int j = 0; j <= maxact; j++)
            lag[i][j] = i == j ? 0 : -999999;

    // Second pass: lists and lags.
    for (int i = 0; i < nract; i++) {
        int ignored = 0;
        readfield(&ignored);
        skipfields(nrres);
        readfield(&nrsuc[i]);
        for (int k = 0; k < nrsuc[i]; k++) {
            int f = 0, type = 0, kind = 0, v = 0;
            readfield(&f);
            int j = f - 1;
            suc[i][k] = j;
            pred[j][nrpred[j]] = i;
            nrpred[j]++;
            readfield(&type);
            readfield(&kind);
            readfield(&v);
            addrelation(i, j, type, kind, v);
        }
    }
    std::fclose(probfile);
    probfile = nullptr;

    if (!earlystart()) {
        printfailure(3);
        return 0;
    }
    long long due = (long long)st[nract - 1] + dlextra;
    // Start times stay within maxact*3*maxvalue of 0 and of the deadline.
    if (due > 1000000000LL || due < -1000000000LL) {
        std::snprintf(failwhy, sizeof failwhy, "deadline %lld is out of range", due);
        printfailure(3);
        return 0;
    }
    deadline = (int)due;
    setdummylags();
    return 1;
}
