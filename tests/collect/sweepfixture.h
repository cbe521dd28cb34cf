// Small sweeps made by hand in the results folder's layout, each cell (or part) solved by
// the real solver with its answers piped in, as maxnpv-sweep run leaves them.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sweepfixture {

struct celldef {
  std::string set;
  int pctneg, dlextra;
  std::string rate;
  int first, last;
  std::vector<std::pair<int, int>> parts;  // empty: the cell is not split
};

// Solves instances first..last of setdir in rundir: links to the instance files that
// exist, answers.txt, the solver's files, console.txt, stderr.txt, provenance and done.
// flags go to the solver (--schedules, --repeat K, --time-limit S).
void solve(const std::filesystem::path& rundir, const std::filesystem::path& setdir, int first, int last, int pctneg,
           int dlextra, const std::string& rate, const std::string& flags = "");

// The done marker of rundir for its files as they are now, as the sweep wrote it before
// it kept times and digests: a test that changes output.txt on purpose marks it again.
void mark(const std::filesystem::path& rundir);

// A results folder: plan.toml (the given text) and one folder per cell, each solved;
// sets maps a set's name to its folder of instances.
void makesweep(const std::filesystem::path& results, const std::vector<std::pair<std::string, std::filesystem::path>>& sets,
               const std::vector<celldef>& cells, const std::string& plan);

// Writes the named instance sets for the tests under root: "gen_small" (generated, of 5 to
// 300 activities) and "faults" (one instance of each failure kind, and two solved ones).
std::vector<std::pair<std::string, std::filesystem::path>> makesets(const std::filesystem::path& root);

}  // namespace sweepfixture
