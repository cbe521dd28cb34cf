// The layout of a results folder of maxnpv-sweep, in this one place: the runner
// writes it, status and collect read it.
//
//   RESULTS/plan.toml                           the plan that made the folder
//   RESULTS/definition.toml                     what defines the folder, resolved: the sets
//                                               (folders, ranges, parts), the grid, the solver
//   RESULTS/sets/<set>/D<k>.gpr                 instances imported from psp<k>.sch files
//   RESULTS/logs/                               job logs of GNU parallel, Slurm job scripts,
//                                               the runs dealt to their tasks, and output
//   RESULTS/logs/slurm-jobs                     the Slurm job arrays submitted, a line each
//   RESULTS/cells/<set>/p<pctneg>-d<dlextra>-r<rate>/
//       [part-<first>-<last>/]                  a cell split by instance range
//           D<k>.gpr                            links to the instance files
//           answers.txt                         the five answers piped into the solver
//           instances.sha256                    the digest of every instance file the run
//                                               read, taken before the solver starts
//           output.txt, info.out                the solver's own files, untouched
//           schedules.csv, instances.csv,       the solver's per-instance files, when its
//           times.csv                           flags ask for them
//           console.txt, stderr.txt             the solver's standard output and error
//           provenance.toml                     how the cell (or part) was made
//           lock                                flock target while a runner holds it; made
//                                               first, it marks the folder as the sweep's
//           done                                written atomically last: complete; holds
//                                               the size, times and SHA-256 of output.txt,
//                                               info.out and the solver's CSV files then
//           failed                              the reason, when the run failed
//
// The rate stands in the cell's name as the plan writes it, so that a cell's
// name reads back to exactly the answer the solver was given. Every folder here is a
// real folder, never a link: the tools refuse to write or remove through one.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace layout {

inline constexpr const char* planfile = "plan.toml";
inline constexpr const char* definitionfile = "definition.toml";
inline constexpr const char* setsdir = "sets";
inline constexpr const char* logsdir = "logs";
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
inline constexpr const char* digestfile = "instances.sha256";
inline constexpr const char* slurmjobsfile = "slurm-jobs";

// "p<pctneg>-d<dlextra>-r<rate>", the rate as the plan writes it.
inline std::string cellname(int pctneg, int dlextra, const std::string& rate)
{
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the chained sum.
    std::string name = "p";
    name += std::to_string(pctneg);
    name += "-d";
    name += std::to_string(dlextra);
    name += "-r";
    return name += rate;
}

inline std::string partname(int first, int last)
{
    return "part-" + std::to_string(first) + "-" + std::to_string(last);
}

// Reads "part-<first>-<last>" back; false when it is not one.
inline bool parsepartname(const std::string& name, int& first, int& last)
{
    if (name.rfind("part-", 0) != 0)
        return false;
    std::size_t dash = name.find('-', 6);
    if (dash == std::string::npos)
        return false;
    try {
        std::size_t used = 0;
        first = std::stoi(name.substr(5, dash - 5), &used);
        if (used != dash - 5)
            return false;
        last = std::stoi(name.substr(dash + 1), &used);
        if (used != name.size() - dash - 1)
            return false;
    } catch (...) {
        return false;
    }
    return first <= last && name == partname(first, last);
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

// The parts of the path of one solver run, RESULTS/cells/<set>/<cell>[/<part>]:
// false when the path does not have that shape.
struct runpath {
    std::filesystem::path results;
    std::string set, cell;
    int pctneg = 0, dlextra = 0;
    std::string rate;
    bool part = false;
    int first = 0, last = 0;  // the part's range, when part
};

inline bool parserunpath(const std::filesystem::path& dir, runpath& out)
{
    std::filesystem::path p = dir.lexically_normal();
    if (!p.has_filename())
        p = p.parent_path();
    out.part = parsepartname(p.filename().string(), out.first, out.last);
    if (out.part)
        p = p.parent_path();
    out.cell = p.filename().string();
    if (!parsecellname(out.cell, out.pctneg, out.dlextra, out.rate))
        return false;
    p = p.parent_path();
    out.set = p.filename().string();
    p = p.parent_path();
    if (out.set.empty() || p.filename() != cellsdir)
        return false;
    out.results = p.parent_path();
    return true;
}

}  // namespace layout
