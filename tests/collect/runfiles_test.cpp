// The files beside output.txt read back: digests against the standard's values and
// sha256sum, CSV fields, instances.csv held against output.txt, the verifier's lines of
// both methods, the time-limit record, and figures to three significant digits.
#include <gtest/gtest.h>

#include <random>

#include "collect/collect.h"
#include "scratch.h"

namespace {

using collect::status;

TEST(RunFiles, Sha256OfTheStandardsExamplesAndOfSha256sum) {
  struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (auto& c : cases) EXPECT_EQ(collect::sha256hex(c.text), c.digest) << c.text.substr(0, 60);
  // Every length around the block's edges (55, 56, 64 bytes, ...), against sha256sum.
  scratch::dir d;
  std::mt19937 draw(17);
  std::string list, texts[130];
  for (int n = 0; n < 130; ++n) {
    for (int i = 0; i < n; ++i) texts[n] += char(draw() & 0xff);
    std::string name = "f";
    name += std::to_string(n);  // piece by piece: GCC 12 warns (-Wrestrict, wrongly) on the sum
    scratch::put(d / name, texts[n]);
  }
  scratch::result r = scratch::run(d.path(), "/bin/sh", "-c 'for n in $(seq 0 129); do sha256sum f$n; done'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  for (int n = 0; n < 130; ++n) {
    std::string digest, name;
    in >> digest >> name;
    EXPECT_EQ(collect::sha256hex(texts[n]), digest) << n << " bytes";
  }
}

TEST(RunFiles, CsvAsRfc4180WritesIt) {
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> rows;
  ASSERT_EQ(collect::readcsv("a,b,c\n1,\"x, y\",\n\"say \"\"q\"\"\",\"two\nlines\",3\r\n", head, rows), "");
  EXPECT_EQ(head, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "x, y", ""}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"say \"q\"", "two\nlines", "3"}));
  struct {
    const char* text;
    const char* says;
  } bad[] = {{"a,b\n1,2,3\n", "a row of 3 fields under a header of 2"},
             {"a\nx\"y\n", "line 2: a quote inside a field"},
             {"a\n\"x\"y\n", "line 2: text after a closing quote"},
             {"a\n\"open\n", "a quote left open"},
             {"", "no header line"}};
  for (auto& b : bad) EXPECT_NE(collect::readcsv(b.text, head, rows).find(b.says), std::string::npos) << b.text;
}

// A run of solved records 1..3 and a failure at 4, as output.txt held them.
collect::run threerecords() {
  collect::run r;
  const char* seconds[] = {"0.0000", "0.0012", "1.5000"};
  for (int k = 1; k <= 4; ++k) {
    collect::record rec;
    rec.instance = k;
    if (k == 4) rec.st = status::notfound;
    else rec.passes = std::to_string(10 * k), rec.npv = "1.00", rec.seconds = seconds[k - 1];
    r.out.records.push_back(rec);
  }
  return r;
}

// instances.csv is taken by its columns' names, row by row against output.txt: the same
// solved instances, passes and (to output.txt's four decimals) times; anything else is
// named, and no time of it is taken.
TEST(RunFiles, InstancesCsvHeldAgainstOutput) {
  const std::string head = "instance,direction,root,deadline,value,passes,cpu_ns,repeats,cpu_ns_median,later\n";
  const std::string good = head + "1,forward,1,9,1,10,2500,5,2400,x\n2,forward,1,9,1,20,1300000,5,1200321,x\n"
                                  "3,forward,1,9,1,30,1500000000,5,1499960000,x\n";
  collect::run r = threerecords();
  ASSERT_EQ(collect::readinstancescsv(good, r), "");
  EXPECT_TRUE(r.finetimes);
  EXPECT_EQ(r.out.records[0].cpuns, "2500");
  EXPECT_EQ(r.out.records[0].cpunsmedian, "2400");
  EXPECT_EQ(r.out.records[1].repeats, "5");
  EXPECT_EQ(r.out.records[3].cpuns, "");
  bool fine = false;
  EXPECT_DOUBLE_EQ(collect::searchseconds(r.out.records[1], fine), 1200321e-9);
  EXPECT_TRUE(fine);
  // Without repeats and median (a file of the first form): the one search's time.
  r = threerecords();
  ASSERT_EQ(collect::readinstancescsv("instance,passes,cpu_ns\n1,10,20\n2,20,1200000\n3,30,1500000000\n", r), "");
  EXPECT_EQ(r.out.records[0].cpunsmedian, "20");
  EXPECT_EQ(r.out.records[0].repeats, "1");

  struct {
    std::string text;
    const char* says;
  } bad[] = {
      {"instance,passes\n1,10\n", "no columns instance, passes and cpu_ns"},
      {head + "1,forward,1,9,1,11,2500,5,2400,x\n", "row 2: instance 1 made 11 passes, output.txt says 10"},
      {head + "4,forward,1,9,1,10,2500,5,2400,x\n", "row 2: instance 4 has no solved record"},
      {head + "2,forward,1,9,1,20,1300000,5,1600000,x\n", "row 2: instance 2 took 1600000 ns, output.txt says 0.0012 s"},
      {head + "1,forward,1,9,1,10,-5,5,2400,x\n", "the cpu_ns -5 is not a whole number"},
      {head + "1,forward,1,9,1,10,5,0,2400,x\n", "the repeats 0 is not 1 or more"},
      {head + "1,forward,1,9,1,10,2500,5,2400,x\n1,forward,1,9,1,10,2500,5,2400,x\n", "instance 1 a second time"},
      {head + "1,forward,1,9,1,10,2500,5,2400,x\n", "instance 2 is solved in output.txt but has no row"},
  };
  for (auto& b : bad) {
    r = threerecords();
    std::string why = collect::readinstancescsv(b.text, r);
    EXPECT_NE(why.find(b.says), std::string::npos) << b.text << ": " << why;
    EXPECT_FALSE(r.finetimes);
    for (const collect::record& rec : r.out.records) EXPECT_EQ(rec.cpunsmedian, "") << b.text;
  }
}

// The new record of output.txt: "%5d    time limit %g s", the limit as given.
TEST(RunFiles, TimeLimitRecord) {
  const std::string stats = "\n\n Average computation time (seconds)    :    0.000  (standard deviation :    0.000)";
  collect::outputfile out;
  ASSERT_EQ(collect::readoutput("\n    3    time limit 2.5 s\n   14    time limit 1e-05 s" + stats, out), "");
  ASSERT_EQ(out.records.size(), 2u);
  EXPECT_EQ(out.records[0].st, status::timelimit);
  EXPECT_EQ(out.records[0].reason, "the search reached its limit of 2.5 s of CPU time");
  EXPECT_EQ(out.records[1].reason, "the search reached its limit of 1e-05 s of CPU time");
  EXPECT_STREQ(collect::statusname(status::timelimit), "time limit");
  for (const char* line : {"    3    time limit 2.50 s", "    3    time limit 2.5s", "    3    time limit -1 s",
                           "    3    time limit 0 s", "    3    time limit x s", "    3   time limit 2.5 s"})
    EXPECT_NE(collect::readoutput(std::string("\n") + line + stats, out), "") << line;
}

// The verifier's lines: the LP's (value, difference) and the certificates' (bound, gap),
// each verdict word in its method's words; the header and closing lines are none.
TEST(RunFiles, VerdictLinesOfBothMethods) {
  struct {
    const char *line, *method;
    bool read;
    int instance;
    const char *word, *npv, *bound, *gap, *note;
  } cases[] = {
      {"     7       552.62     552.620007     0.000000    0.0123  agree", "lp", true, 7, "agree", "552.620007", "", "", ""},
      {"     8       500.00     552.620007   -52.620007    0.0123  DIFFER", "lp", true, 8, "differ", "552.620007", "", "", ""},
      {"     9            -              -            -    0.0001  not compared: no record in the result file", "lp", true, 9,
       "not compared", "", "", "", "no record in the result file"},
      {"     3       376.69     376.692141     3.55e-07    0.0001  proved optimal as printed", "certificate", true, 3,
       "proved", "", "376.692141", "3.55e-07", ""},
      {"     4       376.69     377.000000     3.08e-01    0.0001  feasible, gap 0.308; detached the tree arcs of 5",
       "certificate", true, 4, "gap", "", "377.000000", "3.08e-01", "feasible, gap 0.308; detached the tree arcs of 5"},
      // an optimum above the printed value leaves the printed value unproved: a gap
      {"     2        61.83      61.835003     5.38e-06    0.0017  feasible, but the optimum is 61.835003, where output.txt prints "
       "61.83; detached the tree arcs of 58 (in from 74)",
       "certificate", true, 2, "gap", "", "61.835003", "5.38e-06",
       "feasible, but the optimum is 61.835003, where output.txt prints 61.83; detached the tree arcs of 58 (in from 74)"},
      {"     5       376.69              -            -    0.0001  refuted: the start of activity 3 is 4, the arc 2 -> 3 needs 5",
       "certificate", true, 5, "refuted", "", "", "", "the start of activity 3 is 4, the arc 2 -> 3 needs 5"},
      {"     6            -              -            -    0.0001  agree: both refuse the instance: x", "certificate", true, 6,
       "agree", "", "", "", "both refuse the instance: x"},
      // numbers of every size, whole, and a proof short of two decimals that says so
      {"     1 49616061071723114448987232098425736036256711161970677559418760986624.00 "
       "49616061071723114448987232098425736036256711161970677559418760986624.000000     0.000000    0.0008  agree",
       "lp", true, 1, "agree", "49616061071723114448987232098425736036256711161970677559418760986624.000000", "", "", ""},
      {"     2 3804384951022948.00 3804384951022947.601074     1.53e-01    0.0001  proved optimal to a double's precision: "
       "the optimum is the printed value within a relative 1.1e-15",
       "certificate", true, 2, "proved", "", "3804384951022947.601074", "1.53e-01",
       "proved optimal to a double's precision: the optimum is the printed value within a relative 1.1e-15"},
      {"  inst       solver          bound          gap   seconds  verdict", "certificate", false, 0, "", "", "", "", ""},
      {"12 proved, 0 with a gap, 0 refuted, 0 agree without a value, 0 not checked", "certificate", false, 0, "", "", "", "", ""},
      {"3 agree, 0 differ, 0 not compared", "lp", false, 0, "", "", "", "", ""},
      // A word of the other method is none of this one's.
      {"     3       376.69     376.692141     3.55e-07    0.0001  proved optimal as printed", "lp", false, 0, "", "", "", "", ""},
  };
  for (auto& c : cases) {
    int k = 0;
    collect::verdict v;
    ASSERT_EQ(collect::readverdictline(c.line, c.method, k, v), c.read) << c.line;
    if (!c.read) continue;
    EXPECT_EQ(k, c.instance) << c.line;
    EXPECT_EQ(v.method, c.method);
    EXPECT_EQ(v.word, c.word) << c.line;
    EXPECT_EQ(v.npv, c.npv) << c.line;
    EXPECT_EQ(v.bound, c.bound) << c.line;
    EXPECT_EQ(v.gap, c.gap) << c.line;
    EXPECT_EQ(v.note, c.note) << c.line;
  }
}

TEST(RunFiles, ThreeSignificantDigits) {
  struct {
    double v;
    const char* text;
  } cases[] = {{0, "0"},          {1.234, "1.23"},      {0.012345, "0.0123"}, {123.4, "123"},  {12345, "12300"},
               {9.996, "10.0"},   {0.0009996, "0.00100"}, {99.96, "100"},     {999.6, "1000"}, {1, "1.00"},
               {0.5, "0.500"},    {2.675, "2.67"},      {-1.5, "-1.50"}};
  for (auto& c : cases) EXPECT_EQ(collect::significant(c.v), c.text) << c.v;
}

TEST(RunFiles, UnsafeTextIsNamed) {
  for (const char* ok : {"", "Intel(R) Xeon(R) CPU", "-5", "-0.25", "-10..15", "node-1", "a=b"}) EXPECT_EQ(collect::unsafetext(ok), "") << ok;
  for (const char* bad : {"=cmd()", "+1+1", "@SUM(A1)", "-x", "-1 x", "-cmd|' /C calc'!A0", "a\tb", "bell\a"}) EXPECT_NE(collect::unsafetext(bad), "") << bad;
}

// A set's name reaches every CSV file and table: a control character (DEL too) or the
// start of a formula is refused; anything else, spaces and signs inside, is kept.
TEST(RunFiles, SetNamesThatCannotStandInATable) {
  for (const char* ok : {"j30", "a set", "gen-1", "x=y", "ubo 100", "(small)"}) EXPECT_EQ(collect::badname(ok), "") << ok;
  for (const char* bad : {"j\x7f" "30", "tab\there", "line\nbreak", "\x1b[31m", "=evil", "+1", "-x", "@sum"})
    EXPECT_NE(collect::badname(bad), "") << bad;
}

}  // namespace
