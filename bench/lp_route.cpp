// lp_route: the LP route over a batch, for the whole-process comparison with maxnpv. It
// takes the solver's five answers from standard input and, for every D<k>.gpr of the batch
// in the current directory, solves the instance's programme once with CLP's dual simplex
// and prints "D<k> <net present value>", or the reason it has none; the instances without
// a value are listed at the end on the error stream. --max-activities N reads instances
// of up to N activities, as the solver's flag does (1000 without it).
#include "lpmodel.h"
#include "maxactivities.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    int most = takemaxactivities(argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "usage: lp_route [--max-activities N] < answers\n");
        return 2;
    }
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    verify::answers answers;
    if (!verify::readanswers(text, answers)) {
        std::fprintf(stderr, "lp_route: standard input must hold five answers: first last pctneg dlextra rate\n");
        return 2;
    }
    int unsolved = 0;
    std::string failed;
    for (long long k = answers.first; k <= answers.last; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "D%lld", k);
        lproute::programme lp;
        std::string why = lproute::prepare(std::string(name) + ".gpr", answers, lp, most);
        double npv = 0.0;
        if (why.empty()) {
            ClpSimplex solver;
            lproute::load(lp, solver);
            solver.dual();
            lproute::valueof(solver, lp, npv, why);
        }
        if (why.empty())
            std::printf("%s %.6f\n", name, npv);
        else {
            std::printf("%s not solved: %s\n", name, why.c_str());
            ++unsolved;
            failed += std::string(" ") + name;
        }
    }
    if (unsolved)
        std::fprintf(stderr, "lp_route: %d of %lld instances not solved:%s\n", unsolved,
                     answers.last - answers.first + 1LL, failed.c_str());
    return unsolved ? 1 : 0;
}
