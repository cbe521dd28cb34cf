// lpbatch: the LP route of a batch in process, instance by instance: the programme built
// from the instance as read (windows, rows that can bind, matrix) and loaded into CLP,
// then CLP's dual simplex, each timed; reading the file and the deadline stay
// outside, as readproblem() does for the search. Every instance that the dual simplex
// does not solve to proven optimality is reported with its status, none is left out.
// Output, one line per instance and round:
//   lp DIR PCTNEG K ROUND BUILD_US DUAL_US STATUS ROWS ARCS
// STATUS is 0 when proven optimal, CLP's status otherwise (or -1: no programme).
#include "lpmodel.h"

#include "batchargs.h"

#include <memory>

int main(int argc, char** argv)
{
    batchargs b = parsebatchargs(argc, argv);
    // Every instance is read once, before any timing.
    std::vector<std::vector<verify::problem>> read;
    for (const std::string& dir : b.dirs)
        for (int percentage : b.pctnegs) {
            verify::answers answers;
            answers.first = b.first, answers.last = b.last, answers.pctneg = percentage;
            answers.dlextra = b.dlextra, answers.rate = b.rate;
            std::vector<verify::problem>& batch = read.emplace_back(b.last - b.first + 1);
            for (int k = b.first; k <= b.last; ++k) {
                std::string path = dir + "/D" + std::to_string(k) + ".gpr";
                std::string why = lproute::readinstance(path, answers, batch[k - b.first], b.most);
                if (!why.empty())
                    std::fprintf(stderr, "lpbatch: %s: %s\n", path.c_str(), why.c_str());
            }
        }
    for (int round = 1; round <= b.rounds; round++) {
        std::size_t cell = 0;
        for (const std::string& dir : b.dirs)
            for (int percentage : b.pctnegs) {
                const std::vector<verify::problem>& batch = read[cell++];
                for (int k = b.first; k <= b.last; ++k) {
                    const verify::problem& p = batch[k - b.first];
                    double t0 = cpumicros();
                    lproute::programme lp;
                    std::string why = p.n > 0 ? lproute::build(p, b.rate, lp) : "not read";
                    auto solver = std::make_unique<ClpSimplex>();
                    if (why.empty())
                        lproute::load(lp, *solver);
                    double t1 = cpumicros();
                    if (why.empty())
                        solver->dual();
                    double t2 = cpumicros();
                    int status = !why.empty() ? -1 : solver->isProvenOptimal() ? 0 : std::max(1, solver->status());
                    std::printf("lp %s %d %d %d %.2f %.2f %d %d %d\n", dir.c_str(), percentage, k, round, t1 - t0,
                                t2 - t1, status, lp.rows, lp.arcs);
                }
            }
    }
    return 0;
}
