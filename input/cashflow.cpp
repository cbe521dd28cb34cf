// Cash flows from the system's own generator, reseeded for every instance, so
// that activity i always gets draws 2i+1 and 2i+2.
#include "input/input.h"
#include "store/store.h"

#include <cstdint>
#include <cstdio>

static std::uint32_t randstate;

void seedrandom(unsigned int seed)
{
    randstate = seed;
}

int drawrandom()
{
    randstate = randstate * 214013u + 2531011u;
    return (int)((randstate >> 16) & 0x7FFF);
}

void cashflow(int i)
{
    cf[i] = drawrandom() % 500 + 1;
    int r = drawrandom() % 100;
    if (r < pctneg)
        cf[i] = -cf[i];
    // The dummies use up their two draws like every other activity.
    if (i == 0 || i == nract - 1)
        cf[i] = 0;
    std::fprintf(infofile, "(%d/%d) ", i, cf[i]);
}
