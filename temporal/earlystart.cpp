// Earliest starts as longest paths from the dummy start, and the dummy lags.
#include "temporal/temporal.h"
#include "store/store.h"

void earlystart()
{
    for (int i = 0; i < nract; i++)
        st[i] = -999;
    st[0] = 0;
    // The least starts at or above the initial values that meet every arc do
    // not depend on the scan order; whole passes reach them in at most N
    // passes instead of restarting the scan after every raise.
    int raised;
    do {
        raised = 0;
        for (int i = 0; i < nract; i++)
            for (int k = nrsuc[i] - 1; k >= 0; k--) {
                int j = suc[i][k];
                int cand = st[i] + lag[i][j];
                if (cand > st[j]) {
                    st[j] = cand;
                    raised = 1;
                }
            }
    } while (raised);
}

void setdummylags()
{
    for (int i = nract - 1; i >= 1; i--)
        if (lag[0][i] < 0)
            lag[0][i] = 0;
    for (int i = nract - 2; i >= 0; i--)
        if (lag[i][nract - 1] < dur[i])
            lag[i][nract - 1] = dur[i];
}
