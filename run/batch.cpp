// The dialogue, the output files' set-up, the failure reports and the credits.
#include "run/run.h"
#include "store/store.h"

#include <cstdio>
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

static void readint(int* value)
{
    if (std::scanf("%d", value) != 1)
        return;
}

static void readdouble(double* value)
{
    if (std::scanf("%lf", value) != 1)
        return;
}

static void prompt(const char* text)
{
    std::printf("%s", text);
    std::fflush(stdout);
}

void askparams()
{
    std::printf("\n An Optimal Recursive Search Procedure for the Deterministic Unconstrained Max-npv PSP\n");
    std::printf(" ");
    for (int k = 0; k < 87; k++)
        std::printf("=");
    std::printf("\n\n");
    std::strcpy(prefix, "D");

    // A reply that is not a number stays unread, so it and every reply after
    // it leave their parameters at 0.
    prompt("\n Number of first problem : ");
    readint(&firstprob);
    prompt("\n Number of last problem : ");
    readint(&lastprob);
    prompt("\n Percentage negative cash flows (e.g. 50) : ");
    readint(&pctneg);
    prompt("\n Deadline (expressed as number of time units above critical path ) : ");
    readint(&dlextra);
    prompt("\n Interest rate (e.g. 0.01) : ");
    readdouble(&rate);

    std::printf("\n\n filename  solution     npv     CPU time (sec)     error\n");
}

void initoutput()
{
    std::strcpy(outname, "output");
    std::strcat(outname, ".txt");
    std::FILE* created = std::fopen(outname, "w");
    if (created)
        std::fclose(created);
    sumtime = 0;
    sumsq = 0;
    nrsolved = 0;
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
