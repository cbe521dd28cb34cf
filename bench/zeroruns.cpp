// The longest run of cuts that move no start, per instance of a set: the
// measurement behind the bound K at which the degenerate mode begins.
//
//   zeroruns DIR FIRST LAST PCTNEG DLEXTRA RATE [K [P]]
//
// Solves DIR/D<FIRST>.gpr .. DIR/D<LAST>.gpr in process, as the solver would
// with these answers, and prints one line per instance read:
//   k  activities  passes  longest-run  times-the-mode-began  value  seconds
// (value and seconds are "-" for an instance that was not solved). K and P in
// place of the default bounds, when given, show what other bounds would change.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 7 || argc > 9) {
        std::fprintf(stderr, "usage: zeroruns DIR FIRST LAST PCTNEG DLEXTRA RATE [K [P]]\n");
        return 2;
    }
    // Results go to the real standard output; the solver's rows go nowhere.
    std::FILE* results = fdopen(dup(STDOUT_FILENO), "w");
    if (!results || !std::freopen("/dev/null", "w", stdout))
        return 1;
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "zeroruns: cannot change into %s\n", argv[1]);
        return 2;
    }
    std::snprintf(prefix, sizeof prefix, "D");
    firstprob = std::atoi(argv[2]);
    lastprob = std::atoi(argv[3]);
    pctneg = std::atoi(argv[4]);
    dlextra = std::atoi(argv[5]);
    rate = std::atof(argv[6]);
    if (argc >= 8)
        setsearchbounds(std::atoi(argv[7]), argc == 9 ? std::atoi(argv[8]) : 0);
    filltables();
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");

    for (probnr = firstprob; probnr <= lastprob; probnr++) {
        if (!readproblem())
            continue;
        tstart = readclock();
        nrsolved = 0;
        solve();
        if (nrsolved == 1)
            std::fprintf(results, "%d %d %d %d %d %.6f %.4f\n", probnr, nract, iter, longestrun, degentered, npv,
                         elapsed);
        else
            std::fprintf(results, "%d %d %d %d %d - -\n", probnr, nract, iter, longestrun, degentered);
        std::fflush(results);
    }
    return 0;
}
