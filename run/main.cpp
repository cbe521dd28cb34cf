// maxnpv: the batch run over instances D<first>.gpr .. D<last>.gpr.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include <cstdio>

// Results that cannot be written must not be lost silently.
static int fail(const char* what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "\nmaxnpv: %s\n", what);
    return 1;
}

int main(int argc, char** argv)
{
    int answered = readoptions(argc, argv);
    if (answered >= 0)
        return answered;
    if (!askparams())
        return fail("the input ended before all five answers were given; nothing was run");
    if (!initoutput())
        return fail("cannot create output.txt in the current directory");
    infofile = std::fopen("info.out", "w");
    if (!infofile)
        return fail("cannot create info.out in the current directory");
    if (!openrecords())
        return fail(recordwhy);
    writeinfoheader();

    // A 64-bit counter, so that a batch ending at the largest int stops.
    for (long long number = firstprob; number <= lastprob; number++) {
        probnr = (int)number;
        std::fprintf(infofile, "\n%4d : ", probnr);
        outfile = std::fopen(outname, "a");
        if (!outfile)
            return fail("cannot append to output.txt in the current directory");
        if (readproblem())
            searchinstance();
        int written = !std::ferror(outfile);
        written = std::fclose(outfile) == 0 && written;
        outfile = nullptr;
        if (!written)
            return fail("writing to output.txt failed");
        if (std::fflush(infofile) != 0 || std::ferror(infofile))
            return fail("writing to info.out failed");
        // After output.txt's record: every instance in the other files has one.
        if (!writerecords())
            return fail(recordwhy);
    }

    if (!printsummary())
        return fail("writing the statistics to output.txt failed");
    int logged = !std::ferror(infofile);
    logged = std::fclose(infofile) == 0 && logged;
    infofile = nullptr;
    if (!logged)
        return fail("writing to info.out failed");
    if (!closerecords())
        return fail(recordwhy);
    printcredits();
    waitkey();
    return 0;
}
