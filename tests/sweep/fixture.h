// What the sweep tests share: generated sets, plans, a stand-in solver that records its
// starts, and the comparison of a cell with a run of the solver by hand.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace sweeptest {

namespace fs = std::filesystem;

// Skips the test with a message when GNU parallel is missing.
bool haveparallel();

// D<first>.gpr .. D<last>.gpr made by maxnpv-gen into dir.
void generate(const fs::path& dir, int first, int last, const std::string& acts, int seed);

// maxnpv-sweep with args, in cwd.
harness::result runsweep(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env = {},
                      double limit = 60);
harness::child startsweep(const std::vector<std::string>& args, const fs::path& cwd);

// A stand-in for the solver in root/standin.sh: it notes "start <cell folder>" in
// root/starts.log, notes "twice <folder>" when the same folder runs twice at once, sleeps
// for delay seconds, then becomes the real solver. A file root/marks/<cell name>.<what>
// changes what it does in that cell: hang (sleeps 30 s), exit3, kill (SIGKILL itself),
// cut (output.txt cut short after a normal run), degen (the file's lines go to the error
// stream first), ulimit (the address-space limit it runs under, in KiB, written into
// the mark), partial (a record of the first instance, then a sleep of 30 s). It notes
// "args <folder> <its arguments>" in root/args.log, and "affinity <folder> <the CPUs it
// may run on>" in root/affinity.log, and hands them on to the solver.
fs::path standin(const fs::path& root, double delay);
// The arguments the stand-in was started with, by the name of its folder.
std::map<std::string, std::string> startedwith(const fs::path& root);
// The folders the stand-in was started in, with the number of starts; and the "twice" lines.
std::map<std::string, int> starts(const fs::path& root);
std::string twice(const fs::path& root);

// Every run folder (with answers.txt) under results/cells, sorted.
std::vector<fs::path> runfolders(const fs::path& results);
int countdone(const fs::path& results);

// A run of the solver by hand in a fresh folder with the same links and answers must give
// the cell's output.txt, info.out and console byte for byte, time fields aside.
void expectsameashand(const fs::path& cell, const fs::path& scratch);
// Two sweeps gave the same cells, time fields aside.
void expectsamecells(const fs::path& a, const fs::path& b);

// The largest number of jobs that ran at once by GNU parallel's job logs in results/logs.
int mostatonce(const fs::path& results);

std::map<std::string, std::string> flat(const fs::path& file);  // key = value lines
// The count on a row of maxnpv-sweep status ("done", "failed", ...); -1 when absent.
long statuscount(const std::string& out, const std::string& row);

}  // namespace sweeptest
