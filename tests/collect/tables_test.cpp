// The tables from records held in memory: the CSV dialect of each field, and the
// statistics of a split cell pooled over all of its parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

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
  // The table pools both parts' times too, in seconds here: mean and median 1.00, PAR10
  // the mean (nothing unsolved), SGM sqrt(0.50001 * 1.50001) - 0.00001 = 0.866.
  std::string md = collect::summarymd(col, collect::shape{});
  EXPECT_NE(md.find("Search times in s;"), std::string::npos) << md;
  EXPECT_NE(md.find(": solved | mean | median | PAR10 | SGM | passes |"), std::string::npos) << md;
  EXPECT_NE(md.find("| 2/2 | 1.00 | 1.00 | 1.00 | 0.866 | 3.00 |"), std::string::npos) << md;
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

// summary.tex in tables that fit a page: groups side by side while they fit its width,
// those of one dlextra kept together where they can, each table with its caption and label;
// a float while the rows fit a page, a longtable beyond.
TEST(Tables, TexTablesFitAPage) {
  collect::collection col;
  for (const char* rate : {"0.01", "0.05", "0.1"})
    for (int dlextra : {0, 10}) col.cells.push_back(onecell("s", 30, dlextra, rate));
  std::string tex = collect::summarytex(col, collect::shape{});
  for (const char* want : {"\\caption{dlextra 0 (1 of 2). ", "\\label{tab:maxnpv-summary-dlextra-0-1}",
                           "\\caption{dlextra 0 (2 of 2). ", "\\label{tab:maxnpv-summary-dlextra-0-2}",
                           "\\caption{dlextra 10 (1 of 2). ", "\\caption{dlextra 10 (2 of 2). ", "\\begin{table}[tbp]",
                           "\\multicolumn{6}{c}{rate 0.01} & \\multicolumn{6}{c}{rate 0.05} \\\\",
                           "\\multicolumn{6}{c}{rate 0.1} \\\\", "solved & mean & median & PAR10 & SGM & passes"})
    EXPECT_NE(tex.find(want), std::string::npos) << want << "\n" << tex;
  EXPECT_EQ(tex.find("longtable"), std::string::npos);
  std::size_t tables = 0;
  for (std::size_t at = tex.find("\\begin{table}"); at != std::string::npos; at = tex.find("\\begin{table}", at + 1)) ++tables;
  EXPECT_EQ(tables, 4u);

  // One group of nine rows fits: one table, not numbered in parts.
  collect::collection pooled;
  for (int p = 10; p <= 90; p += 10) pooled.cells.push_back(onecell("s", p, 0, "0.01"));
  collect::shape all;
  all.columns.clear();
  tex = collect::summarytex(pooled, all);
  EXPECT_EQ(tex.find("Part "), std::string::npos) << tex;
  EXPECT_NE(tex.find("\\label{tab:maxnpv-summary}"), std::string::npos) << tex;
  EXPECT_EQ(tex.find("\\begin{table}", tex.find("\\begin{table}") + 1), std::string::npos) << tex;

  // 36 rows: more than a page holds.
  collect::collection many;
  for (int p = 0; p < 36; ++p) many.cells.push_back(onecell("s", p, 0, "0.01"));
  tex = collect::summarytex(many, collect::shape{});
  EXPECT_NE(tex.find("\\usepackage{longtable}"), std::string::npos);
  EXPECT_NE(tex.find("\\begin{longtable}{lrrrrrrr}\n\\caption{dlextra 0. "), std::string::npos) << tex.substr(0, 600);
  EXPECT_NE(tex.find("\\endhead"), std::string::npos);
  EXPECT_EQ(tex.find("\\begin{table}"), std::string::npos);
}

// A record of each outcome, as collect holds it.
collect::record outcome(int instance, collect::status st, const std::string& seconds = "",
                        const std::string& reason = "") {
  collect::record rec;
  rec.instance = instance;
  rec.st = st;
  rec.seconds = seconds;
  rec.reason = reason;
  if (st == collect::status::optimal) rec.passes = "4", rec.npv = "1.00";
  return rec;
}

// A cell whose per-instance limit (0.01 s) stopped two instances and whose time bound left
// two more, beside a refusal and an infeasible instance: its counts and PAR10 in both
// tables, computed here from the records by the definition.
TEST(Tables, CensoredCellCountedInBothTables) {
  using collect::status;
  collect::run r;
  r.part = collect::wholepart;
  r.provenance = {{"instance_time_limit", "0.01"}, {"host", "node-7"}, {"repeat", "5"}, {"load_average", "3.25"}};
  std::vector<collect::record> recs = {outcome(1, status::optimal, "0.0040"), outcome(2, status::timelimit),
                                       outcome(3, status::optimal, "0.0020"), outcome(4, status::invalid, "", "bad"),
                                       outcome(5, status::timelimit), outcome(6, status::infeasible, "", "cycle"),
                                       outcome(7, status::timeout), outcome(8, status::notrun)};
  r.out.records = recs;
  r.networks.resize(recs.size());
  collect::collection col;
  collect::cell c;
  c.set = "s";
  c.pctneg = 30;
  c.rate = "0.01";
  c.runs.push_back(r);
  col.cells.push_back(c);
  // Timed: the two solved, the two at the limit, the timeout and the one not run; each
  // unsolved one counts 10 times the limit.
  double limit = 0.01, solvedsum = 0;
  int solved = 0, timed = 0, unsolved = 0;
  for (const collect::record& rec : recs) {
    if (rec.st == status::optimal) solvedsum += std::stod(rec.seconds), ++solved, ++timed;
    if (rec.st == status::timelimit || rec.st == status::timeout || rec.st == status::notrun) ++unsolved, ++timed;
  }
  double par = (solvedsum + 10 * limit * unsolved) / timed;  // (0.006 + 0.4) / 6 s
  char parms[32];
  std::snprintf(parms, sizeof parms, "%.1f", par * 1e3);  // in ms, the smallest mean being 3 ms
  std::string counts = std::to_string(solved) + "/" + std::to_string(recs.size());
  EXPECT_EQ(counts, "2/8");
  EXPECT_EQ(std::string(parms), "67.7");

  std::string md = collect::summarymd(col, collect::shape{});
  EXPECT_NE(md.find("| s | 30 | " + counts + "\\* 2L 2T 1R 1I | 3.00 | 3.00 | " + parms + " | "), std::string::npos)
      << md;
  for (const char* said : {"Search times in ms;", "limit 0.01 s", "8 instances in 1 cell (1 run); repeat 5",
                           "host node-7; load at the start 3.25."})
    EXPECT_NE(md.find(said), std::string::npos) << said << "\n" << md;
  std::string tex = collect::summarytex(col, collect::shape{});
  EXPECT_NE(tex.find("s & 30 & " + counts + "$^*$ 2L 2T 1R 1I & 3.00 & 3.00 & " + parms + " & "), std::string::npos)
      << tex;
  EXPECT_NE(tex.find("Search times in ms; solved/total instances ($^*$: not all solved)"), std::string::npos) << tex;

  // summary.csv: the counts and the limit, PAR in ns.
  std::string csv = collect::summarycsv(col);
  auto split = [](const std::string& line) {
    std::vector<std::string> f;
    std::stringstream fields(line.substr(0, line.size() - 1));  // without the CR
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    return f;
  };
  std::istringstream in(csv);
  std::string head, line;
  std::getline(in, head), std::getline(in, line);
  std::vector<std::string> names = split(head), fields = split(line);
  auto at = [&](const char* name) {
    return fields.at(std::size_t(std::find(names.begin(), names.end(), name) - names.begin()));
  };
  EXPECT_EQ(at("timed"), std::to_string(timed));
  EXPECT_EQ(at("censored"), std::to_string(unsolved));
  EXPECT_EQ(at("par_limit_s"), "0.01");
  char parns[32];
  std::snprintf(parns, sizeof parns, "%.1f", par * 1e9);
  EXPECT_EQ(at("par_ns"), std::string(parns));

  // PAR2 with a shift of 1 ms: the unsolved at twice the limit, the shift in the caption.
  collect::shape two;
  two.park = 2, two.shift = 1e-3;
  std::snprintf(parms, sizeof parms, "%.1f", (solvedsum + 2 * limit * unsolved) / timed * 1e3);
  md = collect::summarymd(col, two);
  EXPECT_NE(md.find(": solved | mean | median | PAR2 | SGM | passes |"), std::string::npos) << md;
  EXPECT_NE(md.find("1I | 3.00 | 3.00 | " + std::string(parms) + " | "), std::string::npos) << parms << "\n" << md;
  EXPECT_NE(md.find("shifted by 1000 µs"), std::string::npos) << md;

  // Without any limit known, an unsolved instance gives no PAR nor SGM.
  col.cells[0].runs[0].provenance.clear();
  md = collect::summarymd(col, collect::shape{});
  EXPECT_NE(md.find("2L 2T 1R 1I | 3.00 | 3.00 | – | – | 4.00 |"), std::string::npos) << md;
  EXPECT_NE(md.find("repeat not recorded; host not recorded; load at the start not recorded."), std::string::npos)
      << md;
}

// Where an unsolved instance stands: the limit per instance, from the provenance or from
// the records of a run by hand; else the run's time bound shared among its instances.
TEST(Tables, LimitOfARun) {
  using collect::status;
  struct {
    std::vector<std::pair<std::string, std::string>> provenance;
    const char* reason;  // of a time-limit record, or null
    double limit;
  } cases[] = {
      {{{"instance_time_limit", "0.5"}, {"time_bound", "100"}}, nullptr, 0.5},
      {{{"instance_time_limit", "0"}, {"time_bound", "100"}}, nullptr, 25.0},  // 4 instances
      {{}, "the search reached its limit of 2.5 s of CPU time", 2.5},
      {{{"instance_time_limit", "0"}}, "the search reached its limit of 1e-09 s of CPU time", 1e-9},
      {{{"instance_time_limit", "0"}, {"time_bound", "0"}}, nullptr, 0.0},
      {{{"instance_time_limit", "nan"}}, nullptr, 0.0},
  };
  for (auto& c : cases) {
    collect::run r;
    for (auto& [k, v] : c.provenance) r.provenance[k] = v;
    for (int k = 1; k <= 4; ++k)
      r.out.records.push_back(outcome(k, k == 2 && c.reason ? status::timelimit : status::optimal, "0.1000",
                                      k == 2 && c.reason ? c.reason : ""));
    EXPECT_DOUBLE_EQ(collect::censorlimit(r), c.limit) << (c.reason ? c.reason : "") << " " << c.provenance.size();
  }
}

// Student's t at 97.5 % against a printed table (to its three decimals), the slope's
// interval of an exact line zero wide, and the bootstrap the same on every call.
TEST(Tables, IntervalsOfSlopesAndTimes) {
  std::pair<int, double> table[] = {{1, 12.706}, {2, 4.303}, {3, 3.182}, {4, 2.776}, {5, 2.571}, {8, 2.306},
                                    {10, 2.228}, {20, 2.086}, {30, 2.042}, {60, 2.000}, {120, 1.980}};
  for (auto [df, t] : table) EXPECT_NEAR(collect::tquantile975(df), t, 0.0006) << df;
  collect::fit f;
  ASSERT_TRUE(collect::fitslope({{10, 100}, {20, 400}, {40, 1600}}, f));
  EXPECT_NEAR(f.slope, 2.0, 1e-12);
  EXPECT_NEAR(f.hi - f.lo, 0.0, 1e-9);
  EXPECT_FALSE(collect::fitslope({{10, 1}, {10, 2}}, f));
  std::vector<double> times = {1, 2, 3, 4, 100};
  collect::interval a = collect::bootstrap(times), b = collect::bootstrap(times);
  ASSERT_TRUE(a.any);
  EXPECT_EQ(a.meanlo, b.meanlo);
  EXPECT_EQ(a.medianhi, b.medianhi);
  EXPECT_LE(a.medianlo, 3.0);
  EXPECT_GE(a.medianhi, 3.0);
  EXPECT_GE(a.meanlo, 1.0);
  EXPECT_LE(a.meanhi, 100.0);
  EXPECT_FALSE(collect::bootstrap({7}).any);
}

}  // namespace

namespace {

// --spread: the median over the solved instances of their warm searches' coefficient of
// variation (the first search left out), and the intervals, which bracket their figure.
TEST(Tables, SpreadOfTheRepeatsOnRequest) {
  collect::run r = solvedrun(1, {"0.0010", "0.0020", "0.0030"}, "0.002", "0.001");
  r.part = collect::wholepart;
  // Warm searches 1000, 1100, 900 (sd 100 over mean 1000), 2000, 2400, 1600 (0.2), 3000,
  // 3150, 2850 (0.05): the median is 0.10; the cold first search would change each.
  std::vector<std::vector<long long>> searches = {
      {9000, 1000, 1100, 900}, {9000, 2000, 2400, 1600}, {9000, 3000, 3150, 2850}};
  for (std::size_t i = 0; i < searches.size(); ++i) r.out.records[i].repeatns = searches[i];
  collect::collection col;
  collect::cell c = onecell("s", 30, 0, "0.01");
  c.runs = {r};
  col.cells.push_back(c);
  collect::shape s;
  EXPECT_EQ(collect::summarymd(col, s).find("CV"), std::string::npos);
  s.spread = true;
  std::string md = collect::summarymd(col, s);
  EXPECT_NE(md.find(": solved | mean | median | PAR10 | SGM | passes | CV | mean CI | median CI |"), std::string::npos)
      << md;
  std::size_t at = md.find("| s | 30 | 3/3 | 2.00 | 2.00 | ");
  ASSERT_NE(at, std::string::npos) << md;
  std::vector<std::string> cells;
  for (std::stringstream row(md.substr(at + 1, md.find('\n', at) - at - 1)); row.good();) {
    std::string cell;
    std::getline(row, cell, '|');
    std::size_t from = cell.find_first_not_of(' ');
    if (from != std::string::npos) cells.push_back(cell.substr(from, cell.find_last_not_of(' ') - from + 1));
  }
  ASSERT_GE(cells.size(), 11u) << md;
  EXPECT_EQ(cells[8], "0.10");
  for (std::size_t i : {9, 10}) {
    std::size_t dash = cells[i].find("–");
    ASSERT_NE(dash, std::string::npos) << cells[i];
    double lo = std::stod(cells[i].substr(0, dash)), hi = std::stod(cells[i].substr(dash + std::string("–").size()));
    EXPECT_LE(lo, 2.0) << cells[i];
    EXPECT_GE(hi, 2.0) << cells[i];
    EXPECT_GE(lo, 1.0) << cells[i];
    EXPECT_LE(hi, 3.0) << cells[i];
  }
  std::string csv = collect::summarycsv(col);
  EXPECT_NE(csv.find(",0.1000,3,"), std::string::npos) << csv;
}

}  // namespace
