// The work that --schedules adds to a solved instance, in process, beside the
// search itself: the tree arc of every activity taken from the final tree,
// and the rows of schedules.csv and instances.csv written and flushed (to
// files in a temporary folder). Both figures are per batch of 20 instances:
// search the CPU time, records the manual time (the solver's CPU clock). On the instances of bench/speed and
// bench/flags.sh: maxnpv-gen --succ 3 --max-share 0.2 --seed 20, 20 per size,
// pctneg 20 (forward) and 80 (backward), dlextra 10, rate 0.01.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "store/store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

static std::string setdir;
constexpr int instances = 20;
static const int sizes[] = {100, 500, 1000};

// Instances D<acts*100+1> .. D<acts*100+instances>.
static void makeinstances()
{
    setdir = (std::filesystem::temp_directory_path() / "maxnpv-records-bench-XXXXXX").string();
    if (!mkdtemp(setdir.data()) || chdir(setdir.c_str()) != 0)
        std::abort();
    for (int acts : sizes) {
        std::string command = std::string("'") + MAXNPV_GEN + "' --first " + std::to_string(acts * 100 + 1) +
                              " --last " + std::to_string(acts * 100 + instances) + " --acts " +
                              std::to_string(acts - 2) + " --succ 3 --max-share 0.2 --seed 20 . > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    std::strcpy(prefix, "D");
    dlextra = 10;
    rate = 0.01;
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

// solve() of every instance of a size, reading left out: CPU time a batch.
static void search(benchmark::State& state, int acts, int percentage)
{
    pctneg = percentage;
    for (auto _ : state)
        for (int k = 1; k <= instances; k++) {
            state.PauseTiming();
            probnr = acts * 100 + k;
            if (!readproblem())
                std::abort();
            state.ResumeTiming();
            tstart = readclock();
            solve();
        }
}

// What --schedules adds to every instance of a size: after its search
// (untimed), the tree arcs and the rows, made rounds times over on the same
// final state and timed with the solver's CPU clock; the time a batch, the
// files emptied (untimed) before each batch.
constexpr int rounds = 20;
static void records(benchmark::State& state, int acts, int percentage)
{
    pctneg = percentage;
    wantschedules = 1;
    for (auto _ : state) {
        if (!openrecords())
            std::abort();
        long long spent = 0;
        for (int k = 1; k <= instances; k++) {
            probnr = acts * 100 + k;
            if (!readproblem())
                std::abort();
            tstart = readclock();
            solve();
            searchesmade = 1;
            searchtimes[0] = mediantime = searchns;
            long long from = readclock();
            for (int r = 0; r < rounds; r++) {
                if (!treeparents())
                    std::abort();
                recordsolved();
                if (!writerecords())
                    std::abort();
            }
            spent += readclock() - from;
        }
        if (!closerecords())
            std::abort();
        state.SetIterationTime(spent / 1e9 / rounds);
    }
    wantschedules = 0;
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    makeinstances();
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    for (int acts : sizes)
        for (int percentage : {20, 80}) {
            char name[64];
            std::snprintf(name, sizeof name, "search/%d/p%d", acts, percentage);
            benchmark::RegisterBenchmark(name, search, acts, percentage)->Unit(benchmark::kMillisecond)->Iterations(10);
            std::snprintf(name, sizeof name, "records/%d/p%d", acts, percentage);
            benchmark::RegisterBenchmark(name, records, acts, percentage)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(10);
        }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(setdir);
    return 0;
}
