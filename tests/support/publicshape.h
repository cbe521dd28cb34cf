// The shape of the public RCPSP/max networks in the generator's terms, as bench/speed
// stands them in: comps strong components per network, durations 1..10, lags -2..2, and
// only the relations that give minimal start-to-start and maximal lags.
#pragma once

#include "gen/gen.h"

inline void publicshape(gen::params& p, gen::range comps)
{
    p.comps = comps;
    p.dur = {1, 10};
    p.lag = {-2, 2};
    p.kinds[0] = p.kinds[1] = p.kinds[3] = 0;
}
