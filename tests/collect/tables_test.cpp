// The tables from records held in memory: the CSV dialect of each field, and the
// statistics of a split cell pooled over all of its parts.
#include <gtest/gtest.h>

#include <sstream>

#include "collect/collect.h"

namespace {

using collect::status;

// RFC 4180: a field with a comma, a quote, a CR or an LF stands in quotes, its quotes
// doubled; any other field stands as it is.
TEST(Tables, CsvFieldsQuotedWhereTheyMustBe) {
  struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"cycle of positive length through activities 4, 8", "\"cycle of positive length through activities 4, 8\""},
      {"ends in a CR\r", "\"ends in a CR\r\""},
      {"a\rb", "\"a\rb\""},
      {"two\nlines", "\"two\nlines\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"\"", "\"\"\"\""},
      {"-0.00", "-0.00"},
  };
  for (auto& c : cases) EXPECT_EQ(collect::csvfield(c.text), c.field) << c.text;
}

// A run of one cell with solved records of the given CPU times, and the statistics line
// the solver wrote for them.
collect::run solvedrun(int first, const std::vector<std::string>& times, const std::string& avg, const std::string& sd) {
  collect::run r;
  r.part = std::to_string(first) + "-" + std::to_string(first + int(times.size()) - 1);
  r.stderrkept = true;
  for (std::size_t i = 0; i < times.size(); ++i) {
    collect::record rec;
    rec.instance = first + int(i);
    rec.passes = "3";
    rec.npv = "10.00";
    rec.seconds = times[i];
    r.out.records.push_back(rec);
    r.networks.push_back({});
  }
  r.out.avgtime = avg;
  r.out.stdev = sd;
  return r;
}

// The row of summary.csv for the given part ("" for the whole cell): cpu_mean, cpu_stdev.
std::pair<std::string, std::string> cpufigures(const std::string& csv, const std::string& part) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream split(line.substr(0, line.size() - 1));  // without the CR
    for (std::string field; std::getline(split, field, ',');) f.push_back(field);
    if (f.size() >= 15 && f[1] == part) return {f[13], f[14]};
  }
  return {"(no row)", ""};
}

// A split cell's figures are the solver's formula over the records of all its parts:
// times 0.5000 and 1.5000 give mean 1.000 and deviation 0.707 (sqrt(1/2)), where either
// part alone gives its own time and no spread.
TEST(Tables, SplitCellPoolsEveryPart) {
  collect::collection col;
  collect::cell c;
  c.set = "s";
  c.pctneg = 30;
  c.dlextra = 0;
  c.rate = "0.01";
  c.runs.push_back(solvedrun(1, {"0.5000"}, "0.500", "0.000"));
  c.runs.push_back(solvedrun(2, {"1.5000"}, "1.500", "0.000"));
  col.cells.push_back(c);
  std::string csv = collect::summarycsv(col);
  EXPECT_EQ(cpufigures(csv, ""), std::make_pair(std::string("1.000"), std::string("0.707"))) << csv;
  EXPECT_EQ(cpufigures(csv, "1-1"), std::make_pair(std::string("0.500"), std::string("0.000"))) << csv;
  EXPECT_EQ(cpufigures(csv, "2-2"), std::make_pair(std::string("1.500"), std::string("0.000"))) << csv;
  // The table pools the same way.
  std::string md = collect::summarymd(col, collect::shape{});
  EXPECT_NE(md.find("| 1.000 | 0.707 | 3.00 |"), std::string::npos) << md;
}

}  // namespace
