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

// Writes the decimal text of v at out, as "%d" would; returns its end.
static char* putdecimal(char* out, int v)
{
    unsigned magnitude = v < 0 ? 0u - (unsigned)v : (unsigned)v;
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    return out;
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
    // The text of fprintf's "(%d/%d) ", put together here: parsing the format
    // for every activity cost more than reading the activity's record.
    char entry[32];
    char* end = entry;
    *end++ = '(';
    end = putdecimal(end, i);
    *end++ = '/';
    end = putdecimal(end, cf[i]);
    *end++ = ')';
    *end++ = ' ';
    std::fwrite(entry, 1, (std::size_t)(end - entry), infofile);
}
