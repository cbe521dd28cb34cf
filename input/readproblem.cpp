// The instance reader: two passes over D<k>.gpr, the first for cash flows and
// durations, the second for the lists and the lag matrix.
#include "input/input.h"
#include "run/run.h"
#include "store/store.h"
#include "temporal/temporal.h"

#include <cstdio>
#include <cstring>

// One whitespace-separated decimal integer with an optional sign. On failure
// the value is left as it was and the offending character stays unread.
static int readfield(int* value)
{
    int c;
    do
        c = std::getc(probfile);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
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
    bool fits = true;
    while (c >= '0' && c <= '9') {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 2147483648LL) {
            fits = false;
            magnitude = 2147483648LL;
        }
        c = std::getc(probfile);
    }
    if (c != EOF)
        std::ungetc(c, probfile);
    long long signedvalue = negative ? -magnitude : magnitude;
    if (!fits || signedvalue > 2147483647LL)
        return 0;
    *value = (int)signedvalue;
    return 1;
}

static int skipfields(int count)
{
    int ignored = 0;
    for (int k = 0; k < count; k++)
        if (!readfield(&ignored))
            return 0;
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
    readfield(&nract);
    readfield(&nrres);
    skipfields(nrres);
    if (nract > maxact) {
        printfailure(1);
        return 0;
    }
    filltables();

    // First pass: cash flows and durations; the conversion of a relation
    // needs the duration of a successor whose record may come later.
    for (int i = 0; i < nract; i++) {
        cashflow(i);
        readfield(&dur[i]);
        skipfields(nrres);
        int nrentries = 0;
        readfield(&nrentries);
        skipfields(4 * nrentries);
    }
    std::fclose(probfile);

    for (int i = nract - 1; i >= 0; i--)
        nrpred[i] = 0;
    probfile = std::fopen(probname, "r");
    readfield(&nract);
    readfield(&nrres);
    skipfields(nrres);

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

    earlystart();
    deadline = st[nract - 1] + dlextra;
    setdummylags();
    return 1;
}
