// The search driver: direction, passes with the restart protocol, and the
// net present value of the final schedule.
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include <cmath>

void initsearch()
{
    iter = 0;
    npv = 0.0;
    nrbin = (int)(nract / 32.0f + 0.9999);
    runassert(nrbin<=maxbin);
    for (int i = nract - 1; i >= 0; i--) {
        st[i] = -999;
        for (int w = 0; w < nrbin; w++) {
            subset[i][w] = 0;
            tree[i][w] = 0;
        }
    }
}

void solve()
{
    bool forward = pctneg <= 50;
    initsearch();
    if (forward)
        earlytree();
    else
        latetree();

    double restart = forward ? fwdrestart : bwdrestart;
    for (;;) {
        depth = 0;
        for (int w = nrbin - 1; w >= 0; w--)
            visited[w] = 0;
        iter = iter + 1;
        double r = forward ? fwdsearch(0) : bwdsearch(nract - 1);
        npv = r;
        if (r != restart)
            break;
    }

    // Each cash flow at its activity's completion, discounted to time 0,
    // summed from the highest activity number down.
    npv = 0.0;
    for (int i = nract - 1; i >= 1; i--)
        npv = cf[i] * std::exp(-rate * (double)(st[i] + dur[i])) + npv;
    elapsed = (float)((readclock() - tstart) / 1000.0);
    printresult(1);
}

void adddeadlinearc()
{
    int last = nract - 1;
    nrsuc[last] = 0;
    suc[last][nrsuc[last]++] = 0;
    lag[last][0] = -deadline;
    nrpred[0] = 0;
    pred[0][nrpred[0]++] = last;
}
