// The command line: flags that ask for more than the dialogue's run, and the
// two questions answered without a run. It is read before the banner, so a
// flag refused here has asked nothing and touched no file.
#include "run/run.h"
#include "store/store.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef MAXNPV_VERSION
#define MAXNPV_VERSION "unknown"
#endif

static const char usage[] =
    "Usage: maxnpv [--schedules] [--repeat K] [--time-limit S] [--max-activities N]\n"
    "       maxnpv --help | --version\n"
    "\n"
    "Solves the instances D<first>.gpr .. D<last>.gpr of the current directory to a maximal net\n"
    "present value. It asks on standard input for five answers: the first and the last instance\n"
    "number, the percentage of negative cash flows (50 or less searches forward, else backward),\n"
    "the deadline in time units above the critical path, and the interest rate. It writes\n"
    "output.txt (a record per instance and the time statistics) and info.out (the cash flows),\n"
    "and waits for a key at the end.\n"
    "\n"
    "  --schedules     also write schedules.csv (the start and the tree arc of every activity)\n"
    "                  and instances.csv (a row per solved instance)\n"
    "  --repeat K      search every instance K times (1 to 10000) from the instance as read,\n"
    "                  check that each search gives the same passes, starts and value, and\n"
    "                  write every time to times.csv and instances.csv; output.txt shows the\n"
    "                  median\n"
    "  --time-limit S  stop the search of an instance once it has used S seconds of CPU time;\n"
    "                  its record reads 'time limit S s', the error stream says when it\n"
    "                  stopped, and the batch goes on\n"
    "  --max-activities N\n"
    "                  accept instances of up to N activities, both dummies included (1 to\n"
    "                  32768; 1000 without it); a larger one reads 'maxact too low'\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "The files are written to the current directory and emptied at the start of every run.\n";

// Writes the answer to a question asked on the command line; 0 or, when it
// cannot be written (a full disk), 1.
static int answer(const char* text)
{
    int written = std::fputs(text, stdout) >= 0;
    written = std::fflush(stdout) == 0 && written;
    if (written)
        return 0;
    std::fprintf(stderr, "maxnpv: the answer cannot be written to standard output\n");
    return 1;
}

// The message of a refused command line, with the text at fault if any.
static int refuse(const char* what, const char* text = nullptr)
{
    if (text)
        std::fprintf(stderr, "maxnpv: %s '%s'; see maxnpv --help\n", what, text);
    else
        std::fprintf(stderr, "maxnpv: %s; see maxnpv --help\n", what);
    return 2;
}

// K of --repeat (up to maxrepeats) or N of --max-activities (up to maxactlimit): digits
// only, 1 to largest.
static int readcount(const char* text, int largest, int* count)
{
    int digits = 0;
    long value = 0;
    for (const char* c = text; *c; c++, digits++) {
        if (*c < '0' || *c > '9' || digits >= 6)
            return 0;
        value = value * 10 + (*c - '0');
    }
    if (digits == 0 || value < 1 || value > largest)
        return 0;
    *count = (int)value;
    return 1;
}

// S of --time-limit: a decimal number of seconds from a nanosecond, the
// clock's resolution, to 10^9, whose nanoseconds fit a long long with room.
static int readseconds(const char* text, double* seconds)
{
    if (*text == 0 || std::strchr(" \t\n\v\f\r", *text))
        return 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (*end != 0 || !std::isfinite(value) || value < 1e-9 || value > 1e9)
        return 0;
    *seconds = value;
    return 1;
}

// The value of a flag that takes one, as "--flag VALUE" or "--flag=VALUE";
// null when arg is not that flag. k moves past a separate value.
static const char* valueof(const char* flag, int argc, char** argv, int* k, bool* missing)
{
    const char* arg = argv[*k];
    size_t length = std::strlen(flag);
    if (std::strncmp(arg, flag, length) != 0)
        return nullptr;
    if (arg[length] == '=')
        return arg + length + 1;
    if (arg[length] != 0)
        return nullptr;
    if (*k + 1 >= argc) {
        *missing = true;
        return arg;
    }
    return argv[++*k];
}

int readoptions(int argc, char** argv)
{
    bool repeatgiven = false, activitiesgiven = false;
    for (int k = 1; k < argc; k++) {
        const char* arg = argv[k];
        if (std::strcmp(arg, "--help") == 0)
            return answer(usage);
        if (std::strcmp(arg, "--version") == 0)
            return answer("maxnpv " MAXNPV_VERSION "\n");
        if (std::strcmp(arg, "--schedules") == 0) {
            if (wantschedules)
                return refuse("--schedules is given twice");
            wantschedules = 1;
            continue;
        }
        bool missing = false;
        if (const char* value = valueof("--repeat", argc, argv, &k, &missing)) {
            if (missing)
                return refuse("--repeat needs the number of searches per instance");
            if (repeatgiven)
                return refuse("--repeat is given twice");
            if (!readcount(value, maxrepeats, &repeats))
                return refuse("--repeat takes a whole number of searches from 1 to 10000, not", value);
            repeatgiven = true;
            continue;
        }
        if (const char* value = valueof("--max-activities", argc, argv, &k, &missing)) {
            if (missing)
                return refuse("--max-activities needs a number of activities");
            if (activitiesgiven)
                return refuse("--max-activities is given twice");
            int activities = 0;
            if (!readcount(value, maxactlimit, &activities))
                return refuse("--max-activities takes a whole number of activities from 1 to 32768, not", value);
            setmaxact(activities);
            activitiesgiven = true;
            continue;
        }
        if (const char* value = valueof("--time-limit", argc, argv, &k, &missing)) {
            if (missing)
                return refuse("--time-limit needs a number of seconds");
            if (timelimit > 0)
                return refuse("--time-limit is given twice");
            if (!readseconds(value, &timelimit))
                return refuse("--time-limit takes a number of seconds from 1e-09 to 1e+09, not", value);
            timelimitns = std::llround(timelimit * 1e9);
            continue;
        }
        if (arg[0] == '-')
            return refuse("unknown option", arg);
        return refuse("unexpected argument", arg);
    }
    return -1;
}
