// The layout of a results folder of maxnpv-sweep, in this one place: the runner
// writes it, status and collect read it.
//
//   RESULTS/plan.toml                           the plan that made the folder
//   RESULTS/cells/<set>/p<pctneg>-d<dlextra>-r<rate>/
//       [part-<first>-<last>/]                  a cell split by instance range
//           D<k>.gpr                            links to the instance files
//           answers.txt                         the five answers piped into the solver
//           output.txt, info.out                the solver's own files, untouched
//           console.txt, stderr.txt             the solver's standard output and error
//           provenance.toml                     how the cell (or part) was made
//           lock                                flock target while a runner holds it
//           done                                written atomically last: complete
//           failed                              the reason, when the run failed
//
// The rate stands in the cell's name as the plan writes it, so that a cell's
// name reads back to exactly the answer the solver was given.
#pragma once

#include <filesystem>
#include <string>

namespace layout {

inline constexpr const char* planfile = "plan.toml";
inline constexpr const char* cellsdir = "cells";
inline constexpr const char* answersfile = "answers.txt";
inline constexpr const char* outputfile = "output.txt";
inline constexpr const char* infofile = "info.out";
inline constexpr const char* consolefile = "console.txt";
inline constexpr const char* stderrfile = "stderr.txt";
inline constexpr const char* provenancefile = "provenance.toml";
inline constexpr const char* lockfile = "lock";
inline constexpr const char* donefile = "done";
inline constexpr const char* failedfile = "failed";

// "p<pctneg>-d<dlextra>-r<rate>", the rate as the plan writes it.
inline std::string cellname(int pctneg, int dlextra, const std::string& rate)
{
    return "p" + std::to_string(pctneg) + "-d" + std::to_string(dlextra) + "-r" + rate;
}

inline std::string partname(int first, int last)
{
    return "part-" + std::to_string(first) + "-" + std::to_string(last);
}

inline std::filesystem::path celldir(const std::filesystem::path& results, const std::string& set, int pctneg,
                                     int dlextra, const std::string& rate)
{
    return results / cellsdir / set / cellname(pctneg, dlextra, rate);
}

// Reads a cell's name back into its parameters; false when it is not one.
inline bool parsecellname(const std::string& name, int& pctneg, int& dlextra, std::string& rate)
{
    if (name.size() < 7 || name[0] != 'p')
        return false;
    std::size_t d = name.find("-d", 1), r = d == std::string::npos ? d : name.find("-r", d + 2);
    if (r == std::string::npos)
        return false;
    try {
        std::size_t used = 0;
        pctneg = std::stoi(name.substr(1, d - 1), &used);
        if (used != d - 1)
            return false;
        dlextra = std::stoi(name.substr(d + 2, r - d - 2), &used);
        if (used != r - d - 2)
            return false;
    } catch (...) {
        return false;
    }
    rate = name.substr(r + 2);
    return !rate.empty();
}

}  // namespace layout
