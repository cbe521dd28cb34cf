// The command line shared by the in-process batch benchmarks, after Google Benchmark has
// taken its own options:  FIRST LAST PCTNEG[,PCTNEG...] DLEXTRA RATE DIR...
// One benchmark is registered per directory and percentage, named <what>/<dir name>/p<pctneg>.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

struct batchargs {
    int first = 0, last = 0, dlextra = 0;
    double rate = 0.0;
    std::vector<int> pctnegs;
    std::vector<std::string> dirs;  // absolute paths
};

inline batchargs parsebatchargs(int argc, char** argv)
{
    batchargs b;
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s [benchmark options] FIRST LAST PCTNEG[,PCTNEG...] DLEXTRA RATE DIR...\n", argv[0]);
        std::exit(2);
    }
    b.first = std::atoi(argv[1]);
    b.last = std::atoi(argv[2]);
    std::istringstream list(argv[3]);
    for (std::string item; std::getline(list, item, ',');)
        b.pctnegs.push_back(std::atoi(item.c_str()));
    b.dlextra = std::atoi(argv[4]);
    b.rate = std::atof(argv[5]);
    for (int i = 6; i < argc; ++i)
        b.dirs.push_back(std::filesystem::absolute(argv[i]).string());
    return b;
}

inline std::string benchname(const char* what, const std::string& dir, int pctneg)
{
    return std::string(what) + "/" + std::filesystem::path(dir).filename().string() + "/p" + std::to_string(pctneg);
}
