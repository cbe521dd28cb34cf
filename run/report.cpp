// Result lines and the closing time statistics.
#include "run/run.h"
#include "store/store.h"

#include <cmath>
#include <cstdio>

int holdresult;
int resultheld;

void printresult(int code)
{
    (void)code;  // 1: solved to optimality, the only outcome that reaches here
    if (holdresult) {
        resultheld = 1;
        return;
    }
    sumtime = sumtime + elapsed;
    sumsq = sumsq + (double)elapsed * (double)elapsed;
    nrsolved = nrsolved + 1;
    std::printf("   optimal  %8.2lf %10.3f", npv, (double)elapsed);
    std::fprintf(outfile, "\n%5d %5d %8.2lf %11.4f", probnr, iter, npv, (double)elapsed);
}

int printsummary()
{
    int n = nrsolved;
    // With nothing to average, or no spread to measure, the figures are 0.
    avgtime = n > 0 ? (float)((double)sumtime / n) : 0.0f;
    // sumtime is single and sumsq double precision: equal times can leave the
    // numerator a hair below zero.
    double spread = n * sumsq - (double)sumtime * (double)sumtime;
    if (spread < 0)
        spread = 0;
    // 64-bit product: n*(n-1) overflows an int from 46342 instances on.
    stdev = n > 1 ? std::sqrt(spread / (double)((long long)n * (n - 1))) : 0.0;

    const char* line = "\n\n Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)";
    std::printf(line, (double)avgtime, stdev);
    outfile = std::fopen(outname, "a");
    if (!outfile)
        return 0;
    std::fprintf(outfile, line, (double)avgtime, stdev);
    int written = !std::ferror(outfile);
    written = std::fclose(outfile) == 0 && written;
    outfile = nullptr;
    return written;
}
