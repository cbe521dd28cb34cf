// The results folder is the sweep's own: files are replaced whole, never written in place
// or through a link; a link planted where a folder of the sweep belongs is named and
// refused; a rerun empties only the run folder it made, and nothing outside it.
#include <fcntl.h>
#include <unistd.h>

#include "common/folders.h"
#include "fixture.h"

using namespace sweeptest;
namespace fs = std::filesystem;

namespace {

// A folder outside the results that a planted link points to, and what it held.
struct outside {
  fs::path dir;
  std::string before;
  explicit outside(const fs::path& where) : dir(where) {
    fs::create_directories(dir / "sub" / "deep");
    harness::put(dir / "notes.txt", "the researcher's notes\n");
    harness::put(dir / "sub" / "deep" / "file", "keep\n");
    harness::put(dir / "target.txt", "keep\n");
    before = harness::listing(dir) + harness::slurp(dir / "target.txt");
  }
  std::string now() const { return harness::listing(dir) + harness::slurp(dir / "target.txt"); }
};

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A reader that opened the file before keeps the old bytes to the end, and no
// temporary is left beside it; a link at the name is replaced, its target untouched;
// a folder at the name is no file to replace, and stays.
TEST(WriteAtomic, ReplacesTheFileWhole) {
  harness::scratch dir;
  folders::handle h(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(h);
  harness::put(dir / "done", "old bytes\n");
  int reader = open((dir / "done").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(folders::writeatomic(h.fd(), "done", "the new text, longer than the old\n"));
  char buf[64] = {};
  ssize_t got = read(reader, buf, sizeof buf - 1);
  close(reader);
  EXPECT_EQ(std::string(buf, std::size_t(std::max<ssize_t>(got, 0))), "old bytes\n");
  EXPECT_EQ(harness::slurp(dir / "done"), "the new text, longer than the old\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"done"});

  outside away(dir / "away");
  fs::create_symlink(away.dir / "target.txt", dir / "summary.csv");
  ASSERT_TRUE(folders::writeatomic(h.fd(), "summary.csv", "mine\n"));
  EXPECT_FALSE(fs::is_symlink(dir / "summary.csv"));
  EXPECT_EQ(harness::slurp(dir / "summary.csv"), "mine\n");
  EXPECT_EQ(away.now(), away.before);

  fs::create_directories(dir / "afolder" / "inside");
  EXPECT_FALSE(folders::writeatomic(h.fd(), "afolder", "text\n"));
  EXPECT_TRUE(fs::is_directory(dir / "afolder" / "inside"));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"afolder", "away", "done", "summary.csv"}));
}

// A temporary of this process's number left at NAME.tmp<pid> (by a process of the same
// number that died, or planted): a file, or a link to a file outside. The write still
// succeeds, the link's target is untouched, and no temporary is left.
TEST(WriteAtomic, StaleTemporaryIsReplaced) {
  harness::scratch dir;
  outside away(dir / "away");
  folders::handle h(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(h);
  const std::string temp = ".tmp" + std::to_string(getpid());
  harness::put(dir / ("provenance.toml" + temp), "left by a process that died\n");
  fs::create_symlink(away.dir / "target.txt", dir / ("done" + temp));
  for (const char* name : {"provenance.toml", "done"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(folders::writeatomic(h.fd(), name, std::string("new ") + name + "\n"));
    EXPECT_EQ(harness::slurp(dir / name), std::string("new ") + name + "\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / (name + temp))));
  }
  EXPECT_EQ(away.now(), away.before);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"away", "done", "provenance.toml"}));
}

// Removing a folder removes the links in it as links.
TEST(WriteAtomic, RemovalNeverFollowsALink) {
  harness::scratch dir;
  outside away(dir / "away");
  fs::create_directories(dir / "mine" / "sub");
  fs::create_symlink(away.dir, dir / "mine" / "sub" / "link");
  fs::create_symlink(away.dir / "target.txt", dir / "mine" / "file");
  folders::handle h(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_TRUE(folders::removeentry(h.fd(), "mine"));
  EXPECT_FALSE(fs::exists(dir / "mine"));
  EXPECT_EQ(away.now(), away.before);
}

class Planted : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveparallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup installs it)";
    generate(dir / "set", 1, 3, "5..10", 1);
    fs::create_directories(dir / "psp");
    for (const char* name : {"psp1.sch", "psp2.sch"}) fs::copy_file(fs::path(FIXTURES) / "import" / name, dir / "psp" / name);
    harness::put(dir / "plan.toml",
                 "out = \"results\"\n[[set]]\nfolder = \"set\"\npart = 2\n[[set]]\nfolder = \"psp\"\nname = \"imported\"\n"
                 "[grid]\npctneg = [30]\ndlextra = [0]\nrate = [0.01]\n[run]\njobs = 2\n");
    harness::result r = runsweep({"run", "plan.toml"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // A complete copy of the results to damage.
  fs::path fresh(const std::string& name) {
    fs::path copy = dir / name;
    fs::copy(dir / "results", copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return copy;
  }
  harness::scratch dir;
};

// A link in the place of any folder the sweep writes into: the plan is refused before
// anything is written, with the link named, and the worker refuses the runs below it.
TEST_F(Planted, LinkInThePlaceOfAFolderIsRefused) {
  const char* cell = "cells/set/p30-d0-r0.01";
  struct level {
    const char* name;
    std::string folder;  // relative to the results folder
    std::string run;     // a run folder at or below it, for the worker; "" when none
  } levels[] = {
      {"cells", "cells", std::string(cell) + "/part-1-2"},
      {"set", "cells/set", std::string(cell) + "/part-3-3"},
      {"cell", cell, std::string(cell) + "/part-1-2"},
      {"part", std::string(cell) + "/part-1-2", std::string(cell) + "/part-1-2"},
      {"whole cell", "cells/imported/p30-d0-r0.01", "cells/imported/p30-d0-r0.01"},
      {"logs", "logs", ""},
      {"sets", "sets", ""},
      {"imported set", "sets/imported", ""},
  };
  int serial = 0;
  for (const level& l : levels) {
    SCOPED_TRACE(l.name);
    fs::path results = fresh("results-" + std::to_string(++serial));
    outside away(dir / ("away-" + std::to_string(serial)));
    fs::path planted = results / l.folder;
    fs::rename(planted, planted.string() + ".real");
    fs::create_symlink(away.dir, planted);
    // Every run would be run again, were the link followed.
    for (const fs::path& run : runfolders(results)) fs::remove(run / "done");
    std::string before = harness::listing(results);
    harness::result r = runsweep({"run", "plan.toml", "--out", results.string()}, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(planted.string() + " is a symbolic link, not a real folder"), std::string::npos) << r.err;
    EXPECT_EQ(harness::listing(results), before);
    if (!l.run.empty()) {
      harness::result w = runsweep({"cell", (results / l.run).string()}, dir.path());
      EXPECT_EQ(w.status, 2) << w.err;
      EXPECT_NE(w.err.find(planted.string() + " is a symbolic link"), std::string::npos) << w.err;
    }
    EXPECT_EQ(away.now(), away.before);
  }
}

// A link planted in a run folder in the place of one of the run's files is removed as a
// link when the run is made again, and the file made anew; what it pointed to is never
// written. A link in the place of the lock is refused.
TEST_F(Planted, LinkInThePlaceOfARunsFileIsReplaced) {
  const char* files[] = {"answers.txt", "output.txt", "info.out", "console.txt", "stderr.txt",
                         "provenance.toml", "done", "failed", "D1.gpr", "answers.txt.tmp99"};
  int serial = 0;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    fs::path results = fresh("results-" + std::to_string(++serial));
    outside away(dir / ("away-" + std::to_string(serial)));
    fs::path run = results / "cells/set/p30-d0-r0.01/part-1-2";
    if (std::string(file) != "done") fs::remove(run / "done");
    fs::remove(run / file);
    fs::create_symlink(away.dir / "target.txt", run / file);
    harness::result r = runsweep({"run", "plan.toml", "--out", results.string(), "--retry-failed"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(run / "done"));
    EXPECT_EQ(away.now(), away.before);
    fs::file_status now = fs::symlink_status(run / file);
    if (std::string(file) == "D1.gpr") {
      EXPECT_EQ(fs::read_symlink(run / file), fs::canonical(dir / "set") / file);
    } else if (fs::exists(now)) {
      EXPECT_TRUE(fs::is_regular_file(now));
    }
    expectsameashand(run, dir.path());
  }

  fs::path results = fresh("results-lock");
  outside away(dir / "away-lock");
  fs::path run = results / "cells/set/p30-d0-r0.01/part-3-3";
  fs::remove(run / "done");
  fs::remove(run / "lock");
  fs::create_symlink(away.dir / "target.txt", run / "lock");
  harness::result r = runsweep({"run", "plan.toml", "--out", results.string()}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find((run / "lock").string() + " is a symbolic link, not the run's own lock; left alone"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_symlink(run / "lock"));
  EXPECT_EQ(away.now(), away.before);
}

// A folder where a run belongs that the sweep did not make (it has no lock of a run) is
// named and left as it is; a folder made by a run is emptied as the run begins again,
// links in it removed as links.
TEST_F(Planted, OnlyTheSweepsOwnRunFolderIsEmptied) {
  fs::path results = fresh("results-own");
  outside away(dir / "away");
  fs::path handmade = results / "cells/set/p30-d0-r0.01/part-3-3";
  fs::remove_all(handmade);
  fs::create_directories(handmade);
  harness::put(handmade / "notes.txt", "mine\n");
  fs::path rerun = results / "cells/set/p30-d0-r0.01/part-1-2";
  fs::remove(rerun / "done");
  fs::create_directories(rerun / "sub");
  fs::create_symlink(away.dir, rerun / "sub" / "away");
  harness::result r = runsweep({"run", "plan.toml", "--out", results.string()}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(handmade.string() + " holds notes.txt, which maxnpv-sweep did not make"), std::string::npos) << r.err;
  EXPECT_EQ(entries(handmade), std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(fs::exists(rerun / "done"));
  EXPECT_FALSE(fs::exists(rerun / "sub"));
  EXPECT_EQ(away.now(), away.before);
}

}  // namespace
