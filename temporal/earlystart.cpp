// Earliest starts as longest paths from the dummy start, and the dummy lags.
#include "temporal/temporal.h"
#include "store/store.h"

void earlystart()
{
    for (int i = 0; i < nract; i++)
        st[i] = -999;
    st[0] = 0;
restart:
    for (int i = 0; i < nract; i++)
        for (int k = nrsuc[i] - 1; k >= 0; k--) {
            int j = suc[i][k];
            int cand = st[i] + lag[i][j];
            if (cand > st[j]) {
                st[j] = cand;
                goto restart;  // every raise starts the scan over from activity 0
            }
        }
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
