// maxnpv: the batch run over instances D<first>.gpr .. D<last>.gpr.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include <cstdio>

int main()
{
    askparams();
    initoutput();
    infofile = std::fopen("info.out", "w");
    if (!infofile) {
        std::fprintf(stderr, "\nmaxnpv: cannot create info.out in the current directory\n");
        return 1;
    }
    writeinfoheader();

    // A 64-bit counter, so that a batch ending at the largest int stops.
    for (long long number = firstprob; number <= lastprob; number++) {
        probnr = (int)number;
        std::fprintf(infofile, "\n%4d : ", probnr);
        outfile = std::fopen(outname, "a");
        if (!outfile) {
            std::fprintf(stderr, "\nmaxnpv: cannot append to %s in the current directory\n", outname);
            return 1;
        }
        if (readproblem()) {
            tstart = readclock();
            solve();
        }
        std::fclose(outfile);
        outfile = nullptr;
    }

    printsummary();
    std::fclose(infofile);
    infofile = nullptr;
    printcredits();
    waitkey();
    return 0;
}
