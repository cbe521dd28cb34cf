// solvebatch: the search of a batch in process, instance by instance. For every instance
// readproblem() runs untimed, then solve(), the part of a run that the results table
// reports, is timed, and so are its passes alone (through the search hooks).
// Output, one line per instance and round:
//   solve DIR PCTNEG K ROUND SOLVE_US PASSES_US PASSES
// It uses only what the solver's headers have long offered, so that bench/speed can build
// it against an older tree too; --max-activities needs setmaxact, which such a tree lacks.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include "batchargs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// A tree before setmaxact reads at most 1000 activities; there this one stands in for it
// (the store's own, taking an int, wins wherever it exists).
namespace fixedstore {
inline void setmaxact(long activities)
{
    if (activities > 1000) {
        std::fprintf(stderr, "solvebatch: this build reads at most 1000 activities\n");
        std::exit(2);
    }
}
}  // namespace fixedstore
using namespace fixedstore;

static double passmicros;

static double timedfwd(int root)
{
    double t0 = cpumicros();
    double r = fwdsearch(root);
    passmicros += cpumicros() - t0;
    return r;
}

static double timedbwd(int root)
{
    double t0 = cpumicros();
    double r = bwdsearch(root);
    passmicros += cpumicros() - t0;
    return r;
}

int main(int argc, char** argv)
{
    batchargs b = parsebatchargs(argc, argv);
    setmaxact(b.most);
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    std::FILE* out = fdopen(dup(1), "w");
    if (!infofile || !outfile || !out || !std::freopen("/dev/null", "w", stdout))
        return 1;
    std::freopen("/dev/null", "w", stderr);  // the degenerate mode's lines
    for (int round = 1; round <= b.rounds; round++)
        for (const std::string& dir : b.dirs)
            for (int percentage : b.pctnegs) {
                // The solver names its files relative to the current directory.
                if (chdir(dir.c_str()) != 0)
                    return 1;
                std::strcpy(prefix, "D");
                pctneg = percentage;
                dlextra = b.dlextra;
                rate = b.rate;
                for (int k = b.first; k <= b.last; ++k) {
                    probnr = k;
                    if (!readproblem()) {
                        std::fprintf(out, "solve %s %d %d %d unread\n", dir.c_str(), percentage, k, round);
                        continue;
                    }
                    passmicros = 0;
                    setsearchhooks({timedfwd, timedbwd, nullptr});
                    double t0 = cpumicros();
                    tstart = readclock();
                    solve();
                    double spent = cpumicros() - t0;
                    setsearchhooks({});
                    std::fprintf(out, "solve %s %d %d %d %.2f %.2f %d\n", dir.c_str(), percentage, k, round, spent,
                                 passmicros, iter);
                }
            }
    std::fclose(out);
    return 0;
}
