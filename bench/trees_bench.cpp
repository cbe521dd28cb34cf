// The starting trees side by side with their plain forms (whole sweeps,
// whole relaxation passes) on the same generated instances. Every timed call
// starts from the instance as read: the lists that the deadline arc replaces
// are put back and initsearch clears the rows. "setup" times that alone and
// "earlystart" the earliest starts that the early tree recomputes, so that
// the trees' own share can be told apart.
#include "input/input.h"
#include "run/run.h"
#include "search/search.h"
#include "search/sweeps.h"
#include "store/store.h"
#include "temporal/temporal.h"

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
constexpr int instances = 3;

// Instances D<acts*10+1> .. D<acts*10+instances>, ubo-like density, fixed seed.
static void makeinstances()
{
    setdir = (std::filesystem::temp_directory_path() / "maxnpv-trees-bench-XXXXXX").string();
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
    initsearch();
}

// The form argument: 0 setup, 1 earlystart, 2 and 3 early tree fast and
// plain, 4 and 5 late tree fast and plain.
enum form { setup, early, fastearly, plainearly, fastlate, plainlate };

static void trees(benchmark::State& state)
{
    int acts = (int)state.range(0);
    form f = (form)state.range(2);
    probnr = acts * 10 + (int)state.range(1);
    dlextra = 10;
    rate = 0.01;
    if (!readproblem()) {
        state.SkipWithError("instance not read");
        return;
    }
    keeplists();
    for (auto _ : state) {
        putlistsback();
        switch (f) {
        case setup: break;
        case early: earlystart(); break;
        case fastearly: earlytree(); break;
        case plainearly: sweptearlytree(); break;
        case fastlate: latetree(); break;
        case plainlate: sweptlatetree(); break;
        }
        benchmark::DoNotOptimize(st[0]);
    }
    if (f == plainearly || f == plainlate)
        state.counters["sweeps"] = sweepsmade;
}
BENCHMARK(trees)
    ->ArgNames({"acts", "k", "form"})
    ->ArgsProduct({{500, 998}, benchmark::CreateDenseRange(1, instances, 1), {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMicrosecond);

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
