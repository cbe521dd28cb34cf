#include "fixture.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "support/runexe.h"

namespace sweeptest {

bool haveparallel() {
  // command is built into the shell, so it needs /bin/sh. A lookup that overruns its 10 seconds
  // ends with 124 and counts as missing too.
  harness::result r = harness::run({"/bin/sh", "-c", "command -v parallel"}, "/", {}, 10);
  return r.status == 0;
}

void generate(const fs::path& dir, int first, int last, const std::string& acts, int seed) {
  fs::create_directories(dir);
  harness::result g = harness::run({GEN_EXE, "--first", std::to_string(first), "--last", std::to_string(last), "--acts", acts,
                                    "--max-share", "0.3", "--seed", std::to_string(seed), dir.string()},
                                   dir, {}, 60);
  // A fatal failure returns from this function only; the calling test goes on unless it checks for
  // one.
  ASSERT_EQ(g.status, 0) << g.err;
}

harness::result runsweep(const std::vector<std::string>& args, const fs::path& cwd, const std::vector<std::string>& env,
                      double limit) {
  std::vector<std::string> all = {SWEEP_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return harness::run(all, cwd, env, limit);
}

// Returns while the sweep still runs. The caller must hand the child to harness::wait, which reaps
// it and collects its output.
harness::child startsweep(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> all = {SWEEP_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return harness::start(all, cwd);
}

fs::path standin(const fs::path& root, double delay) {
  fs::create_directories(root / "probes");
  fs::create_directories(root / "marks");
  std::string r = root.string();
  std::ostringstream s;
  // The lock file is named after the whole path, so /a/b becomes _a_b and equal cell names don't
  // clash. Descriptor 9 stays open through the last exec, which holds the lock until the solver
  // ends. Marks go by the folder's last name alone and are tried in order, so a hang mark delays
  // the later ones but doesn't cancel them. The cut mark runs the solver as a child, because after
  // exec no line would be left to shorten output.txt.
  s << "#!/bin/sh\n"
    << "here=$(pwd)\n"
    << "cell=$(basename \"$here\")\n"
    << "key=$(printf '%s' \"$here\" | tr / _)\n"
    << "exec 9>>'" << r << "/probes/'\"$key\"\n"
    << "flock -n 9 || echo \"twice $here\" >> '" << r << "/starts.log'\n"
    << "echo \"start $here\" >> '" << r << "/starts.log'\n"
    << "echo \"args $here $*\" >> '" << r << "/args.log'\n"
    << "echo \"affinity $here $(grep Cpus_allowed_list /proc/self/status | cut -f2)\" >> '" << r << "/affinity.log'\n"
    << "sleep " << delay << "\n"
    << "m='" << r << "/marks/'\"$cell\"\n"
    << "[ -e \"$m.hang\" ] && sleep 30\n"
    << "[ -e \"$m.exit3\" ] && exit 3\n"
    << "[ -e \"$m.kill\" ] && kill -9 $$\n"
    << "[ -e \"$m.degen\" ] && cat \"$m.degen\" >&2\n"
    << "[ -e \"$m.ulimit\" ] && ulimit -v > \"$m.ulimit\"\n"
    << "if [ -e \"$m.partial\" ]; then printf '\\n%5d    problem not found' $(head -n 1 answers.txt) > output.txt; sleep 30; fi\n"
    << "if [ -e \"$m.cut\" ]; then '" << SOLVER_EXE << "' \"$@\" > /dev/null; head -c 1 output.txt > cut.tmp; mv cut.tmp output.txt; exit 0; fi\n"
    << "exec '" << SOLVER_EXE << "' \"$@\"\n";
  fs::path file = root / "standin.sh";
  harness::put(file, s.str(), true);
  return file;
}

// A missing log reads as empty text and gives an empty map, so a folder that never started has no
// entry rather than a zero.
std::map<std::string, int> starts(const fs::path& root) {
  std::map<std::string, int> count;
  std::istringstream in(harness::slurp(root / "starts.log"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("start ", 0) == 0) ++count[line.substr(6)];
  return count;
}

// A later start in a folder of the same name overwrites the earlier arguments.
std::map<std::string, std::string> startedwith(const fs::path& root) {
  std::map<std::string, std::string> args;
  std::istringstream in(harness::slurp(root / "args.log"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("args ", 0) != 0) continue;
    // "args <folder> <arguments>": the folders of the tests hold no blank.
    std::size_t blank = line.find(' ', 5);
    // For "args /r/part-1-2 -x 5" the folder begins at 5 and the blank is at 16, which gives the
    // key part-1-2 and the value "-x 5".
    args[fs::path(line.substr(5, blank - 5)).filename().string()] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return args;
}

// Empty when no folder was run twice at once; otherwise the whole lines, so that a failed check
// shows the folders.
std::string twice(const fs::path& root) {
  std::string found;
  std::istringstream in(harness::slurp(root / "starts.log"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("twice ", 0) == 0) found += line + "\n";
  return found;
}

std::vector<fs::path> runfolders(const fs::path& results) {
  std::vector<fs::path> found;
  std::error_code ec;
  // With an error code a missing cells folder gives the end iterator, so the result is empty and
  // nothing is thrown.
  for (auto it = fs::recursive_directory_iterator(results / "cells", ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory() && fs::exists(it->path() / "answers.txt")) found.push_back(it->path());
  // Directory order is unspecified, and expectsamecells pairs two lists by index.
  std::sort(found.begin(), found.end());
  return found;
}

int countdone(const fs::path& results) {
  int n = 0;
  for (const fs::path& dir : runfolders(results)) n += fs::exists(dir / "done");
  return n;
}

void expectsameashand(const fs::path& cell, const fs::path& scratch) {
  // Counts over the whole process, so repeated calls with one scratch folder get hand-1, hand-2
  // and so on.
  static int serial = 0;
  fs::path hand = scratch / ("hand-" + std::to_string(++serial));
  fs::create_directories(hand);
  // Only links and the answers are carried over, so any output found in the new folder comes from
  // this run.
  for (const auto& e : fs::directory_iterator(cell))
    if (e.is_symlink()) fs::create_symlink(fs::read_symlink(e.path()), hand / e.path().filename());
  fs::copy_file(cell / "answers.txt", hand / "answers.txt");
  // The shell is there for the redirections; exec then gives its process to the solver, so the
  // status and a kill at the limit concern the solver itself.
  harness::child c = harness::start({"/bin/sh", "-c", std::string("exec '") + SOLVER_EXE + "' < answers.txt > console.txt"}, hand);
  harness::result r = harness::wait(c, 60);
  ASSERT_EQ(r.status, 0) << cell;
  for (const char* file : {"output.txt", "info.out", "console.txt"}) {
    std::string mine = harness::slurp(cell / file), theirs = harness::slurp(hand / file);
    // slurp returns empty text for a missing file, so without this check two missing files would
    // pass as equal.
    EXPECT_FALSE(theirs.empty()) << hand / file;
    EXPECT_EQ(masktimes(mine), masktimes(theirs)) << cell / file << " differs from a run by hand in " << hand;
  }
  fs::remove_all(hand);
}

void expectsamecells(const fs::path& a, const fs::path& b) {
  std::vector<fs::path> ra = runfolders(a), rb = runfolders(b);
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(ra.size(), rb.size());
  for (std::size_t i = 0; i < ra.size(); ++i) {
    ASSERT_EQ(fs::relative(ra[i], a), fs::relative(rb[i], b));
    for (const char* file : {"output.txt", "info.out", "console.txt", "answers.txt"})
      EXPECT_EQ(masktimes(harness::slurp(ra[i] / file)), masktimes(harness::slurp(rb[i] / file))) << ra[i] / file;
  }
}

// Each job adds 1 at its start and takes 1 away at its end, and the highest running sum is the
// answer. Jobs over 0-5, 3-4 and 5-8 give the sums 1, 2, 1, 0, 1, 0, so the result is 2.
int mostatonce(const fs::path& results) {
  std::vector<std::pair<double, int>> events;
  for (const auto& e : fs::directory_iterator(results / "logs")) {
    if (e.path().extension() != ".joblog") continue;
    std::istringstream in(harness::slurp(e.path()));
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream cols(line);
      std::string seq, host;
      double start = 0, runtime = 0;
      std::getline(cols, seq, '\t');
      std::getline(cols, host, '\t');
      // The first two columns are read up to their tabs; the numbers are read with >>, which also
      // skips blanks used as padding.
      cols >> start >> runtime;
      events.push_back({start, +1});
      events.push_back({start + runtime, -1});
    }
  }
  // An end at the same moment as a start comes first: the job slot was free again.
  std::sort(events.begin(), events.end());
  int now = 0, most = 0;
  for (const auto& ev : events) most = std::max(most, now += ev.second);
  return most;
}

// Section headings are skipped, not added to the key, so a key found in two sections keeps its
// last value.
std::map<std::string, std::string> flat(const fs::path& file) {
  std::map<std::string, std::string> values;
  std::istringstream in(harness::slurp(file));
  for (std::string line; std::getline(in, line);) {
    std::size_t eq = line.find(" = ");
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 3);
    // The size check keeps a lone quote, which is both front and back, from being cut. The text
    // "results" in quotes becomes results.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

long statuscount(const std::string& out, const std::string& row) {
  std::smatch m;
  // The row name becomes part of the pattern, so regex signs in it take effect. The row needs a
  // line break before it and a blank after its number.
  if (!std::regex_search(out, m, std::regex("\n  " + row + " +([0-9]+) "))) return -1;
  return std::stol(m[1].str());
}

}  // namespace sweeptest
