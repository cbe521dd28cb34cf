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
//   5. What the sweep and the solver add beside output.txt (instances.csv, provenance.toml,
//      instances.sha256, a set's manifest.toml) is read by name where it is there; a
//      folder made before they existed is collected as before.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// The subcommand collect of maxnpv-sweep. Called like a main: argv[0] is the subcommand's
// name "collect", the options and the folder follow. Returns the exit status.
int collectmain(int argc, char** argv);

namespace collect {

// The outcome of one instance, as its record in output.txt says; the last three are
// collect's own, for a run its time bound (or memory limit) stopped: the instance in
// progress, and those after it.
enum class status { optimal, notfound, toomany, invalid, infeasible, timelimit, timeout, memorylimit, notrun };
inline constexpr int nstatus = 9;
const char* statusname(status s);  // "optimal", "not found", "too many activities", ...

// One record of output.txt. The numbers stay the text the solver printed.
struct record {
  int instance = 0;
  status st = status::optimal;
  std::string passes, npv, seconds;  // solved records only
  std::string reason;                // invalid instance, no feasible schedule, time limit
  // The row of instances.csv, where the run wrote one: the search time in nanoseconds of
  // CPU time (the first search), the searches made, and the median of their times.
  std::string cpuns, repeats, cpunsmedian;
  std::vector<long long> repeatns;  // every search's time of times.csv, in repeat order
};

struct outputfile {
  std::vector<record> records;
  std::string avgtime, stdev;  // the figures of the statistics line, as printed
  bool finished = false;       // the statistics line is there
  std::string badline;         // the first line the solver does not write, or ""
};

// Reads the text of an output.txt; "" when it holds records and the statistics line,
// otherwise what is wrong with it (a file cut short lacks the statistics line). The
// records read stay in out either way.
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
  bool exists = false; // there is a regular file
  std::string sha256;  // of its content, when it exists
};
network readnetwork(const std::filesystem::path& file);
// The network of an instance file's text.
network readnetworktext(const std::string& text);

// SHA-256 of a text, as 64 lower-case hexadecimal digits (as sha256sum prints it).
std::string sha256hex(const std::string& text);

// maxnpv-verify's verdict on one instance.
struct verdict {
  std::string method;  // "lp" or "certificate"; empty when not verified
  std::string word;    // lp: "agree", "differ", "not compared"; certificate: "proved", "gap",
                       // "refuted", "agree", "not checked"
  std::string npv;     // the LP's own value, when it has one
  std::string bound, gap;  // the certificate's upper bound U and U minus the value
  std::string note;        // the verifier's words beyond the verdict (what fails, the gap)
};

// The verdict of one line of maxnpv-verify (number, solver value, the verifier's value or
// bound, difference or gap, seconds, verdict text) as method reads it; false for any other
// line (the header, the closing line).
bool readverdictline(const std::string& line, const std::string& method, int& instance, verdict& v);

// Fields of a CSV file by its header's names (RFC 4180, LF or CR LF line ends); "" or
// what is malformed and where.
std::string readcsv(const std::string& text, std::vector<std::string>& header,
                    std::vector<std::vector<std::string>>& rows);

// A value from outside (a manifest, a provenance) that cannot stand in a CSV file as
// text: a control character, or a first character that makes a spreadsheet formula
// (a minus only when more than a number or a range of numbers follows). "" when it can.
std::string unsafetext(const std::string& text);

// Where an instance file stands against the digest its run recorded.
enum class digest { unknown, same, changed, missing, added };
const char* digestname(digest d);  // "", "same", "changed", "missing", "added"

// The part of a run that is a whole cell, not split.
inline constexpr const char* wholepart = "whole";

// One run of the solver: a whole cell, or one part of a split cell.
struct run {
  std::filesystem::path dir;
  std::string part;  // "<first>-<last>" for a part of a split cell, "whole" otherwise
  answers ans;
  outputfile out;
  bool stderrkept = false;  // whether the solver's stderr was kept (degenerate known)
  std::set<int> degenerate;
  std::vector<network> networks;  // one per record
  std::vector<verdict> verdicts;  // one per record once verified, else empty
  std::vector<digest> digests;    // one per record
  std::map<std::string, std::string> provenance;  // provenance.toml, its scalar keys as text
  std::map<std::string, std::string> gen;         // the set's manifest.toml, its keys as text
  bool finetimes = false;     // instances.csv was read: the solved records hold its times
  bool certificates = false;  // schedules.csv and instances.csv are there
  int stoppedat = 0;          // the instance in progress when the run was stopped, else 0
};

// The files beside output.txt (runfiles.cpp), each "" or why it cannot be taken; unsafe
// gets the keys whose values cannot stand in a CSV file, which are left out.
std::string readprovenance(const std::string& text, std::map<std::string, std::string>& out, std::vector<std::string>& unsafe);
std::string readmanifest(const std::string& text, std::map<std::string, std::string>& out, std::vector<std::string>& unsafe);
std::string readdigests(const std::string& text, std::map<std::string, std::string>& out);  // file name -> SHA-256
// The times of instances.csv into r's solved records, each row held against its record.
std::string readinstancescsv(const std::string& text, run& r);
// The times of times.csv into the repeatns of r's solved records.
std::string readtimescsv(const std::string& text, run& r);

// Statistics over every instance with a time (censoring.cpp). Refused and infeasible
// instances have none; the censored ones stand at their limit.
bool censored(status s);  // time limit, timeout, memory limit, not run
bool timed(status s);     // solved or censored
// The limit a censored instance of r stands at in seconds: the per-instance limit (its
// provenance, else its time-limit records), else the run's time bound over its instances;
// 0 when neither is known.
double censorlimit(const run& r);
// The coefficient of variation of a record's warm searches (all but the first), n - 1 in
// the deviation; -1 with fewer than two of them.
double repeatcv(const record& rec);
// A quantile interpolated between the nearest values (R's default, type 7).
double quantile7(std::vector<double> v, double q);
// Percentile bootstrap over the given times of their mean and median.
inline constexpr int bootstrapresamples = 2000;
inline constexpr unsigned long long bootstrapseed = 1;
inline constexpr double bootstraplevel = 0.95;
struct interval {
  bool any = false;  // two times or more
  double meanlo = 0, meanhi = 0, medianlo = 0, medianhi = 0;
};
interval bootstrap(const std::vector<double>& times);
// The 97.5 % quantile of Student's t with df degrees of freedom.
double tquantile975(int df);
// Least squares of log y on log x, with the 95 % interval of the slope (t, n - 2 degrees of
// freedom; the slope itself with two points); false without two different x.
struct fit {
  double slope = 0, intercept = 0, lo = 0, hi = 0;
  int n = 0;
};
bool fitslope(const std::vector<std::pair<double, double>>& points, fit& out);

struct cell {
  std::string set, rate;
  int pctneg = 0, dlextra = 0;
  std::vector<run> runs;  // the parts in instance order; one run for a cell not split
};

struct collection {
  std::vector<cell> cells;
  std::vector<std::string> problems;  // cells left out, and why
  std::vector<std::string> faults;    // what is wrong in what was collected
  std::vector<std::string> notes;     // what the results mean where it is not plain
  std::vector<std::string> warnings;  // what may mislead a reader of the times, the exit status kept
  bool verified = false;
  std::vector<std::string> genkeys;   // the manifests' keys, in the order of results.csv
  std::vector<std::string> setorder;  // the plan's order of the sets, where known
};

// Why a set's name cannot stand in the CSV files as text (a control character, or a
// first character that makes a spreadsheet formula), or "".
std::string badname(const std::string& set);

// A results folder of maxnpv-sweep; false with why when the folder is not one. Only the
// sets named in sets, in that order, when it is not empty (a name not there is a why).
bool readresults(const std::filesystem::path& results, collection& c, std::string& why,
                 const std::vector<std::string>& sets = {});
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

// The search time of a solved instance in seconds: the median of instances.csv where the
// run has it, else the record's four decimals. fine says which.
double searchseconds(const record& rec, bool& fine);
// The resolution of output.txt's times: a time below it prints as 0.0000.
inline constexpr double resolution = 1e-4;
// Whether most of the solved records' times lie below the resolution with no finer time
// to take their place: their means say little, and fitted slopes leave them out.
bool coarsetimes(const std::vector<const record*>& records);

// A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line end.
std::string csvfield(const std::string& text);
std::string resultscsv(const collection& c);
std::string provenancecsv(const collection& c);

// Which of the four factors set, pctneg, dlextra, rate make the table's rows and columns;
// a factor in neither is pooled.
struct shape {
  std::vector<std::string> rows{"set", "pctneg"}, columns{"dlextra", "rate"};
  std::string units = "auto";  // of the times: "auto" (per table), "s", "ms", "us"
  int park = 10;               // PAR-k: a censored instance counts k times its limit
  double shift = 1e-5;         // of the shifted geometric mean, in seconds
  bool spread = false;         // the tables add the repeats' spread and the intervals
  std::vector<std::string> families{"set", "pctneg"};  // the series of cpu-activities
};
std::string checkshape(const shape& s);  // "" or what is wrong
std::string summarycsv(const collection& c, const shape& s = shape{});
// A value with three significant digits, in fixed point ("1.23", "0.0123", "123", "1230").
std::string significant(double v);
std::string summarymd(const collection& c, const shape& s);
// What the runs were, for captions: instances and cells, repeats, hosts, the load at the
// start; each "not recorded" where a run does not say.
std::string runsnote(const collection& c);
std::string summarytex(const collection& c, const shape& s);

// The plots: for each a data file NAME.dat and a gnuplot script NAME.gp that draws
// NAME.png, NAME.svg and NAME.pdf when run in the folder held by dir (shown as path in
// messages). Returns the names written. units as the table's.
std::vector<std::string> writeplots(const collection& c, int dir, const std::filesystem::path& path, const shape& s,
                                    std::string& why);
// Where a program is: the path as given when it holds a '/', else the first match on PATH.
bool findprogram(const std::string& name, std::string& path);

// The kinds of picture each plot is drawn as.
inline constexpr const char* pictures[] = {"png", "svg", "pdf"};
// Runs gnuplot on the scripts in the folder held by dir, each drawing under temporary
// names that are renamed into place once whole; drawn gets the files in place. "" or
// what went wrong.
std::string drawplots(int dir, const std::filesystem::path& path, const std::vector<std::string>& names,
                      const std::string& gnuplot, std::vector<std::string>& drawn);

// How --verify checks: certificates where a run has them and the LP elsewhere, or the LP
// everywhere.
enum class verifyroute { automatic, lp };
// Runs maxnpv-verify (verifier, or the one beside this program or on PATH) on every run of
// the collection, jobs at a time by GNU parallel, keeping its lines in verify/ below the
// folder held by outdir (shown as outpath); "" or what went wrong. notes gets what the
// reader should know (the route taken where it is not the one asked for).
std::string verifyall(collection& c, int outdir, const std::filesystem::path& outpath, const std::string& verifier,
                      int jobs, verifyroute route, std::vector<std::string>& notes);

}  // namespace collect
