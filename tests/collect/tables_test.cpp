// The tables from records held in memory: the CSV dialect of each field, and the
// statistics of a split cell pooled over all of its parts.
#include <gtest/gtest.h>

#include <algorithm>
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
    r.out.finished = true;
  }
  r.out.avgtime = avg;
  r.out.stdev = sd;
  return r;
}

// The row of summary.csv for the given part and level: cpu_mean, cpu_stdev, by the header.
std::pair<std::string, std::string> cpufigures(const std::string& csv, const std::string& part, const std::string& level) {
  std::istringstream in(csv);
  std::string line;
  auto split = [](const std::string& text) {
    std::vector<std::string> f;
    std::stringstream fields(text.substr(0, text.size() - 1));  // without the CR
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (!text.empty() && text[text.size() - 2] == ',') f.push_back("");  // an empty last field
    return f;
  };
  std::getline(in, line);
  std::vector<std::string> head = split(line);
  auto at = [&](const char* name) { return std::size_t(std::find(head.begin(), head.end(), name) - head.begin()); };
  while (std::getline(in, line)) {
    std::vector<std::string> f = split(line);
    if (f.size() == head.size() && f[at("part")] == part && f[at("level")] == level) return {f[at("cpu_mean")], f[at("cpu_stdev")]};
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
  EXPECT_EQ(cpufigures(csv, "whole", "cell"), std::make_pair(std::string("1.000"), std::string("0.707"))) << csv;
  EXPECT_EQ(cpufigures(csv, "1-1", "part"), std::make_pair(std::string("0.500"), std::string("0.000"))) << csv;
  EXPECT_EQ(cpufigures(csv, "2-2", "part"), std::make_pair(std::string("1.500"), std::string("0.000"))) << csv;
  // The table pools both parts' times too: their mean and standard deviation, in seconds
  // here, three significant digits.
  std::string md = collect::summarymd(col, collect::shape{});
  EXPECT_NE(md.find("CPU (s) | sd (s) | passes |"), std::string::npos) << md;
  EXPECT_NE(md.find("| 1.00 | 0.707 | 3.00 |"), std::string::npos) << md;
}

// npv_mean of a value near the largest a network gives at a steep rate: printed whole, as
// the solver prints it.
TEST(Tables, MeanValuePrintedWhole) {
  const std::string huge = "49616061071723114448987232098425736036256711161970677559418760986624.00";
  collect::collection col;
  collect::cell c;
  c.set = "s";
  c.rate = "10";
  c.runs.push_back(solvedrun(1, {"0.0001"}, "0.000", "0.000"));
  c.runs[0].out.records[0].npv = huge;
  c.runs[0].part = collect::wholepart;
  col.cells.push_back(c);
  std::string csv = collect::summarycsv(col);
  EXPECT_NE(csv.find("," + huge + ","), std::string::npos) << csv;
}

}  // namespace

namespace {

// A cell of the given set, pctneg, dlextra and rate with one solved record.
collect::cell onecell(const std::string& set, int pctneg, int dlextra, const std::string& rate) {
  collect::cell c;
  c.set = set;
  c.pctneg = pctneg;
  c.dlextra = dlextra;
  c.rate = rate;
  c.runs.push_back(solvedrun(1, {"0.0012"}, "0.001", "0.000"));
  c.runs[0].part = collect::wholepart;
  return c;
}

// summary.tex in tables that fit a page: a table per dlextra of at most two rates, each
// with its caption and label; a float while the rows fit a page, a longtable beyond.
TEST(Tables, TexTablesFitAPage) {
  collect::collection col;
  for (const char* rate : {"0.01", "0.05", "0.1"})
    for (int dlextra : {0, 10}) col.cells.push_back(onecell("s", 30, dlextra, rate));
  std::string tex = collect::summarytex(col, collect::shape{});
  for (const char* want : {"\\caption{dlextra 0 (1 of 2). ", "\\label{tab:maxnpv-summary-dlextra-0-1}",
                           "\\caption{dlextra 0 (2 of 2). ", "\\label{tab:maxnpv-summary-dlextra-0-2}",
                           "\\caption{dlextra 10 (1 of 2). ", "\\caption{dlextra 10 (2 of 2). ", "\\begin{table}[tbp]",
                           "\\multicolumn{3}{c}{rate 0.01} & \\multicolumn{3}{c}{rate 0.05} \\\\",
                           "\\multicolumn{3}{c}{rate 0.1} \\\\", "CPU (ms) & sd (ms) & passes"})
    EXPECT_NE(tex.find(want), std::string::npos) << want << "\n" << tex;
  EXPECT_EQ(tex.find("longtable"), std::string::npos);
  std::size_t tables = 0;
  for (std::size_t at = tex.find("\\begin{table}"); at != std::string::npos; at = tex.find("\\begin{table}", at + 1)) ++tables;
  EXPECT_EQ(tables, 4u);

  // 36 rows: more than a page holds.
  collect::collection many;
  for (int p = 0; p < 36; ++p) many.cells.push_back(onecell("s", p, 0, "0.01"));
  tex = collect::summarytex(many, collect::shape{});
  EXPECT_NE(tex.find("\\usepackage{longtable}"), std::string::npos);
  EXPECT_NE(tex.find("\\begin{longtable}{lrrrr}\n\\caption{dlextra 0. "), std::string::npos) << tex.substr(0, 600);
  EXPECT_NE(tex.find("\\endhead"), std::string::npos);
  EXPECT_EQ(tex.find("\\begin{table}"), std::string::npos);
}

}  // namespace
