// The solver's files read back: every record kind of output.txt, a file cut anywhere, the
// answers as the dialogue takes them, the degenerate-mode lines; and the statistics line
// recomputed from the records held against the solver's own code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "collect/collect.h"
#include "run/run.h"
#include "scratch.h"
#include "store/store.h"

namespace {

using collect::status;

const char* sample =
    "\n"
    "    1     2    88.75      0.0000\n"
    "    2    problem not found\n"
    "    3    too many activities\n"
    "    4    invalid instance: line 7: successor 13 of activity 5 is outside 1..12\n"
    "    5    no feasible schedule: cycle of positive length through activities 3, 4\n"
    "   16 12345 -1234567.89   1234.5678\n"
    "   17    invalid instance: \n"
    "   18    no feasible schedule: two  spaces, and one at the end \n"
    "\n"
    " Average computation time (seconds)    :  617.284  (standard deviation :  872.956)";

TEST(OutputFile, EveryRecordKindKeepsItsText) {
  collect::outputfile out;
  ASSERT_EQ(collect::readoutput(sample, out), "");
  ASSERT_EQ(out.records.size(), 8u);
  struct {
    int instance;
    status st;
    const char *passes, *npv, *seconds, *reason;
  } want[] = {
      {1, status::optimal, "2", "88.75", "0.0000", ""},
      {2, status::notfound, "", "", "", ""},
      {3, status::toomany, "", "", "", ""},
      {4, status::invalid, "", "", "", "line 7: successor 13 of activity 5 is outside 1..12"},
      {5, status::infeasible, "", "", "", "cycle of positive length through activities 3, 4"},
      {16, status::optimal, "12345", "-1234567.89", "1234.5678", ""},
      {17, status::invalid, "", "", "", ""},
      {18, status::infeasible, "", "", "", "two  spaces, and one at the end "},
  };
  for (std::size_t i = 0; i < 8; ++i) {
    const collect::record& r = out.records[i];
    EXPECT_EQ(r.instance, want[i].instance);
    EXPECT_EQ(r.st, want[i].st);
    EXPECT_EQ(r.passes, want[i].passes);
    EXPECT_EQ(r.npv, want[i].npv);
    EXPECT_EQ(r.seconds, want[i].seconds);
    EXPECT_EQ(r.reason, want[i].reason);
  }
  EXPECT_EQ(out.avgtime, "617.284");
  EXPECT_EQ(out.stdev, "872.956");
}

// A file cut at any byte is refused: the statistics line comes last and whole.
TEST(OutputFile, CutAnywhereIsRefused) {
  std::string text = sample;
  collect::outputfile out;
  for (std::size_t cut = 0; cut < text.size(); ++cut)
    EXPECT_NE(collect::readoutput(text.substr(0, cut), out), "") << "cut at " << cut << ": '" << text.substr(0, cut) << "'";
  struct {
    const char* text;
    const char* says;
  } bad[] = {
      {"\n    1     2    88.75\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)",
       "line 2: not a record the solver writes"},
      {"\n    x     2    88.75      0.0000\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)",
       "line 2: no instance number"},
      {"\n    1     2    88.75      0.0000\n    2     3    8", "no statistics line at the end"},
      {"\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)\n    1     2    88.75      0.0000",
       "line 4: text after the statistics line"},
      {"\n\n Average computation", "line 3: the statistics line is cut short"},
      {"", "no statistics line at the end"},
      // Two malformed records: the first is the one named.
      {"\n    1     2    88.7      0.0000\n    x     2    88.75      0.0000\n\n Average computation time (seconds)    :"
       "    0.000  (standard deviation :    0.000)",
       "line 2: the value 88.7 is not one"},
  };
  for (auto& b : bad) EXPECT_NE(collect::readoutput(b.text, out).find(b.says), std::string::npos) << b.text;
}

// Only what the solver's formats print is a record: "%5d %5d %8.2lf %11.4f" for a solved
// instance, "%5d    " and the words of a failure. Anything else is named, with its line,
// and the cell is left out; a reason that a spreadsheet would take for a formula never
// reaches results.csv.
TEST(OutputFile, RecordsTheSolverNeverWritesAreNamed) {
  const std::string stats = "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";
  struct {
    const char* record;
    const char* says;
  } bad[] = {
      {"    1     2 -1e308      0.0000", "the value -1e308 is not one the solver writes (fixed point, two decimals)"},
      {"    1     2    88.7      0.0000", "the value 88.7 is not one"},
      {"    1     2  0088.75      0.0000", "the value 0088.75 is not one"},
      {"    1     2    88.75 1e30", "the CPU time 1e30 is not one the solver writes (fixed point, four decimals, not negative)"},
      {"    1     2    88.75     -0.0001", "the CPU time -0.0001 is not one"},
      {"    1     2    88.75      0.00001", "the CPU time 0.00001 is not one"},
      {"    1    -2    88.75      0.0000", "the pass count -2 is not one the solver writes"},
      {"    1  2    88.75      0.0000", "the fields do not stand in the solver's widths"},
      {" 1     2    88.75      0.0000", "the fields do not stand in the solver's widths"},
      {"    1     2    88.75      0.0000 ", "the fields do not stand in the solver's widths"},
      {"    1\t2    88.75      0.0000", "the fields do not stand in the solver's widths"},
      {"   +1     2    88.75      0.0000", "no instance number"},
      {"=1+2", "no instance number"},
      {"    1   problem not found", "not a record the solver writes"},
      {"    1    problem not found ", "not a record the solver writes"},
      {"    1    invalid instance: =HYPERLINK(\"http://x\")", "a reason that begins with '='"},
      {"    1    no feasible schedule: @SUM(A1)", "a reason that begins with '@'"},
      {"    1    invalid instance: +1+1", "a reason that begins with '+'"},
      {"    1    invalid instance: -1+1", "a reason that begins with '-'"},
      {"    1    invalid instance: a bell\a", "a reason with a control character"},
  };
  collect::outputfile out;
  for (auto& b : bad) {
    std::string text = "\n    3    problem not found\n" + std::string(b.record) + stats;
    std::string why = collect::readoutput(text, out);
    EXPECT_EQ(why.rfind("line 3: ", 0), 0u) << b.record << ": " << why;
    EXPECT_NE(why.find(b.says), std::string::npos) << b.record << ": " << why;
  }
  for (const char* line : {" Average computation time (seconds)    : 0.000  (standard deviation : 0.000)",
                           " Average computation time (seconds)    :     1e30  (standard deviation :    0.000)",
                           " Average computation time (seconds)    :   -0.001  (standard deviation :    0.000)",
                           " Average computation time (seconds)    :    0.000  (standard deviation :    0.0000)"})
    EXPECT_EQ(collect::readoutput(std::string("\n    1    problem not found\n\n") + line, out),
              "line 4: the statistics line is not the solver's")
        << line;

  // Fields wider than their width stand unpadded, as printf leaves them; a tiny negative
  // value prints as -0.00.
  ASSERT_EQ(collect::readoutput("\n100000 123456    -0.00 123456.7890" + stats, out), "");
  ASSERT_EQ(out.records.size(), 1u);
  EXPECT_EQ(out.records[0].instance, 100000);
  EXPECT_EQ(out.records[0].passes, "123456");
  EXPECT_EQ(out.records[0].npv, "-0.00");
  EXPECT_EQ(out.records[0].seconds, "123456.7890");
}

// A file that went through CR LF line ends reads as the solver wrote it: no reason ends
// in the CR.
TEST(OutputFile, CrLfLineEndsReadAsTheSolverWroteThem) {
  std::string text;
  for (const char* c = sample; *c; ++c) text += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  collect::outputfile plain, crlf;
  ASSERT_EQ(collect::readoutput(sample, plain), "");
  ASSERT_EQ(collect::readoutput(text, crlf), "");
  ASSERT_EQ(crlf.records.size(), plain.records.size());
  for (std::size_t i = 0; i < plain.records.size(); ++i) {
    EXPECT_EQ(crlf.records[i].reason, plain.records[i].reason);
    EXPECT_EQ(crlf.records[i].seconds, plain.records[i].seconds);
  }
  EXPECT_EQ(crlf.stdev, "872.956");
}

TEST(OutputFile, AnswersAsTheDialogueTakesThem) {
  collect::answers a;
  // A reply that is not a number is asked again by the dialogue, so the next one counts.
  ASSERT_EQ(collect::readanswers("1\n12\nfifty 50\n10 0.0100\n", a), "");
  EXPECT_EQ(a.first, 1);
  EXPECT_EQ(a.last, 12);
  EXPECT_EQ(a.pctneg, 50);
  EXPECT_EQ(a.dlextra, 10);
  EXPECT_EQ(a.rate, "0.0100");
  EXPECT_NE(collect::readanswers("1 12 50 10", a), "");
  EXPECT_NE(collect::readanswers("1 12 50 10 x", a), "");
}

TEST(OutputFile, DegenerateLines) {
  std::set<int> found = collect::degenerate(
      "maxnpv: D3: degenerate mode entered in pass 4\n"
      "maxnpv: D12: degenerate mode (run length 7)\n"
      "maxnpv: D5: something else\n"
      " maxnpv: D6: degenerate mode, not at the start of the line\n"
      "maxnpv: Dx: degenerate mode\n"
      "\nmaxnpv: D-1: degenerate mode");
  EXPECT_EQ(found, (std::set<int>{3, 12, -1}));
}

// The solver's own printresult and printsummary, on times as it prints them, write the
// statistics line that solverstats computes from the records: same types, same order.
TEST(OutputFile, StatisticsAsTheSolverComputesThem) {
  char dir[] = "/tmp/collectstatsXXXXXX";  // short: outname holds 52 characters
  ASSERT_NE(mkdtemp(dir), nullptr);
  struct removed {
    const char* dir;
    ~removed() { std::filesystem::remove_all(dir); }
  } whenleft{dir};
  std::string file = std::string(dir) + "/o";
  ASSERT_LT(file.size(), sizeof outname);
  std::mt19937_64 draw(20260);
  std::uniform_int_distribution<int> count(0, 400), kind(0, 5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int trials = 2000, mismatches = 0;
  std::string first;
  std::fflush(stdout);
  int console = dup(1);
  FILE* sink = std::fopen("/dev/null", "w");
  dup2(fileno(sink), 1);  // the solver's console rows
  for (int t = 0; t < trials; ++t) {
    std::strcpy(outname, file.c_str());
    outfile = std::fopen(outname, "w");
    sumtime = 0, sumsq = 0, nrsolved = 0;
    int n = count(draw);
    // Times over several orders of magnitude, many printing as 0.0000, some all equal.
    double scale = std::pow(10.0, -5 + 8 * unit(draw));
    bool equal = kind(draw) == 0;
    std::vector<collect::record> recs(n);
    for (int i = 0; i < n; ++i) {
      probnr = i + 1;
      collect::record& r = recs[i];
      r.instance = probnr;
      if (kind(draw) == 5) {
        r.st = status::notfound;
        std::fprintf(outfile, "\n%5d    problem not found", probnr);
        continue;
      }
      float drawn = float(equal ? scale : scale * unit(draw));
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", (double)drawn);
      // The solver's elapsed is the time as its record prints it, so both sides hold
      // the same float.
      elapsed = std::strtof(text, nullptr);
      iter = 1 + i, npv = 10.5;
      printresult(1);
      r.seconds = text;
    }
    std::fclose(outfile);
    outfile = nullptr;
    ASSERT_EQ(printsummary(), 1);
    collect::outputfile out;
    ASSERT_EQ(collect::readoutput(scratch::slurp(file), out), "");
    std::vector<const collect::record*> ptrs;
    for (const collect::record& r : recs) ptrs.push_back(&r);
    collect::stats s = collect::solverstats(ptrs);
    if (collect::figure(s.avgtime) != out.avgtime || collect::figure(s.stdev) != out.stdev) {
      if (mismatches++ == 0)
        first = "trial " + std::to_string(t) + ": " + collect::figure(s.avgtime) + " (" + collect::figure(s.stdev) +
                ") against the solver's " + out.avgtime + " (" + out.stdev + ")";
    }
  }
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  std::fclose(sink);
  EXPECT_EQ(mismatches, 0) << first;
}

}  // namespace
