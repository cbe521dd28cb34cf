// The temporal analysis of one instance, side by side: the plain whole passes
// (the cycle check, then the earliest starts, in the reader and again in the
// early tree) against the worklist earlystart called at the same two places.
// Generated instances of 500 activities; both see the lags as the reader
// leaves them, with the dummies' lags raised.
#include "input/input.h"
#include "store/store.h"
#include "temporal/plain.h"
#include "temporal/temporal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

static std::string setdir;
constexpr int nrinstances = 8;

static void makeinstances()
{
    setdir = (std::filesystem::temp_directory_path() / "maxnpv-temporal-bench-XXXXXX").string();
    if (!mkdtemp(setdir.data()))
        std::abort();
    std::string command = std::string("'") + MAXNPV_GEN + "' --first 1 --last " + std::to_string(nrinstances) +
                          " --acts 498 --succ 3 --max-share 0.2 --seed 9 '" + setdir + "' > /dev/null";
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::snprintf(prefix, sizeof prefix, "%s/D", setdir.c_str());
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

static void load(benchmark::State& state)
{
    probnr = (int)state.range(0);
    dlextra = 10;
    if (!readproblem())
        state.SkipWithError("instance not read");
}

static void wholepasses(benchmark::State& state)
{
    load(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plaincheckcycles());
        plainearlystart();
        plainearlystart();
        benchmark::DoNotOptimize(st[nract - 1]);
    }
}
BENCHMARK(wholepasses)->ArgName("instance")->DenseRange(1, nrinstances)->Unit(benchmark::kMicrosecond);

static void worklist(benchmark::State& state)
{
    load(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(earlystart());
        benchmark::DoNotOptimize(earlystart());
        benchmark::DoNotOptimize(st[nract - 1]);
    }
}
BENCHMARK(worklist)->ArgName("instance")->DenseRange(1, nrinstances)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    makeinstances();
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(setdir);
    return 0;
}
