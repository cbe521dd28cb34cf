// The instance reader side by side with its plain form (three passes of getc
// and ungetc with a rewind before each later one, the whole lag matrix reset)
// on the same generated files, ubo-like density, 500 and 998 non-dummy
// activities. Both calls include what readproblem always does after the file:
// the cash flows (written to /dev/null) and the temporal analysis; "analysis"
// times those alone on the store as read, so that the reading's own share can
// be told apart.
#include "input/input.h"
#include "input/plainreader.h"
#include "store/store.h"
#include "temporal/temporal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

static std::string setdir;
constexpr int instances = 4;

// Instances D<acts*10+1> .. D<acts*10+instances>, fixed seed.
static void makeinstances()
{
    setdir = (std::filesystem::temp_directory_path() / "maxnpv-reader-bench-XXXXXX").string();
    if (!mkdtemp(setdir.data()))
        std::abort();
    for (int acts : {500, 998}) {
        std::string command = std::string("'") + MAXNPV_GEN + "' --first " + std::to_string(acts * 10 + 1) +
                              " --last " + std::to_string(acts * 10 + instances) + " --acts " + std::to_string(acts) +
                              " --succ 3 --max-share 0.2 --seed 5 '" + setdir + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    std::snprintf(prefix, sizeof prefix, "%s/D", setdir.c_str());
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    dlextra = 10;
    pctneg = 50;
}

// Every iteration reads the next of the set's files.
static void readwith(benchmark::State& state, int (*reader)())
{
    int acts = (int)state.range(0), k = 0;
    for (auto _ : state) {
        probnr = acts * 10 + 1 + k;
        k = (k + 1) % instances;
        if (reader() != 1) {
            state.SkipWithError("instance not read");
            break;
        }
    }
}

static void plain(benchmark::State& state)
{
    readwith(state, plainreadproblem);
}
BENCHMARK(plain)->ArgName("acts")->Arg(500)->Arg(998)->Unit(benchmark::kMicrosecond);

static void buffered(benchmark::State& state)
{
    readwith(state, readproblem);
}
BENCHMARK(buffered)->ArgName("acts")->Arg(500)->Arg(998)->Unit(benchmark::kMicrosecond);

// The cash flows and the temporal analysis as readproblem runs them.
static void analysis(benchmark::State& state)
{
    probnr = (int)state.range(0) * 10 + 1;
    if (readproblem() != 1)
        state.SkipWithError("instance not read");
    for (auto _ : state) {
        seedrandom(0);
        for (int i = 0; i < nract; i++)
            cashflow(i);
        benchmark::DoNotOptimize(earlystart());
        deadline = st[nract - 1] + dlextra;
        setdummylags();
    }
}
BENCHMARK(analysis)->ArgName("acts")->Arg(500)->Arg(998)->Unit(benchmark::kMicrosecond);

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
