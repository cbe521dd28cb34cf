/*
 * Builds sweep result trees for tests by running the real generator and solver, so what gets read
 * back is what those programs wrote. makesets generates the instance sets and returns their names
 * and directories; makesweep takes that list, makes a directory for each cell and has solve fill
 * it, once per cell or once per part. Everything passes through the disk, and mark comes last in a
 * run because it measures files the solver has left.
 */
#include "sweepfixture.h"

#include <gtest/gtest.h>

#include "scratch.h"

namespace fs = std::filesystem;

namespace sweepfixture {

void solve(const fs::path& rundir, const fs::path& setdir, int first, int last, int pctneg, int dlextra,
           const std::string& rate, const std::string& flags) {
  fs::create_directories(rundir);
  for (int k = first; k <= last; ++k) {
    fs::path file = setdir / (std::string("D") + std::to_string(k) + ".gpr");
    // A number without a file gets no link, so the solver meets the gap itself. The target is made
    // absolute because a relative one would be resolved from rundir. An existing link makes
    // create_symlink throw, so rundir must be fresh.
    if (fs::exists(file)) fs::create_symlink(fs::absolute(file), rundir / file.filename());
  }
  scratch::put(rundir / "answers.txt", std::to_string(first) + "\n" + std::to_string(last) + "\n" +
                                           std::to_string(pctneg) + "\n" + std::to_string(dlextra) + "\n" + rate + "\n");
  scratch::result r = scratch::run(rundir, SOLVER_EXE, flags, (rundir / "answers.txt").string(), 300);
  // On failure this returns from solve alone: the run stays without its done marker, and makesweep
  // goes on to the next.
  ASSERT_EQ(r.status, 0) << rundir << ": " << r.err;
  scratch::put(rundir / "console.txt", r.out);
  scratch::put(rundir / "stderr.txt", r.err);
  scratch::put(rundir / "provenance.toml", "exit = 0\n");
  mark(rundir);
}

void mark(const fs::path& rundir) {
  // The marker as the sweep wrote it before it kept times and digests: the sizes alone.
  scratch::put(rundir / "done", "output_bytes = " + std::to_string(fs::file_size(rundir / "output.txt")) +
                                    "\ninfo_bytes = " + std::to_string(fs::file_size(rundir / "info.out")) + "\n");
}

void makesweep(const fs::path& results, const std::vector<std::pair<std::string, fs::path>>& sets,
               const std::vector<celldef>& cells, const std::string& plan) {
  fs::create_directories(results / "cells");
  scratch::put(results / "plan.toml", plan);
  for (const celldef& c : cells) {
    fs::path setdir;
    for (auto& [name, dir] : sets)
      if (name == c.set) setdir = dir;
    ASSERT_FALSE(setdir.empty()) << c.set;
    // Set gen_small with 50, 10 and rate 0.0100 gives cells/gen_small/p50-d10-r0.0100; the rate
    // stays text, so its trailing zeros survive.
    fs::path celldir = results / "cells" / c.set /
                       (std::string("p") + std::to_string(c.pctneg) + "-d" + std::to_string(c.dlextra) + "-r" + c.rate);
    if (c.parts.empty()) {
      solve(celldir, setdir, c.first, c.last, c.pctneg, c.dlextra, c.rate);
      continue;
    }
    // With parts given, the cell's own first and last are ignored; the pair 1, 4 runs in part-1-4.
    for (auto [a, b] : c.parts)
      solve(celldir / ("part-" + std::to_string(a) + "-" + std::to_string(b)), setdir, a, b, c.pctneg, c.dlextra, c.rate);
  }
}

std::vector<std::pair<std::string, fs::path>> makesets(const fs::path& root) {
  fs::create_directories(root);
  fs::path gen = root / "gen_small", faults = root / "faults";
  auto make = [&](const fs::path& dir, const std::string& args) {
    scratch::result r = scratch::run(root, GEN_EXE, args + " '" + dir.string() + "'");
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  };
  // Sizes spread over two orders of magnitude, so that some times print above 0.0000.
  make(gen, "--first 1 --last 8 --acts 5..300 --max-share 0.3 --seed 11");
  make(faults, "--first 1 --last 1 --acts 8 --seed 3 --fault cycle");      // no feasible schedule: a cycle through 4, 8
  make(faults, "--first 2 --last 2 --acts 8 --seed 3 --fault unreached");  // invalid instance: activity 4 not reached
  make(faults, "--first 3 --last 3 --acts 8 --seed 3 --fault badsucc");    // invalid instance: a successor outside 1..N
  scratch::put(faults / "D4.gpr", "1001 0\n");                             // too many activities
  // D5 is missing: problem not found.
  make(faults, "--first 6 --last 7 --acts 30 --seed 3");
  return {{"gen_small", gen}, {"faults", faults}};
}

}  // namespace sweepfixture
