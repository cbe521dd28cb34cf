// maxnpv-sweep collect: the results of a sweep (or of one batch run by hand) as a tidy
// CSV file, a summary per cell, the tables the field prints, and plots drawn by gnuplot.
//
// Notes on the design:
//   1. Every figure of the solver is carried as the text it printed, so nothing is rounded
//      twice; the statistics of a cell split into parts are recomputed from its records with
//      the solver's own formula, in its types and order (see solverstats).
//   2. A cell is collected whole or not at all: a cell that is not complete, or whose
//      output.txt is cut short, is named in a message and left out, the rest goes on.
//   3. The layout of a results folder is read through tools/sweep/layout.h only.
//   4. What collect writes goes through the descriptor of the folder it writes into
//      (common/folders.h): a link planted at one of its files is replaced, a link in the
//      place of plots/ or verify/ is refused, and nothing is written through either.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The subcommand collect of maxnpv-sweep. Called like a main: argv[0] is the subcommand's
// name "collect", the options and the folder follow. Returns the exit status.
int collectmain(int argc, char** argv);

namespace collect {

// The outcome of one instance, as its record in output.txt says.
enum class status { optimal, notfound, toomany, invalid, infeasible };
inline constexpr int nstatus = 5;
const char* statusname(status s);  // "optimal", "not found", "too many activities", ...

// One record of output.txt. The numbers stay the text the solver printed.
struct record {
  int instance = 0;
  status st = status::optimal;
  std::string passes, npv, seconds;  // solved records only
  std::string reason;                // invalid instance and no feasible schedule only
};

struct outputfile {
  std::vector<record> records;
  std::string avgtime, stdev;  // the figures of the statistics line, as printed
};

// Reads the text of an output.txt; "" when it holds records and the statistics line,
// otherwise what is wrong with it (a file cut short lacks the statistics line).
std::string readoutput(const std::string& text, outputfile& out);

// The statistics line over the solved records, computed exactly as the solver does: a
// single-precision sum of the times, a double sum of their squares, in record order.
// The times are read back from their four printed decimals.
struct stats {
  int solved = 0;
  float avgtime = 0;
  double stdev = 0;
};
stats solverstats(const std::vector<const record*>& records);
std::string figure(double value);  // as the statistics line prints it ("%.3f", no padding)

// The five answers of the solver's dialogue; the rate stays as written.
struct answers {
  int first = 0, last = 0, pctneg = 0, dlextra = 0;
  std::string rate;
};
std::string readanswers(const std::string& text, answers& out);  // "" or why not

// Instance numbers of the lines "maxnpv: D<k>: degenerate mode ..." on the solver's stderr.
std::set<int> degenerate(const std::string& stderrtext);

// What an instance file says about its network; read is false when the file is missing
// or cannot be read as an instance.
struct network {
  bool read = false;
  int activities = 0;  // without the two dummies
  int arcs = 0;        // entries that set a lag: type 1 or 2, kind 1..4
  double os = 0;       // order strength (common/orderstrength.h)
};
network readnetwork(const std::filesystem::path& file);

// maxnpv-verify's verdict on one instance.
struct verdict {
  std::string word;  // "agree", "differ", "not compared"; empty when not verified
  std::string npv;   // the independent value, when it has one
};

// One run of the solver: a whole cell, or one part of a split cell.
struct run {
  std::filesystem::path dir;
  std::string part;  // "<first>-<last>" for a part of a split cell, "" otherwise
  answers ans;
  outputfile out;
  bool stderrkept = false;  // whether the solver's stderr was kept (degenerate known)
  std::set<int> degenerate;
  std::vector<network> networks;  // one per record
  std::vector<verdict> verdicts;  // one per record once verified, else empty
};

struct cell {
  std::string set, rate;
  int pctneg = 0, dlextra = 0;
  std::vector<run> runs;  // the parts in instance order; one run for a cell not split
};

struct collection {
  std::vector<cell> cells;
  std::vector<std::string> problems;  // cells left out, and why
  bool verified = false;
};

// Why a set's name cannot stand in the CSV files as text (a control character, or a
// first character that makes a spreadsheet formula), or "".
std::string badname(const std::string& set);

// A results folder of maxnpv-sweep; false with why when the folder is not one.
bool readresults(const std::filesystem::path& results, collection& c, std::string& why);
// A batch directory run by hand: output.txt and the instance files, with its answers;
// stderrfile is the kept error stream of the run, or empty.
bool readbatch(const std::filesystem::path& dir, const answers& ans, const std::string& set,
               const std::filesystem::path& stderrfile, collection& c, std::string& why);

// One tidy row per instance and cell: what results.csv holds and the plots are drawn from.
struct row {
  const cell* c;
  const run* r;
  const record* rec;
  const network* net;
  const verdict* ver;  // null when not verified
  bool degenerate;
};
std::vector<row> rows(const collection& c);
const char* direction(int pctneg);  // "forward" when pctneg <= 50

// A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line end.
std::string csvfield(const std::string& text);
std::string resultscsv(const collection& c);
std::string summarycsv(const collection& c);

// Which of the four factors set, pctneg, dlextra, rate make the table's rows and columns;
// a factor in neither is pooled.
struct shape {
  std::vector<std::string> rows{"set", "pctneg"}, columns{"dlextra", "rate"};
};
std::string checkshape(const shape& s);  // "" or what is wrong
std::string summarymd(const collection& c, const shape& s);
std::string summarytex(const collection& c, const shape& s);

// The plots: for each a data file NAME.dat and a gnuplot script NAME.gp that draws
// NAME.png and NAME.svg when run in the folder held by dir (shown as path in messages).
// Returns the names written.
std::vector<std::string> writeplots(const collection& c, int dir, const std::filesystem::path& path, std::string& why);
// Where a program is: the path as given when it holds a '/', else the first match on PATH.
bool findprogram(const std::string& name, std::string& path);

// Runs gnuplot on the scripts in the folder held by dir; "" or what went wrong.
std::string drawplots(int dir, const std::filesystem::path& path, const std::vector<std::string>& names,
                      const std::string& gnuplot);

// Runs maxnpv-verify (verifier, or the one beside this program or on PATH) on every run of
// the collection, jobs at a time by GNU parallel, keeping its lines in verify/ below the
// folder held by outdir (shown as outpath); "" or what went wrong.
std::string verifyall(collection& c, int outdir, const std::filesystem::path& outpath, const std::string& verifier,
                      int jobs);

}  // namespace collect
