// maxnpv-import: .sch files become .gpr files whose arcs the verifier reads back unchanged;
// malformed files are named, explained and not written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "gen/gen.h"
#include "support/publicshape.h"
#include "enumerate.h"
#include "import/sch.h"
#include "pipeline.h"
#include "scratch.h"
#include "verify/verify.h"

namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(FIXTURES) / "import";
// This folder is optional: the test that reads it skips itself when it is absent.
const fs::path benchmarks = fs::path(BENCHMARKS) / "rcpsp-max";

// psp1.sch has tabs and CRLF line ends like the public files, two resources, and the
// maximal lag 2 -> 1 [-6] as a negative arc.
const char* psp1gpr =
    "5 2\n"
    "3 4\n"
    "0 0 0 2  2 1 1 0  3 1 1 0\n"
    "4 2 1 2  4 1 1 4  5 1 1 4\n"
    "5 0 3 2  2 1 1 -6  5 1 1 5\n"
    "3 1 1 1  5 1 1 3\n"
    "0 0 0 0\n";

// The comparison is on the whole text, so spacing counts too. Numbers shift by one on the way: the
// file's arc 2 -> 1 [-6] appears in the row of activity 3 as successor 2 with lag -6.
TEST(Importer, WritesEveryArcAsAStartToStartRelation) {
  sch::project p;
  ASSERT_EQ(sch::parse(scratch::slurp(fixtures / "psp1.sch"), p), "");
  EXPECT_EQ(sch::gprtext(p), psp1gpr);
}

// The arcs of the .sch file, as the verifier's reader finds them in the written file.
void expectsamearcs(const sch::project& p, const fs::path& gpr) {
  // A failed ASSERT here leaves only this function, not the calling test. The check on prob.n has
  // to come before the loop, which uses j to index both prob and p.acts.
  verify::problem prob;
  ASSERT_EQ(verify::readgpr(gpr.string(), prob), "");
  ASSERT_EQ(prob.n, int(p.acts.size()));
  std::map<std::pair<int, int>, int> want, got;
  for (int j = 0; j < prob.n; ++j) {
    EXPECT_EQ(prob.dur[j], p.acts[j].dur);
    for (const sch::arc& a : p.acts[j].arcs) {
      // A file may name the same successor twice. Both lags are lower bounds on the same
      // start-to-start distance, so the larger one implies the other: lags 3 and 5 from 1 to 2
      // leave want[{1, 2}] = 5.
      auto [it, fresh] = want.emplace(std::make_pair(j, a.to), a.lag);
      if (!fresh) it->second = std::max(it->second, a.lag);
    }
    for (int s : prob.suc[j]) got[{j, s}] = prob.lag(j, s);
  }
  // Comparing whole maps catches an arc that was lost, one that was added and one whose lag
  // changed.
  EXPECT_EQ(got, want);
}

const char* valid =
    "2 1 0 0\n"         // line 1
    "0 1 1 1 [0]\n"     // line 2
    "1 1 1 2 [3]\n"     // line 3
    "2 1 1 3 [2]\n"     // line 4
    "3 1 0\n"           // line 5
    "0 1 0 0\n"         // line 6
    "1 1 3 2\n"         // line 7
    "2 1 2 1\n"         // line 8
    "3 1 0 0\n"         // line 9
    "4\n";              // line 10

// Replaces one line of the valid text, counted from 1. It steps over line - 1 newlines to find the
// start and keeps the line's own newline, so text comes without one and "" leaves a blank line.
// The line must be within 1..10, because the searches do not check for a miss.
std::string withline(int line, const std::string& text) {
  std::string all = valid;
  std::size_t from = 0;
  for (int l = 1; l < line; ++l) from = all.find('\n', from) + 1;
  std::size_t to = all.find('\n', from);
  return all.substr(0, from) + text + all.substr(to);
}

TEST(Importer, ReportsWhatIsMalformedAndWhere) {
  sch::project p;
  // The unchanged text has to parse first; otherwise a failure below could not be put down to the
  // one replaced line.
  ASSERT_EQ(sch::parse(valid, p), "");
  struct { int line; const char* text; const char* says; } cases[] = {
      {1, "2 1 1 0", "line 1: the number of non-renewable resources is 1"},
      {1, "32767 1 0 0", "line 1: the number of real activities is 32767, expected 0..32766"},
      {1, "2 1 0", "line 2: the activity number is 1, expected 0"},  // the next line's first field fills the header
      {3, "2 1 1 2 [3]", "line 3: the activity number is 2, expected 1"},
      {3, "1 2 1 2 [3]", "line 3: the number of modes of activity 1 is 2"},
      {3, "1 1 1 2 3", "line 3: the lag towards successor 2 of activity 1 must stand in brackets"},
      {3, "1 1 1 [2] [3]", "line 3: a successor of activity 1 must not stand in brackets"},
      {3, "1 1 1 7 [3]", "line 3: a successor of activity 1 is 7, expected 0..3"},
      {3, "1 1 1 1 [3]", "line 3: activity 1 names itself"},
      {3, "1 1 x 2 [3]", "line 3: 'x' is neither an integer nor a lag"},
      {3, "1 1 1 2 [3", "line 3: '[3' is neither"},
      {7, "1 1 -3 2", "line 7: the duration of activity 1 is -3"},
      {7, "1 1 3", "line 8: the activity number of a resource line is 1, expected 2"},
      {10, "", "line 9: the file ends before the availability of resource 1"},
      {10, "4 5", "line 10: unexpected data after the resource availabilities"},
  };
  for (auto& c : cases) {
    // The same project object goes into each parse, whatever the previous case left in it; only
    // the message is looked at.
    std::string why = sch::parse(withline(c.line, c.text), p);
    EXPECT_NE(why.find(c.says), std::string::npos) << "line " << c.line << " '" << c.text << "' gave: " << why;
  }
}

// An arc into the dummy start or out of the dummy end makes an instance the solver refuses:
// each such arc is named with its line, and nothing is written for the file.
TEST(Importer, ArcsIntoTheDummyStartOrOutOfTheDummyEnd) {
  // Successors come first and lags after them in the same order, so "2 0 [3] [-4]" means 2 with
  // lag 3 and 0 with lag -4. The arc 3 -> 0 breaks both rules, yet it is expected once, as an arc
  // into the start.
  struct { int line; const char* text; std::vector<std::string> says; } cases[] = {
      {3, "1 1 2 2 0 [3] [-4]", {"line 3: arc 1 -> 0 [-4] leads into the dummy start 0"}},
      {4, "2 1 2 0 3 [-1] [2]", {"line 4: arc 2 -> 0 [-1] leads into the dummy start 0"}},
      {5, "3 1 1 1 [-9]", {"line 5: arc 3 -> 1 [-9] leaves the dummy end 3"}},
      {5, "3 1 2 0 2 [-20] [0]",
       {"line 5: arc 3 -> 0 [-20] leads into the dummy start 0", "line 5: arc 3 -> 2 [0] leaves the dummy end 3"}},
  };
  scratch::dir d;
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = withline(c.line, c.text);
    sch::project p;
    // Such arcs are no syntax error: the parser accepts the text, and finding them is left to
    // dummyarcs.
    ASSERT_EQ(sch::parse(text, p), "");
    EXPECT_EQ(sch::dummyarcs(p), c.says);
    // written anyway, the verifier's reader (like the solver's) would refuse the file
    scratch::put(d / "D1.gpr", sch::gprtext(p));
    // D1.gpr lies directly in the scratch folder here, apart from out/, so it cannot disturb the
    // later check that the importer wrote no out/D1.gpr.
    verify::problem prob;
    EXPECT_NE(verify::readgpr((d / "D1.gpr").string(), prob).find("dummy"), std::string::npos);

    // All cases share one scratch folder. Without clearing it, an out/D2.gpr from the case before
    // would satisfy the check for this one.
    fs::remove_all(d / "in");
    fs::remove_all(d / "out");
    fs::create_directory(d / "in");
    scratch::put(d / "in/psp1.sch", text);
    // A sound neighbour shows that only the offending file is held back and the rest of the folder
    // is still converted.
    fs::copy_file(fixtures / "psp2.sch", d / "in/psp2.sch");
    scratch::result r = scratch::run(d.path(), IMPORT_EXE, "--out out in");
    // These tests expect status 1 when some file could not be written, and status 2 when the call
    // is refused before any file is written.
    EXPECT_EQ(r.status, 1);
    for (const std::string& arc : c.says) EXPECT_NE(r.err.find("in/psp1.sch: " + arc), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in/psp1.sch: not written: the solver refuses relations into the dummy start or out of the dummy end"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(d / "out/D1.gpr"));
    EXPECT_TRUE(fs::exists(d / "out/D2.gpr"));
    EXPECT_NE(r.out.find("1 written, 1 malformed or not written"), std::string::npos) << r.out;
  }
  // The counterpart: a project without such arcs must give an empty list, or the importer would
  // hold back good files.
  sch::project p;
  ASSERT_EQ(sch::parse(valid, p), "");
  EXPECT_TRUE(sch::dummyarcs(p).empty());
}

// psp3.sch and psp03.sch would both become D3.gpr: refused before anything is written.
TEST(Importer, TwoFilesForOneInstanceNumber) {
  scratch::dir d;
  fs::create_directories(d / "in");
  fs::create_directories(d / "more");
  // The contents are all the same and well formed, so the refusal can come only from the numbers
  // in the names, 3 and 03.
  for (const char* name : {"psp3.sch", "psp03.sch", "psp1.sch"}) fs::copy_file(fixtures / "psp1.sch", d / "in" / name);
  fs::copy_file(fixtures / "psp2.sch", d / "more/psp2.sch");
  scratch::result r = scratch::run(d.path(), IMPORT_EXE, "--out out more in");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("in/psp03.sch and in/psp3.sch would both be written as D3.gpr"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  // Even the output folder must not appear, which shows that the clash is found before any writing
  // starts.
  EXPECT_FALSE(fs::exists(d / "out"));

  // the same number from two folders, and from a folder and a file
  fs::remove(d / "in/psp03.sch");
  // Now in/ holds numbers 1, 2 and 3 without a clash of its own, and only the 2 in more/ collides.
  fs::copy_file(fixtures / "psp2.sch", d / "in/psp2.sch");
  r = scratch::run(d.path(), IMPORT_EXE, "--out out in more");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("in/psp2.sch and more/psp2.sch would both be written as D2.gpr"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(d / "out"));
  // one file named twice is no clash
  r = scratch::run(d.path(), IMPORT_EXE, "--out out in in/psp1.sch ./in/psp3.sch");
  // Five mentions come down to three files. Since ./in/psp3.sch is spelled differently from the
  // in/psp3.sch found through the folder, comparing the argument text alone would not be enough.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 written, 0 malformed"), std::string::npos) << r.out;
}

// A named pipe where a .gpr file should go would keep the importer waiting for a reader.
TEST(Importer, RefusesToWriteIntoWhatIsNoRegularFile) {
  scratch::dir d;
  fs::create_directories(d / "out");
  // The pipe takes the very name that psp1.sch maps to, so the importer meets it as its output
  // file.
  ASSERT_EQ(mkfifo((d / "out/D1.gpr").c_str(), 0600), 0);
  scratch::result r = scratch::run(d.path(), IMPORT_EXE, std::string("--out out '") + (fixtures / "psp1.sch").string() + "'", "", 20);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write out/D1.gpr: not a regular file"), std::string::npos) << r.err;
}

TEST(Importer, FolderModeSkipsMalformedFilesAndOthers) {
  scratch::dir d;
  // The path is put in quotes because it may contain spaces, which would split it into several
  // arguments.
  scratch::result r = scratch::run(d.path(), IMPORT_EXE, "--out out '" + fixtures.string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(scratch::slurp(d / "out/D1.gpr"), psp1gpr);
  EXPECT_TRUE(fs::exists(d / "out/D2.gpr"));
  EXPECT_FALSE(fs::exists(d / "out/D3.gpr"));
  EXPECT_NE(r.err.find("psp3.sch: line 3: the lag towards successor 2 of activity 1 must stand in brackets; not written"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("2 written, 1 malformed or not written"), std::string::npos) << r.out;
  // The exact count also shows that subfolders are not entered: the files in layouts/ would have
  // added D5.gpr and D6.gpr.
  EXPECT_EQ(std::distance(fs::directory_iterator(d / "out"), fs::directory_iterator{}), 2);

  sch::project p;
  ASSERT_EQ(sch::parse(scratch::slurp(fixtures / "psp2.sch"), p), "");
  expectsamearcs(p, d / "out/D2.gpr");
}

TEST(Importer, SingleFiles) {
  scratch::dir d;
  // The name holds no digits, so no instance number can be taken from it and the first call has to
  // ask for --number.
  fs::copy_file(fixtures / "psp1.sch", d / "odd name.sch");
  scratch::result r = scratch::run(d.path(), IMPORT_EXE, "'odd name.sch'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--number"), std::string::npos) << r.err;
  r = scratch::run(d.path(), IMPORT_EXE, "--number 7 'odd name.sch'");
  EXPECT_EQ(r.status, 0) << r.err;
  // Without --out the file lands in the folder the importer is run from.
  EXPECT_EQ(scratch::slurp(d / "D7.gpr"), psp1gpr);
  // The option may also follow the input, and the output folder is created when it does not exist.
  r = scratch::run(d.path(), IMPORT_EXE, std::string("'") + (fixtures / "psp2.sch").string() + "' --out sub");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(d / "sub/D2.gpr"));

  struct { const char* args; const char* says; } usage[] = {
      {"", "no input given"},
      {"missing.sch", "no such file or folder"},
      {"--number x psp1.sch", "expected an instance number"},
      {"--frobnicate", "unknown option"},
      {"--out", "needs a value"},
  };
  for (auto& u : usage) {
    r = scratch::run(d.path(), IMPORT_EXE, u.args);
    EXPECT_EQ(r.status, 2) << u.args;
    EXPECT_NE(r.err.find(u.says), std::string::npos) << u.args << ": " << r.err;
  }
  r = scratch::run(d.path(), IMPORT_EXE, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char* s : {"--out", "--number", "--quiet", "(.)"}) EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

// A folder of public instances and the exact number of files expected from it. The name serves as
// the output folder as well.
struct set {
  const char* name;
  int count;
};
const set sets[] = {{"sm_j10", 270}, {"sm_j20", 270}, {"sm_j30", 270}, {"ubo10", 90}, {"ubo20", 90}, {"ubo50", 90}};

// Every public instance converts, and the written arcs are the file's arcs.
TEST(Importer, PublicSetsRoundTrip) {
  if (!fs::is_directory(benchmarks)) GTEST_SKIP() << "no public sets at " << benchmarks;
  scratch::dir d;
  for (const set& s : sets) {
    SCOPED_TRACE(s.name);
    // A set that is not installed is passed over, and the others are still checked.
    if (!fs::is_directory(benchmarks / s.name)) continue;
    scratch::result r = scratch::run(d.path(), IMPORT_EXE, "--quiet --out " + std::string(s.name) + " '" +
                                                              (benchmarks / s.name).string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(s.count) + " written, 0 malformed"), std::string::npos) << r.out;
    // The whole set is converted, but only every seventh file is read back: 1, 8, ... 267 for a
    // set of 270, which makes 39 files, and 13 for a set of 90.
    for (int k = 1; k <= s.count; k += 7) {
      sch::project p;
      fs::path file = benchmarks / s.name / (std::string("psp") + std::to_string(k) + ".sch");
      ASSERT_EQ(sch::parse(scratch::slurp(file), p), "") << file;
      expectsamearcs(p, d / s.name / (std::string("D") + std::to_string(k) + ".gpr"));
    }
  }
}

// An instance in the public layout as the PSPLIB files write it (tabs, CRLF, lags in
// brackets after the successors): the generator's start-to-start distances as its arcs.
std::string publictext(const gen::instance& inst) {
  // The total includes both dummies, while the header of this layout counts real activities only,
  // hence total - 2 below.
  int total = int(inst.acts.size());
  std::vector<std::vector<gen::arc>> out(total);
  // The generator's arcs form one flat list, so they are first grouped by their start activity.
  // This needs each a.from to lie within 0..total - 1.
  for (const gen::arc& a : inst.arcs) out[a.from].push_back(a);
  std::ostringstream t;
  t << total - 2 << '\t' << inst.avail.size() << "\t0\t0\r\n";
  for (int j = 0; j < total; ++j) {
    t << j << "\t1\t" << out[j].size();
    // The two loops must run over the same group in the same order, since the nth bracket belongs
    // to the nth successor. Arcs 5 -> 7 with lag 3 and 5 -> 9 with lag -4 give the fields 5, 1, 2,
    // 7, 9, [3], [-4].
    for (const gen::arc& a : out[j]) t << '\t' << a.to;
    for (const gen::arc& a : out[j]) t << "\t[" << a.lag << ']';
    t << "\r\n";
  }
  for (int j = 0; j < total; ++j) {
    t << j << "\t1\t" << inst.acts[j].dur;
    for (int r : inst.acts[j].req) t << '\t' << r;
    t << "\r\n";
  }
  for (std::size_t q = 0; q < inst.avail.size(); ++q) t << (q ? "\t" : "") << inst.avail[q];
  t << "\r\n";
  return t.str();
}

// The public set of 1000 real activities is not at hand: stand-ins of its shape (strong
// components of minimal lags forward and maximal lags back, about 11 arcs an activity),
// written in its layout, convert, and the written arcs are the generator's.
TEST(Importer, PublicShapeOf1000ActivitiesRoundTrip) {
  gen::params p;
  p.acts = {1000, 1000};
  publicshape(p, {18, 26});
  // An empty answer means the parameters are accepted; generating from refused ones would make the
  // rest of the test meaningless.
  ASSERT_EQ(gen::check(p), "");
  scratch::dir d;
  std::filesystem::create_directories(d / "ubo1000");
  std::vector<gen::instance> made;
  for (int k = 1; k <= 3; ++k) {
    // The instances are kept, because they are the reference for the written files. Number k goes
    // into the generator, into pspk.sch and so into Dk.gpr, and made[k - 1] is its counterpart.
    made.push_back(gen::generate(p, k));
    std::string name = std::string("psp") + std::to_string(k) + ".sch";
    scratch::put(d / "ubo1000" / name, publictext(made.back()));
  }
  scratch::result r = scratch::run(d.path(), IMPORT_EXE, "--quiet --out gpr ubo1000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 written, 0 malformed"), std::string::npos) << r.out;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("instance " + std::to_string(k));
    const gen::instance& inst = made[k - 1];
    verify::problem prob;
    // 1002 is the 1000 real activities plus the two dummies.
    ASSERT_EQ(verify::readgpr((d / "gpr" / (std::string("D") + std::to_string(k) + ".gpr")).string(), prob, 1002), "");
    ASSERT_EQ(prob.n, 1002);
    std::map<std::pair<int, int>, int> want, got;
    // Unlike expectsamearcs, this keeps the last lag of a repeated pair rather than the largest,
    // so it relies on the generator naming a pair once.
    for (const gen::arc& a : inst.arcs) want[{a.from, a.to}] = a.lag;
    for (int j = 0; j < prob.n; ++j) {
      EXPECT_EQ(prob.dur[j], inst.acts[j].dur) << "activity " << j;
      for (int s : prob.suc[j]) got[{j, s}] = prob.lag(j, s);
    }
    // Equal maps prove little if both are nearly empty. At about 11 arcs an activity some 11000
    // are due, so 5000 is a wide lower bound that still catches a generator gone sparse.
    EXPECT_GT(want.size(), 5000u);
    EXPECT_EQ(got, want);
  }
}

}  // namespace

namespace {

const fs::path layouts = fixtures / "layouts";

// The project of layouts/ as the solver reads it: every successor a start-to-start relation
// whose lag is the predecessor's duration, written out by hand from the fixtures' columns.
const char* layoutsgpr =
    "6 2\n"
    "4 3\n"
    "0 0 0 2  2 1 1 0  3 1 1 0\n"
    "3 2 1 1  4 1 1 3\n"
    "2 1 3 2  4 1 1 2  5 1 1 2\n"
    "4 3 0 1  6 1 1 4\n"
    "1 0 2 1  6 1 1 1\n"
    "0 0 0 0\n";

// Ties a fixture to the parser for its layout, so that one test body can serve both.
struct layoutcase {
  const char* file;
  std::string (*parse)(const std::string&, sch::project&);
  int needed;  // lines up to the last one that holds data
};
// Both files describe the same project, which is why both are held against layoutsgpr. The line
// counts must be adjusted when a fixture gains or loses lines before its last data.
const layoutcase layoutcases[] = {{"j4_5.sm", sch::parsesm, 38}, {"pat6.rcp", sch::parsercp, 10}};

// Splits a text into lines that each end in a newline, so joining them gives the text back. A last
// line without a newline gains one, and an empty text gives no lines.
std::vector<std::string> linesof(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l + "\n");
  return out;
}

// A file cut after any line: refused, with the line where it ends, until the last line that
// holds data is in; from there on the whole project.
TEST(ImporterLayouts, EveryCutShortFileIsRefused) {
  for (const layoutcase& c : layoutcases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> lines = linesof(scratch::slurp(layouts / c.file));
    std::string text;
    // The text grows by one line per round, from empty at kept = 0 to the complete file at kept =
    // lines.size(), which is why the loop includes the upper bound.
    for (std::size_t kept = 0; kept <= lines.size(); ++kept) {
      SCOPED_TRACE("the first " + std::to_string(kept) + " lines");
      sch::project p;
      std::string why = c.parse(text, p);
      if (int(kept) >= c.needed) {
        EXPECT_EQ(why, "");
        EXPECT_EQ(sch::gprtext(p), layoutsgpr);
      } else {
        // the line of the last field read (blank lines after it hold none)
        std::smatch m;
        ASSERT_TRUE(std::regex_search(why, m, std::regex("^line ([0-9]+): the file ends before "))) << why;
        EXPECT_LE(std::stoul(m[1].str()), std::max<std::size_t>(kept, 1)) << why;
        // The reported line may be one behind the cut when the last line kept is blank: with 7
        // lines kept, 6 and 7 are accepted. The 1 is added on the left because kept - 1 would wrap
        // around at kept = 0.
        EXPECT_GE(std::stoul(m[1].str()) + 1, kept) << why;
      }
      // The last round has no further line to add.
      if (kept < lines.size()) text += lines[kept];
    }
  }
}

std::string replaced(const fs::path& file, int line, const std::string& with) {
  std::vector<std::string> lines = linesof(scratch::slurp(file));
  lines.at(line - 1) = with + "\n";
  std::string all;
  for (const std::string& l : lines) all += l;
  return all;
}

TEST(ImporterLayouts, ReportsWhatIsMalformedAndWhere) {
  // In .sm files the fields are counted within each line, so a missing one is reported on its own
  // line. Both layouts number activities from 1, hence ranges such as 1..6 where the .sch messages
  // begin at 0. In the last case, duration, two requirements and a successor count of 0 make four
  // fields, and the fifth is one too many.
  struct { const char* file; int line; const char* text; const char* says; } cases[] = {
      {"j4_5.sm", 6, "jobs (incl. supersource/sink ):  1", "line 6: the number of jobs is 1, expected 2..32768"},
      {"j4_5.sm", 6, "jobs (incl. supersource/sink ):", "line 6: the number of jobs is missing"},
      {"j4_5.sm", 6, "jobz : 6", "the file ends before the line 'jobs'"},
      {"j4_5.sm", 10, "  - nonrenewable  :  1   N", "line 10: the number of nonrenewable resources is 1, expected 0"},
      {"j4_5.sm", 11, "  - doubly constrained  :  2   D", "line 11: the number of doubly constrained resources is 2"},
      {"j4_5.sm", 20, "   2        1          1           4  5", "line 20: job 2 has 1 successors but 2 are listed"},
      {"j4_5.sm", 20, "   3        1          1           4", "line 20: the job number of a precedence line is 3, expected 2"},
      {"j4_5.sm", 20, "   2        2          1           4", "line 20: the number of modes of job 2 is 2, expected 1"},
      {"j4_5.sm", 20, "   2        1          1           7", "line 20: a successor of job 2 is 7, expected 1..6"},
      {"j4_5.sm", 20, "   2        1          1           2", "line 20: job 2 names itself as a successor"},
      {"j4_5.sm", 20, "   2        1          1           x", "line 20: 'x' in the precedence line of job 2 is not an integer"},
      {"j4_5.sm", 20, "   2        1", "line 20: the precedence line of job 2 needs"},
      {"j4_5.sm", 24, "   6        1          0\n   7        1          0", "line 25: expected the line 'REQUESTS/DURATIONS:'"},
      {"j4_5.sm", 34, "  6      1     0       0    0\n  7      1     0       0    0",
       "line 35: expected the line 'RESOURCEAVAILABILITIES:'"},
      {"j4_5.sm", 31, "  3      1     -2       1    3", "line 31: the duration of job 3 is -2"},
      {"j4_5.sm", 31, "  3      1     2       1", "line 31: the request line of job 3 has 4 fields, expected 5"},
      {"j4_5.sm", 31, "  3      1     2       1    -3", "line 31: a resource requirement of job 3 is -3"},
      {"j4_5.sm", 38, "    4", "line 38: 1 resource availabilities, expected 2"},
      {"j4_5.sm", 39, "7", "line 39: unexpected data after the resource availabilities"},
      {"pat6.rcp", 1, "six\t2", "line 1: 'six' is neither an integer"},
      {"pat6.rcp", 1, "1\t2", "line 1: the number of activities is 1, expected 2..32768"},
      {"pat6.rcp", 2, "4\t-3", "line 2: the availability of resource 2 is -3"},
      {"pat6.rcp", 6, "3\t2\t1\t1\t9", "line 6: a successor of activity 2 is 9, expected 1..6"},
      {"pat6.rcp", 6, "3\t2\t1\t1\t2", "line 6: activity 2 names itself as a successor"},
      {"pat6.rcp", 6, "3\t2\t1\t1\t[4]", "line 6: a successor of activity 2 must not stand in brackets"},
      {"pat6.rcp", 7, "2\t1\t3\t2\t4\t5.5", "line 7: '5.5' is neither an integer"},
      {"pat6.rcp", 10, "0\t0\t0\t0\t0", "line 10: unexpected data after the last activity"},
  };
  for (auto& c : cases) {
    sch::project p;
    std::string text = replaced(layouts / c.file, c.line, c.text);
    std::string why = (std::string(c.file).ends_with(".sm") ? sch::parsesm : sch::parsercp)(text, p);
    EXPECT_NE(why.find(c.says), std::string::npos) << c.file << " line " << c.line << " '" << c.text << "' gave: " << why;
  }
}

// The layouts are found in a folder by their endings and numbered by the last digits of the
// name; the written files solve, and the verifier's optimum is the enumerated one.
TEST(ImporterLayouts, FolderConvertsAndSolves) {
  scratch::dir d;
  fs::create_directories(d / "in");
  for (const char* f : {"j4_5.sm", "pat6.rcp"}) fs::copy_file(layouts / f, d / "in" / f);
  // A file with another ending must be passed over without counting as malformed; otherwise the
  // status would be 1.
  scratch::put(d / "in/readme.txt", "not an instance\n");
  scratch::result r = scratch::run(d.path(), IMPORT_EXE, "--out set in");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 written, 0 malformed"), std::string::npos) << r.out;
  // j4_5.sm becomes number 5, not 4 or 45, because only the last run of digits counts.
  EXPECT_EQ(scratch::slurp(d / "set/D5.gpr"), layoutsgpr);
  EXPECT_EQ(scratch::slurp(d / "set/D6.gpr"), layoutsgpr);
  EXPECT_EQ(std::distance(fs::directory_iterator(d / "set"), fs::directory_iterator{}), 2);

  struct { int pctneg, dlextra; double rate; } runs[] = {{0, 0, 0.01}, {50, 3, 0.05}, {100, 6, 0.1}};
  for (auto& c : runs) {
    SCOPED_TRACE("pctneg " + std::to_string(c.pctneg) + " dlextra " + std::to_string(c.dlextra));
    // 5 and 6 are the instance numbers just written, and both must agree between solver and
    // verifier.
    verdicts v = solveandverify(d / "set", 5, 6, c.pctneg, c.dlextra, c.rate, 120);
    EXPECT_EQ(v.solver, 0) << v.solverout;
    EXPECT_EQ(v.agree, 2) << v.report;
    EXPECT_EQ(v.differ, 0) << v.report;
    // The reference is built from D5.gpr alone. D6.gpr has the same text, so both solver rows
    // below are held to this one value.
    verify::problem p;
    ASSERT_EQ(verify::readgpr((d / "set/D5.gpr").string(), p), "");
    verify::drawcashflows(p, c.pctneg);
    ASSERT_TRUE(verify::settemporal(p, c.dlextra));
    enumerated all = enumerate(p, c.rate);
    // An enumeration that gave up has not seen every schedule, so its value could not serve as the
    // true optimum.
    ASSERT_TRUE(all.feasible && !all.gaveup);
    verify::optimum opt = verify::solve(p, c.rate);
    ASSERT_EQ(opt.status, verify::outcome::optimal) << opt.note;
    // The tolerance is relative for large values and absolute below 1: a value of 250 allows
    // 2.5e-7, a value of 0.3 allows 1e-9.
    EXPECT_NEAR(opt.npv, all.npv, 1e-9 * std::max(1.0, std::fabs(all.npv)));
    // the solver's rows print the value to two decimals
    std::istringstream rows(scratch::slurp(d / "set/output.txt"));
    int found = 0;
    for (std::string line; std::getline(rows, line);) {
      int k = 0, passes = 0;
      double value = 0;
      // Lines that do not begin with three numbers are no result rows and are skipped.
      if (std::sscanf(line.c_str(), "%d %d %lf", &k, &passes, &value) != 3) continue;
      // Rounding to two decimals moves a value by at most 0.005; the small extra covers
      // floating-point error at that edge.
      EXPECT_NEAR(value, all.npv, 0.005 + 1e-9) << line;
      found += k == 5 || k == 6;
    }
    // Without this count a file with no readable row would pass. It also requires output.txt to
    // hold the rows of this run only, since rows left from an earlier one would raise the count.
    EXPECT_EQ(found, 2);
  }
}

// An arc into the dummy start is named with the file's own numbering; a single file takes
// its number from the name or from --number.
TEST(ImporterLayouts, DummyArcsAndSingleFiles) {
  scratch::dir d;
  // Job 3 lasts 2, and in this layout the lag is the predecessor's duration, so the added
  // successor 1 is reported as arc 3 -> 1 [2].
  scratch::put(d / "back.sm", replaced(layouts / "j4_5.sm", 21, "   3        1          3           4   5   1"));
  scratch::result r = scratch::run(d.path(), IMPORT_EXE, "--number 2 back.sm");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("back.sm: line 21: arc 3 -> 1 [2] leads into the dummy start 1"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(d / "D2.gpr"));

  // The new name has no digits, so the number must again come from --number.
  fs::copy_file(layouts / "pat6.rcp", d / "pat.rcp");
  r = scratch::run(d.path(), IMPORT_EXE, "pat.rcp");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--number"), std::string::npos) << r.err;
  r = scratch::run(d.path(), IMPORT_EXE, "--number 9 pat.rcp");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch::slurp(d / "D9.gpr"), layoutsgpr);
  r = scratch::run(d.path(), IMPORT_EXE, std::string("'") + (layouts / "j4_5.sm").string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch::slurp(d / "D5.gpr"), layoutsgpr);

  r = scratch::run(d.path(), IMPORT_EXE, "--help");
  for (const char* s : {".sm", ".rcp", "finish-to-start", "last digits"}) EXPECT_NE(r.out.find(s), std::string::npos) << s;

  // a malformed file in a folder is named with its line and left out; the rest is written
  fs::create_directories(d / "mixed");
  fs::copy_file(layouts / "j4_5.sm", d / "mixed/j4_5.sm");
  scratch::put(d / "mixed/cut7.rcp", scratch::slurp(layouts / "pat6.rcp").substr(0, 20));
  r = scratch::run(d.path(), IMPORT_EXE, "--out mixedout mixed");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("mixed/cut7.rcp: line 4: the file ends before a successor of activity 1; not written"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("1 written, 1 malformed or not written"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(d / "mixedout/D5.gpr"));
  EXPECT_FALSE(fs::exists(d / "mixedout/D7.gpr"));

  // j301_1.sm and j302_1.sm would both be D1.gpr
  fs::create_directories(d / "j30");
  // The last digits of both names are 1, whatever stands before the underscore, so converting such
  // a folder as a whole is refused.
  for (const char* f : {"j301_1.sm", "j302_1.sm"}) fs::copy_file(layouts / "j4_5.sm", d / "j30" / f);
  r = scratch::run(d.path(), IMPORT_EXE, "--out out j30");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("j30/j301_1.sm and j30/j302_1.sm would both be written as D1.gpr"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(d / "out"));
}

}  // namespace
