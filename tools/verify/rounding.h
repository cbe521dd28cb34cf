// The outward rounding of the certificate checker (proof.cpp): each result lies on its
// named side of the exact real result, so that a bound built of them holds.
#pragma once

namespace verify {

// Above (below) x by one or two units in the last place; x itself when not finite.
long double up(long double x);
long double down(long double x);

// At least (at most) the exact a + b; the exact sum itself where it is a long double.
long double sumup(long double a, long double b);
long double sumdown(long double a, long double b);

}  // namespace verify
