// solve() with the search passes side by side with solve() with their plain
// form (tests/search/plainpasses.h) on the same generated instances, ubo-like
// density, both directions. Every timed call starts from the instance as read:
// the lists that the deadline arc replaces are put back first.
#include "input/input.h"
#include "run/run.h"
#include "search/plainpasses.h"
#include "search/search.h"
#include "store/store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>
#include <filesystem>
#include <iostream>
#include <string>

static std::string setdir;
constexpr int instances = 4;
static const int sizes[] = {100, 200, 500, 1000};

// Instances D<acts*10+1> .. D<acts*10+instances>, fixed seed.
static void makeinstances()
{
    setdir = (std::filesystem::temp_directory_path() / "maxnpv-passes-bench-XXXXXX").string();
    if (!mkdtemp(setdir.data()))
        std::abort();
    for (int acts : sizes) {
        std::string command = std::string("'") + MAXNPV_GEN + "' --first " + std::to_string(acts * 10 + 1) +
                              " --last " + std::to_string(acts * 10 + instances) + " --acts " +
                              std::to_string(acts - 2) + " --succ 3 --max-share 0.2 --seed 5 '" + setdir +
                              "' > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    std::snprintf(prefix, sizeof prefix, "%s/D", setdir.c_str());
    infofile = std::fopen("/dev/null", "w");
    outfile = std::fopen("/dev/null", "w");
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

// What the deadline arc overwrites, kept from the instance as read.
static std::vector<listarc> savedsuc, savedpred;

static void keeplists()
{
    int last = nract - 1;
    savedsuc.assign(sucarc + sucat[last], sucarc + sucat[last] + nrsuc[last]);
    savedpred.assign(predarc + predat[0], predarc + predat[0] + nrpred[0]);
}

static void putlistsback()
{
    int last = nract - 1;
    nrsuc[last] = (int)savedsuc.size();
    std::copy(savedsuc.begin(), savedsuc.end(), sucarc + sucat[last]);
    nrpred[0] = (int)savedpred.size();
    std::copy(savedpred.begin(), savedpred.end(), predarc + predat[0]);
}

// A pass that ends the search at once: solve() without the passes' work.
static double nopass(int)
{
    return 0.0;
}

// The form argument: 0 the passes, 1 their plain form, 2 none (the rest of solve).
static void passes(benchmark::State& state)
{
    int acts = (int)state.range(0);
    int form = (int)state.range(3);
    probnr = acts * 10 + (int)state.range(1);
    pctneg = (int)state.range(2);
    dlextra = 10;
    rate = 0.01;
    if (!readproblem()) {
        state.SkipWithError("instance not read");
        return;
    }
    keeplists();
    if (form == 1)
        setsearchhooks({plainfwdsearch, plainbwdsearch, nullptr});
    if (form == 2)
        setsearchhooks({nopass, nopass, nullptr});
    for (auto _ : state) {
        putlistsback();
        tstart = readclock();
        solve();
        benchmark::DoNotOptimize(npv);
    }
    setsearchhooks({});
    if (form != 2)
        state.counters["passes"] = iter;
}
BENCHMARK(passes)
    ->ArgNames({"acts", "k", "pctneg", "form"})
    ->ArgsProduct({{100, 200, 500, 1000}, benchmark::CreateDenseRange(1, instances, 1), {20, 80}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    makeinstances();
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(setdir);
    return 0;
}
