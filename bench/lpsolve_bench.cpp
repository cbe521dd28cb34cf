// The LP route's solve time in process: CLP's dual simplex on the programme of every
// instance of a batch. Reading, the temporal analysis, building and loading the programme
// stay outside the timed part, as readproblem() does for the search.
#include "lpmodel.h"

#include "batchargs.h"

#include <benchmark/benchmark.h>

#include <memory>

static void lpbatch(benchmark::State& state, const std::vector<lproute::programme>& batch)
{
    for (auto _ : state) {
        for (const lproute::programme& lp : batch) {
            state.PauseTiming();
            auto solver = std::make_unique<ClpSimplex>();
            lproute::load(lp, *solver);
            state.ResumeTiming();
            solver->dual();
            state.PauseTiming();
            double npv;
            std::string why;
            if (!lproute::valueof(*solver, lp, npv, why)) {
                state.SkipWithError(why.c_str());
                return;
            }
            solver.reset();
            state.ResumeTiming();
        }
    }
    state.counters["instances"] = double(batch.size());
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    batchargs b = parsebatchargs(argc, argv);
    // Every programme is built once, before any timing.
    static std::vector<std::vector<lproute::programme>> batches;
    batches.reserve(b.dirs.size() * b.pctnegs.size());
    for (const std::string& dir : b.dirs)
        for (int percentage : b.pctnegs) {
            verify::answers answers;
            answers.first = b.first, answers.last = b.last, answers.pctneg = percentage;
            answers.dlextra = b.dlextra, answers.rate = b.rate;
            std::vector<lproute::programme>& batch = batches.emplace_back(b.last - b.first + 1);
            for (int k = b.first; k <= b.last; ++k) {
                std::string path = dir + "/D" + std::to_string(k) + ".gpr";
                std::string why = lproute::prepare(path, answers, batch[k - b.first]);
                if (!why.empty()) {
                    std::fprintf(stderr, "lpsolve_bench: %s: %s\n", path.c_str(), why.c_str());
                    return 1;
                }
            }
            benchmark::RegisterBenchmark(benchname("lp", dir, percentage).c_str(),
                                         [&batch](benchmark::State& state) { lpbatch(state, batch); })
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
