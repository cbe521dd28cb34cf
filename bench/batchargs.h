// The command line shared by the in-process batch timers:
//   [--max-activities N] ROUNDS FIRST LAST PCTNEG[,PCTNEG...] DLEXTRA RATE DIR...
// Each instance of each directory and percentage is timed ROUNDS times, the rounds
// alternating over the whole batch; one line per instance and round goes to standard
// output, the solver's own rows to /dev/null.
#pragma once

#include "maxactivities.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

struct batchargs {
    int rounds = 1, first = 0, last = 0, dlextra = 0;
    int most = 1000;  // --max-activities
    double rate = 0.0;
    std::vector<int> pctnegs;
    std::vector<std::string> dirs;  // absolute paths
};

inline batchargs parsebatchargs(int argc, char** argv)
{
    batchargs b;
    b.most = takemaxactivities(argc, argv);
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s [--max-activities N] ROUNDS FIRST LAST PCTNEG[,PCTNEG...] DLEXTRA RATE DIR...\n",
                     argv[0]);
        std::exit(2);
    }
    b.rounds = std::atoi(argv[1]);
    b.first = std::atoi(argv[2]);
    b.last = std::atoi(argv[3]);
    std::istringstream list(argv[4]);
    for (std::string item; std::getline(list, item, ',');)
        b.pctnegs.push_back(std::atoi(item.c_str()));
    b.dlextra = std::atoi(argv[5]);
    b.rate = std::atof(argv[6]);
    for (int i = 7; i < argc; ++i)
        b.dirs.push_back(std::filesystem::absolute(argv[i]).string());
    return b;
}

// Time in microseconds. The monotonic clock is read without a system call (a thread's CPU
// clock is not, and would weigh on the passes timed one by one); on a core of its own,
// under taskset, it runs with the CPU time.
inline double cpumicros()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}
