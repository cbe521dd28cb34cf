// --max-activities N of the benchmark programs, as the solver takes it: the most activities
// an instance may hold, both dummies included, 1..32768, 1000 without it. The flag and its
// value are taken out of argv, so that the programs read the rest as before.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline int takemaxactivities(int& argc, char** argv)
{
    int most = 1000;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--max-activities") != 0)
            continue;
        char* stop = nullptr;
        long v = a + 1 < argc ? std::strtol(argv[a + 1], &stop, 10) : 0;
        if (a + 1 >= argc || *argv[a + 1] == '\0' || *stop != '\0' || v < 1 || v > 32768) {
            std::fprintf(stderr, "%s: --max-activities takes a whole number from 1 to 32768\n", argv[0]);
            std::exit(2);
        }
        most = int(v);
        for (int b = a; b + 2 <= argc; ++b)
            argv[b] = argv[b + 2];
        argc -= 2;
        --a;
    }
    return most;
}
