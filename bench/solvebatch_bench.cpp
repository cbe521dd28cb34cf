// The search time of a whole batch in process: solve() of every instance after
// readproblem(), the part of a run that the results table reports, measured here by
// Google Benchmark rather than read from the printed column. It uses only what the
// solver's headers have long offered, so that the bench script can build it against an
// older tree too and compare the two searches on the same instances.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include "batchargs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

static void solvebatch(benchmark::State& state, const batchargs& b, const std::string& dir, int percentage)
{
    // The solver names its files relative to the current directory; a full path could
    // overflow prefix.
    if (chdir(dir.c_str()) != 0) {
        state.SkipWithError("cannot enter the instance directory");
        return;
    }
    std::strcpy(prefix, "D");
    pctneg = percentage;
    dlextra = b.dlextra;
    rate = b.rate;
    long long passes = 0;
    for (auto _ : state) {
        passes = 0;
        for (int k = b.first; k <= b.last; ++k) {
            state.PauseTiming();
            probnr = k;
            if (!readproblem()) {
                state.SkipWithError("instance not read");
                return;
            }
            state.ResumeTiming();
            tstart = readclock();
            solve();
            passes += iter;
        }
    }
    state.counters["instances"] = b.last - b.first + 1;
    state.counters["passes"] = double(passes);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    batchargs b = parsebatchargs(argc, argv);
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    // Standard output takes the solver's rows; the figures go to the error stream.
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    if (!infofile || !outfile || !std::freopen("/dev/null", "w", stdout))
        return 1;
    for (const std::string& dir : b.dirs)
        for (int percentage : b.pctnegs)
            benchmark::RegisterBenchmark(benchname("solve", dir, percentage).c_str(),
                                         [&b, dir, percentage](benchmark::State& state) {
                                             solvebatch(state, b, dir, percentage);
                                         })
                ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
