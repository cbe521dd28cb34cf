// The dialogue, the output files' set-up, the failure reports and the credits.
#include "run/run.h"
#include "store/store.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef MAXNPV_AUTHOR
#define MAXNPV_AUTHOR "maxnpv developers"
#endif
#ifndef MAXNPV_EMAIL
#define MAXNPV_EMAIL "maxnpv@example.org"
#endif
#ifndef MAXNPV_WEBSITE
#define MAXNPV_WEBSITE "https://example.org/maxnpv"
#endif

static void prompt(const char* text)
{
    std::printf("%s", text);
    std::fflush(stdout);
}

// Characters of the longest reply taken as a number; a longer one is read to
// its end and asked again, so that no part of it is taken for the next reply.
constexpr int maxreply = 4095;

// The next whitespace-separated reply, read to its end, and its length; 0 at
// the end of the input. Up to maxreply characters are kept in text (with a
// terminator). What follows the reply stays unread.
static int readreply(char* text, long long* length)
{
    int c;
    do
        c = std::getchar();
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return 0;
    long long count = 0;
    while (c != EOF && !std::isspace(c)) {
        if (count < maxreply)
            text[count] = (char)c;
        count++;
        c = std::getchar();
    }
    text[count < maxreply ? count : maxreply] = 0;
    if (c != EOF)
        std::ungetc(c, stdin);
    *length = count;
    return 1;
}

// The reply as typed (a zero byte included) and why it is asked again.
static void complain(const char* reply, long long length, const char* why)
{
    std::printf("\n '");
    std::fwrite(reply, 1, (size_t)length, stdout);
    std::printf("' %s; please type it again.", why);
}

// The smallest positive rate taken is the smallest normal double, DBL_MIN:
// below it the conversion underflows.
static const char smallestrate[] =
    "is below the smallest positive interest rate taken, 2.2250738585072014e-308 (the smallest normal double)";

// Prompts until the reply is a whole number that fits an int (number is
// null) or 0 or a finite number from DBL_MIN up, the interest rate (whole is null);
// 0 at the end of the input. The conversion must take the whole reply.
static int ask(const char* text, int* whole, double* number)
{
    static char reply[maxreply + 1];
    for (;;) {
        prompt(text);
        long long length = 0;
        if (!readreply(reply, &length))
            return 0;
        if (length > maxreply) {
            std::printf("\n A reply of %lld characters is too long; please type it again.", length);
            continue;
        }
        char* end = nullptr;
        errno = 0;
        if (whole) {
            long long value = std::strtoll(reply, &end, 10);
            if (end != reply && end == reply + length && errno == 0 && value >= INT_MIN && value <= INT_MAX) {
                *whole = (int)value;
                return 1;
            }
            complain(reply, length, "is not a whole number of the int range");
        } else {
            double value = std::strtod(reply, &end);
            // A range error or a subnormal value: a rate below the smallest
            // one taken, not a reply that is no number.
            bool underflow = errno == ERANGE && std::fabs(value) <= DBL_MIN;
            if (end == reply || end != reply + length || (errno != 0 && !underflow) || !std::isfinite(value)) {
                complain(reply, length, "is not a number");
            } else if (value < 0 || (underflow && std::signbit(value))) {
                // With a negative rate waiting pays, which the search does not pursue.
                complain(reply, length, "is a negative interest rate, and the rate must be 0 or more");
            } else if (underflow || (value > 0 && value < DBL_MIN)) {
                complain(reply, length, smallestrate);
            } else {
                // -0 is the rate 0, and is logged as 0.000000.
                *number = value == 0 ? 0.0 : value;
                return 1;
            }
        }
    }
}

int askparams()
{
    std::printf("\n An Optimal Recursive Search Procedure for the Deterministic Unconstrained Max-npv PSP\n");
    std::printf(" ");
    for (int k = 0; k < 87; k++)
        std::printf("=");
    std::printf("\n\n");
    std::strcpy(prefix, "D");

    if (!ask("\n Number of first problem : ", &firstprob, nullptr) ||
        !ask("\n Number of last problem : ", &lastprob, nullptr) ||
        !ask("\n Percentage negative cash flows (e.g. 50) : ", &pctneg, nullptr) ||
        !ask("\n Deadline (expressed as number of time units above critical path ) : ", &dlextra, nullptr) ||
        !ask("\n Interest rate (e.g. 0.01) : ", nullptr, &rate))
        return 0;

    std::printf("\n\n filename  solution     npv     CPU time (sec)     error\n");
    return 1;
}

int initoutput()
{
    std::strcpy(outname, "output");
    std::strcat(outname, ".txt");
    sumtime = 0;
    sumsq = 0;
    nrsolved = 0;
    std::FILE* created = std::fopen(outname, "w");
    if (!created)
        return 0;
    return std::fclose(created) == 0;
}

void writeinfoheader()
{
    std::fprintf(infofile,
                 "\nPercentage negative cash flows : %d \nDeadline (number of time units above critical path) : %d\ninterest : %lf \n",
                 pctneg, dlextra, rate);
    std::fprintf(infofile, "\ninformation about the generated cash flows");
    std::fprintf(infofile, "\nproblem number :   (number of activity / cash flow)");
}

void printfailure(int code)
{
    if (code == 0) {
        std::printf("\t\t\t\t\t not found");
        std::fprintf(outfile, "\n%5d    problem not found", probnr);
    } else if (code == 1) {
        std::printf("\t\t\t\t\t maxact too low");
        std::fprintf(outfile, "\n%5d    too many activities", probnr);
        std::fclose(probfile);
        probfile = nullptr;
    } else if (code == 2) {
        std::printf("\t\t\t\t\t invalid instance: %s", failwhy);
        std::fprintf(outfile, "\n%5d    invalid instance: %s", probnr, failwhy);
    } else if (code == 3) {
        std::printf("\t\t\t\t\t no feasible schedule: %s", failwhy);
        std::fprintf(outfile, "\n%5d    no feasible schedule: %s", probnr, failwhy);
    } else if (code == 4) {
        std::printf("\t\t\t\t\t time limit %g s", timelimit);
        std::fprintf(outfile, "\n%5d    time limit %g s", probnr, timelimit);
    }
    // The reader may still hold the file when it gives up on it.
    if (probfile && code >= 2) {
        std::fclose(probfile);
        probfile = nullptr;
    }
}

void printcredits()
{
    std::printf("\n\n %s", MAXNPV_AUTHOR);
    std::printf("\n e-mail: %s", MAXNPV_EMAIL);
    std::printf("\n website: %s", MAXNPV_WEBSITE);
    std::printf("\n\n PRESS ANY KEY");
    std::fflush(stdout);
}
