// Time of solve() (the part of a run that the results table reports) on
// generated instances of several sizes, both search directions.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

static std::string setdir;

// One instance per size, D<size>.gpr, from the generator with a fixed seed.
static void makeinstances()
{
    setdir = (std::filesystem::temp_directory_path() / "maxnpv-bench-XXXXXX").string();
    if (!mkdtemp(setdir.data()))
        std::abort();
    for (int size : {100, 300, 1000}) {
        std::string command = std::string("'") + MAXNPV_GEN + "' --first " + std::to_string(size) + " --last " +
                              std::to_string(size) + " --acts " + std::to_string(size - 2) +
                              " --succ 3 --max-share 0.2 --seed 5 '" + setdir + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    std::snprintf(prefix, sizeof prefix, "%s/D", setdir.c_str());
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

static void solveinstance(benchmark::State& state)
{
    probnr = (int)state.range(0);
    pctneg = (int)state.range(1);
    dlextra = 20;
    rate = 0.01;
    for (auto _ : state) {
        state.PauseTiming();
        if (!readproblem())
            state.SkipWithError("instance not read");
        state.ResumeTiming();
        tstart = readclock();
        solve();
    }
    state.counters["passes"] = iter;
}
BENCHMARK(solveinstance)
    ->ArgNames({"acts", "pctneg"})
    ->ArgsProduct({{100, 300, 1000}, {30, 70}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    makeinstances();
    benchmark::Initialize(&argc, argv);
    // Standard output takes the solver's rows; the figures go to the error stream.
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(setdir);
    return 0;
}
