// collectmain: options, the folder read, the files written, and the messages.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <toml++/toml.h>

#include "collect/collect.h"
#include "common/cli.h"
#include "common/folders.h"
#include "sweep/layout.h"

namespace fs = std::filesystem;

namespace {

// Printed to standard output by --help alone; usage errors only point to it. The defaults shown in
// parentheses for --par, --shift and --gnuplot repeat the initial values in collectmain, so a
// change there has to be made here too.
const char* usage =
    "usage: maxnpv-sweep collect [options] FOLDER\n"
    "\n"
    "Collects the results of a sweep: FOLDER is a results folder of maxnpv-sweep run, or a\n"
    "batch directory run by hand (output.txt and the instance files D<k>.gpr, with the five\n"
    "answers the solver was given). Writes into FOLDER (or --out):\n"
    "\n"
    "  results.csv    one row per instance and cell: set, part, instance, activities, arcs,\n"
    "                 order_strength, pctneg, dlextra, rate, direction, status, npv, passes,\n"
    "                 cpu_seconds (the solver's numbers as it printed them), cpu_ns, repeats,\n"
    "                 cpu_ns_median (instances.csv's times, where the run has them),\n"
    "                 degenerate, reason, peak_memory_kib, digest (the instance file against\n"
    "                 the digest its run recorded), and gen_<key> for each key of the sets'\n"
    "                 manifest.toml\n"
    "  summary.csv    one row per cell (level cell), and one per part of a split cell (level\n"
    "                 part): instances, solved, each other outcome, degenerate, cpu_mean and\n"
    "                 cpu_stdev as the solver's statistics line, the times' source, mean,\n"
    "                 standard deviation and median in ns, how many lie below output.txt's\n"
    "                 resolution, passes_mean, passes_max, npv_mean, peak_memory_kib, then\n"
    "                 timed, censored, PAR-k and its limit, the shifted geometric mean, the\n"
    "                 repeats' spread and bootstrap intervals of the mean and median time\n"
    "  provenance.csv one row per cell or part as run: host, CPU model, load, jobs, start,\n"
    "                 end, exit, peak memory, limits, repeat, solver version and commit, ...\n"
    "  summary.md     the table: rows by set and pctneg, columns by dlextra and rate, each\n"
    "  summary.tex    entry solved/total (marked below all, with the unsolved by why), the\n"
    "                 mean and median time of the solved, PAR-k and the shifted geometric\n"
    "                 mean over every timed instance, the average passes; one unit, fixed\n"
    "                 decimals per column; a caption with the instances, repeats, hosts and\n"
    "                 load (LaTeX with booktabs, tables as wide as fit, longtable when the rows\n"
    "                 fill more than a page)\n"
    "  plots/         CPU time against activities (log-log, a fitted slope with its interval\n"
    "                 per family), those slopes with their intervals, passes against pctneg,\n"
    "                 CPU time against order strength by set, CPU time per cell (or per set\n"
    "                 and pctneg, or per set, beyond 40 cells) as box plots; unsolved\n"
    "                 instances drawn at their limit:\n"
    "                 each NAME.png, NAME.svg and NAME.pdf, drawn by gnuplot from NAME.dat\n"
    "                 by the script NAME.gp\n"
    "\n"
    "  --out DIR          folder for the files                              (FOLDER)\n"
    "  --rows LIST        factors of the table's rows, from set, pctneg, dlextra, rate\n"
    "                                                                        (set,pctneg)\n"
    "  --columns LIST     factors of its columns; a factor in neither list is pooled\n"
    "                                                                        (dlextra,rate)\n"
    "                     The plan's [collect] table may set rows and columns too; the\n"
    "                     options win.\n"
    "  --units UNIT       the unit of the times in the tables and plots: auto (for the\n"
    "                     tables the largest in which every mean reaches 1), s, ms or us  (auto)\n"
    "  --sets LIST        collect only these sets of a results folder, in this order\n"
    "                                                                        (all, the plan's order)\n"
    "  --par K            PAR-K in the tables and summary.csv: each instance left unsolved\n"
    "                     by a limit counts K times its limit                     (10)\n"
    "  --shift SECONDS    the shift of the shifted geometric mean (SGM)          (1e-5)\n"
    "  --spread           the tables add the repeats' spread (CV) and 95 % bootstrap\n"
    "                     intervals of each entry's mean and median (always in summary.csv)\n"
    "  --families LIST    the series of cpu-activities, each with its fitted slope: factors\n"
    "                     from set, pctneg, dlextra, rate, or direction    (set,pctneg)\n"
    "  --no-plots         write no plots\n"
    "  --gnuplot PROGRAM  the gnuplot to run                                 (gnuplot)\n"
    "  --verify[=lp]      check every instance with maxnpv-verify, one run of it per cell or\n"
    "                     part, in parallel by GNU parallel: the certificates (schedules.csv,\n"
    "                     instances.csv) where a run has them, the LP where it has not, or\n"
    "                     the LP everywhere with --verify=lp (also --verify lp); adds the\n"
    "                     method, verdict, the LP's value or the proven bound and gap to\n"
    "                     results.csv, the counts to summary.csv, and keeps the verifier's\n"
    "                     lines in verify/; a progress bar on a terminal\n"
    "  --jobs N           verifier runs at a time                    (the CPUs it may use)\n"
    "  --verifier PROGRAM the maxnpv-verify to run: by default the one beside this program,\n"
    "                     else the one on PATH\n"
    "  --help             this text\n"
    "\n"
    "For a batch directory run by hand:\n"
    "  --answers FILE     the five answers (first, last, pctneg, dlextra, rate) as piped\n"
    "                     into the solver                                    (FOLDER/answers.txt)\n"
    "  --first K  --last K  --pctneg P  --dlextra D  --rate R\n"
    "                     the answers one by one; they override --answers\n"
    "  --set NAME         the set's name in the tables                      (FOLDER's name)\n"
    "  --stderr FILE      the solver's kept error stream, for the degenerate column\n"
    "                                                                        (FOLDER/stderr.txt)\n"
    "\n"
    "A cell that is not complete, failed, or whose output.txt is cut short is named in a\n"
    "message and left out; the other cells are collected. A cell its time bound stopped\n"
    "keeps its records: the instance in progress is a timeout, the rest are not run.\n"
    "\n"
    "Exit status: 0 when every cell was collected (drawn, and verified without a difference,\n"
    "a refutation or a gap), 1 when a cell was left out, an instance file changed since it\n"
    "was solved, a plot could not be drawn or an instance differs, 2 for a usage error or a\n"
    "folder that holds no results.\n";

const char* me = "maxnpv-sweep collect";

// Prints the message and returns 2, so a caller can report and leave in one statement with "return
// usagefail(...)".
int usagefail(const std::string& why) {
  std::fprintf(stderr, "%s: %s (see --help)\n", me, why.c_str());
  return 2;
}

// Empty pieces are dropped: "set,,rate," gives set and rate, while "" or "," gives an empty list,
// which the check of --sets relies on. Spaces are kept, so "set, rate" yields " rate" with its
// leading blank.
std::vector<std::string> splitlist(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) items.push_back(item);
  return items;
}

// The [collect] table of the plan: rows and columns of the summary table.
std::string readplanshape(const fs::path& plan, collect::shape& s) {
  std::error_code ec;
  // A missing plan is no error, because collectmain also accepts a results folder by its cells
  // folder alone. The error_code overload makes a failed lookup come back as false instead of an
  // exception.
  if (!fs::is_regular_file(plan, ec)) return "";
  toml::table t;
  try {
    t = toml::parse_file(plan.string());
  } catch (const toml::parse_error& e) {
    return plan.string() + " cannot be read as TOML: " + std::string(e.description());
  }
  const toml::table* table = t["collect"].as_table();
  if (!table) return "";
  // Each key is paired with a pointer to the list it fills, so rows and columns go through the
  // same checks and the writes land in the caller's shape.
  for (auto [key, list] : {std::pair{"rows", &s.rows}, std::pair{"columns", &s.columns}}) {
    const toml::node* node = table->get(key);
    if (!node) continue;
    const toml::array* items = node->as_array();
    if (!items) return plan.string() + ": [collect] " + key + " must be a list of factor names";
    // Cleared first so that the plan's names replace the default ones instead of being added to
    // them. An empty array leaves an empty list, which checkshape then gets to see unless --rows
    // or --columns replaces it.
    list->clear();
    for (const toml::node& item : *items) {
      // value<std::string>() is empty for an element that is not a string, so rows = ["set", 3] is
      // refused rather than having the 3 converted or skipped.
      std::optional<std::string> name = item.value<std::string>();
      if (!name) return plan.string() + ": [collect] " + key + " must be a list of factor names";
      list->push_back(*name);
    }
  }
  return "";
}

}  // namespace

// Returns the program's exit status. Bad options, an unusable folder or unreadable input end with
// 2 before anything is written; from the point where the data are in memory, failures give 1. The
// order is fixed by the data: options, kind of folder, table shape, reading, verification, the
// five files, plots, then the report.
int collectmain(int argc, char** argv) {
  std::string folder, out, answersfile, set, stderrname, gnuplot = "gnuplot", rowslist, columnslist, verifier, units,
      setslist;
  // The got flags tell an option given with an empty value from one not given: --rows "" sets
  // gotrows and replaces the row list by an empty one. For --out and --units an empty value counts
  // as not given.
  bool plots = true, verify = false, gotrows = false, gotcolumns = false, gotsets = false, spread = false,
       gotfamilies = false;
  std::string familieslist;
  int park = 10;
  double shift = 1e-5;
  collect::verifyroute route = collect::verifyroute::automatic;
  int jobs = cli::usablecpus();
  // Answers given one by one wait here and are laid over the answers file later, so their place on
  // the command line relative to --answers does not matter.
  collect::answers given;
  // Indexed in the order first, last, pctneg, dlextra, rate; the overrides further down use the
  // same order.
  bool have[5] = {false, false, false, false, false};
  // Set by each option meant for a batch directory. The folder may come after these options, so
  // whether they are allowed can be decided only once the loop is done.
  bool batchonly = false;
  // Options without a value are handled first and leave by continue. Whatever gets past the "needs
  // a value" check consumes the next argument, so a new plain switch belongs above that check.
  for (int a = 1; a < argc; ++a) {
    std::string opt = argv[a];
    // Takes effect as soon as it is reached, so a wrong option before it still ends in a usage
    // error, and what follows it is not looked at.
    if (opt == "--help" || opt == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (opt == "--no-plots") {
      plots = false;
      continue;
    }
    if (opt == "--spread") {
      spread = true;
      continue;
    }
    if (opt == "--verify" || opt == "--verify=lp" || opt == "--verify=auto") {
      // Only the exact words lp and auto are consumed after a bare --verify, so in "--verify
      // results" the word results is left to be taken as the folder. A folder itself called lp
      // must be written ./lp in that position.
      verify = true;
      // "--verify lp": the word may also stand on its own after the option.
      bool word = opt == "--verify" && a + 1 < argc && (std::string(argv[a + 1]) == "lp" || std::string(argv[a + 1]) == "auto");
      // "--verify" has 8 characters and "--verify=" has 9, so substr(9) of "--verify=lp" is "lp",
      // and a bare option falls through to auto. With several --verify options the last one sets
      // the route.
      std::string how = word ? argv[++a] : opt.size() > 9 ? opt.substr(9) : "auto";
      route = how == "lp" ? collect::verifyroute::lp : collect::verifyroute::automatic;
      continue;
    }
    // The valid forms have already left by continue, so this catches the likes of --verify=full.
    // Without it such an option would swallow the next argument and be reported merely as unknown.
    if (opt.rfind("--verify=", 0) == 0) return usagefail(opt + ": --verify takes lp (or auto, the default)");
    // Anything that does not start with two dashes is the folder, including a word with a single
    // dash other than -h.
    if (opt.rfind("--", 0) != 0) {
      if (!folder.empty()) return usagefail("more than one folder given: " + opt);
      folder = opt;
      continue;
    }
    if (a + 1 >= argc) return usagefail(opt + " needs a value");
    // The value is taken whatever it looks like, which lets a negative number through to the
    // number parser; it also means "--out --spread" names a folder --spread.
    std::string val = argv[++a];
    // Stays true for options that take any text; the numeric ones store the result of their parse
    // and range check here.
    bool ok = true;
    // In the branches below, the comma operator binds weaker than assignment: "ok =
    // cli::toint(...), have[0] = batchonly = true" gives ok the parse result alone. The flags are
    // set even when the parse fails, but then the check after the chain ends the run.
    if (opt == "--out") out = val;
    else if (opt == "--rows") rowslist = val, gotrows = true;
    else if (opt == "--columns") columnslist = val, gotcolumns = true;
    else if (opt == "--gnuplot") gnuplot = val;
    else if (opt == "--units") units = val;
    else if (opt == "--sets") setslist = val, gotsets = true;
    else if (opt == "--families") familieslist = val, gotfamilies = true;
    else if (opt == "--par") ok = cli::toint(val, park) && park >= 1;
    else if (opt == "--shift") ok = cli::todouble(val, shift) && shift >= 0 && shift <= 1e6;
    else if (opt == "--jobs") ok = cli::toint(val, jobs) && jobs >= 1;
    else if (opt == "--verifier") verifier = val;
    else if (opt == "--answers") answersfile = val, batchonly = true;
    else if (opt == "--set") set = val, batchonly = true;
    else if (opt == "--stderr") stderrname = val, batchonly = true;
    else if (opt == "--first") ok = cli::toint(val, given.first), have[0] = batchonly = true;
    else if (opt == "--last") ok = cli::toint(val, given.last), have[1] = batchonly = true;
    else if (opt == "--pctneg") ok = cli::toint(val, given.pctneg), have[2] = batchonly = true;
    else if (opt == "--dlextra") ok = cli::toint(val, given.dlextra), have[3] = batchonly = true;
    else if (opt == "--rate") {
      // Parsed only to check that it is a number. The answer keeps the text as typed, so 0.010
      // stays 0.010 and is not rewritten as 0.01.
      double rate = 0;
      ok = cli::todouble(val, rate);
      given.rate = val, have[4] = batchonly = true;
    } else return usagefail("unknown option " + opt);
    if (!ok) return usagefail(opt + " " + val + ": not a valid value");
  }
  if (folder.empty()) return usagefail("no folder given");
  fs::path dir = folder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "%s: %s is not a folder\n", me, folder.c_str());
    return 2;
  }
  // Either the cells folder or the plan marks a results folder, and that wins: a folder that also
  // holds an output file is not treated as a batch directory.
  bool results = fs::is_directory(dir / layout::cellsdir, ec) || fs::exists(dir / layout::planfile, ec);
  bool batch = !results && fs::is_regular_file(dir / layout::outputfile, ec);
  if (!results && !batch) {
    std::fprintf(stderr,
                 "%s: %s is neither a results folder of maxnpv-sweep (it has no %s and no %s/) nor a batch "
                 "directory run by hand (it has no %s)\n",
                 me, folder.c_str(), layout::planfile, layout::cellsdir, layout::outputfile);
    return 2;
  }
  // Refused rather than ignored, so nobody believes that an answer given here changed the figures
  // of a results folder.
  if (results && batchonly)
    return usagefail("--answers, --first, --last, --pctneg, --dlextra, --rate, --set and --stderr are for a batch "
                     "directory; a results folder holds its own answers");

  // Filled in rising priority: the type's own defaults, then the plan's lists, then the command
  // line.
  collect::shape shape;
  if (results) {
    std::string why = readplanshape(dir / layout::planfile, shape);
    if (!why.empty()) {
      std::fprintf(stderr, "%s: %s\n", me, why.c_str());
      return 2;
    }
  }
  // The option replaces the plan's whole list; the two are not merged.
  if (gotrows) shape.rows = splitlist(rowslist);
  if (gotcolumns) shape.columns = splitlist(columnslist);
  if (!units.empty()) shape.units = units;
  // These three are copied unconditionally because their local variables already hold the
  // defaults.
  shape.park = park, shape.shift = shift, shape.spread = spread;
  if (gotfamilies) shape.families = splitlist(familieslist);
  std::vector<std::string> only = splitlist(setslist);
  // "--sets ," splits into nothing, and an empty list is also what readresults receives when the
  // option is absent. Refusing it keeps a slip from collecting the whole sweep.
  if (gotsets && only.empty()) return usagefail("--sets needs at least one set's name");
  if (gotsets && batch) return usagefail("--sets is for a results folder; a batch directory is one set");
  // Checked after merging, so the plan's lists are covered as well as the options, and before
  // reading, so a bad shape fails before any results are loaded.
  std::string bad = collect::checkshape(shape);
  if (!bad.empty()) return usagefail(bad);

  collect::collection col;
  std::string why;
  if (results) {
    if (!collect::readresults(dir, col, why, only)) {
      std::fprintf(stderr, "%s: %s\n", me, why.c_str());
      return 2;
    }
  } else {
    collect::answers ans;
    fs::path file = answersfile.empty() ? dir / layout::answersfile : fs::path(answersfile);
    // With all five answers on the command line and no --answers, no file is opened. If even one
    // is missing the file is read, and a file named explicitly must open and parse even when all
    // five values override it.
    bool all = have[0] && have[1] && have[2] && have[3] && have[4];
    if (!all || !answersfile.empty()) {
      std::ifstream in(file);
      std::ostringstream text;
      // Copying from a stream that did not open adds no characters, so the is_open test can follow
      // it.
      text << in.rdbuf();
      if (!in.is_open())
        return usagefail("the batch's five answers are needed: give --answers FILE, or --first, --last, --pctneg, "
                         "--dlextra and --rate (there is no " + file.string() + ")");
      std::string wrong = collect::readanswers(text.str(), ans);
      if (!wrong.empty()) return usagefail(file.string() + ": " + wrong);
    }
    // Laid over the file's values one by one: with --first 5 alone, first becomes 5 and the other
    // four stay as the file has them.
    if (have[0]) ans.first = given.first;
    if (have[1]) ans.last = given.last;
    if (have[2]) ans.pctneg = given.pctneg;
    if (have[3]) ans.dlextra = given.dlextra;
    if (have[4]) ans.rate = given.rate;
    // Made absolute and canonical first because the last part of "." would be just ".": run inside
    // /data/j30 with the folder ".", the set is called j30. A symbolic link gives the name of its
    // target.
    if (set.empty()) set = fs::weakly_canonical(fs::absolute(dir), ec).filename().string();
    fs::path errfile = stderrname;
    // The default error stream is used only if it exists; otherwise errfile stays an empty path. A
    // name given with --stderr is passed on without this test.
    if (stderrname.empty() && fs::is_regular_file(dir / layout::stderrfile, ec)) errfile = dir / layout::stderrfile;
    if (!collect::readbatch(dir, ans, set, errfile, col, why)) {
      std::fprintf(stderr, "%s: %s\n", me, why.c_str());
      return 2;
    }
  }

  // Only ever raised from 0 to 1 from here on, so a later step that succeeds cannot hide an
  // earlier failure.
  int status = 0;
  for (const std::string& p : col.problems) std::fprintf(stderr, "%s: left out %s\n", me, p.c_str());
  for (const std::string& f : col.faults) std::fprintf(stderr, "%s: %s\n", me, f.c_str());
  for (const std::string& w : col.warnings) std::fprintf(stderr, "%s: warning: %s\n", me, w.c_str());
  // Problems and faults affect the exit status; warnings are only printed.
  if (!col.problems.empty() || !col.faults.empty()) status = 1;
  // Comes after the messages, so the reasons for an empty collection have been shown, and before
  // the target is opened, so the target is not touched.
  if (col.cells.empty()) {
    std::fprintf(stderr, "%s: nothing to collect; no file written\n", me);
    return 1;
  }

  fs::path target = out.empty() ? dir : fs::path(out);
  folders::handle into = folders::openroot(target, true, why);
  if (!into) {
    std::fprintf(stderr, "%s: cannot write into %s\n", me, why.c_str());
    return 1;
  }
  // Has to run before the texts below are built, since they are made from col. A problem here sets
  // the status, but the files are still written.
  if (verify) {
    std::vector<std::string> notes;
    std::string problem = collect::verifyall(col, into.fd(), target, verifier, jobs, route, notes);
    for (const std::string& n : notes) col.notes.push_back(n);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", me, problem.c_str());
      status = 1;
    }
  }
  // All five texts are built in this initialiser before the loop writes the first. Only the three
  // summaries take the shape; results.csv and provenance.csv do not depend on the table options.
  struct product {
    const char* name;
    std::string text;
  } products[] = {{"results.csv", collect::resultscsv(col)},   {"summary.csv", collect::summarycsv(col, shape)},
                  {"provenance.csv", collect::provenancecsv(col)}, {"summary.md", collect::summarymd(col, shape)},
                  {"summary.tex", collect::summarytex(col, shape)}};
  std::string written;
  for (const product& p : products) {
    // Names are resolved against the open folder handle; target serves only for the message. A
    // failure ends the run at once, without plots or report, and files already written stay in
    // place.
    if (!folders::writeatomic(into.fd(), p.name, p.text)) {
      std::fprintf(stderr, "%s: cannot write %s\n", me, (target / p.name).c_str());
      return 1;
    }
    written += (written.empty() ? "" : ", ") + std::string(p.name);
  }

  // Every file of plots/ that is in place, by plot: NAME.{dat,gp,png,svg,pdf}.
  std::string drawn;
  if (plots) {
    fs::path plotpath = target / "plots";
    folders::handle plotdir = folders::openbelow(into.fd(), target, "plots", true, why);
    std::vector<std::string> names, pictures;
    if (plotdir) names = collect::writeplots(col, plotdir.fd(), plotpath, shape, why);
    // The text in why decides, not the handle: openbelow and writeplots both report through it,
    // and if it is not empty gnuplot is not run. Missing plots set the status but do not undo the
    // tables already written.
    if (!why.empty()) {
      std::fprintf(stderr, "%s: %s\n", me, why.c_str());
      status = 1;
    } else {
      std::string problem = collect::drawplots(plotdir.fd(), plotpath, names, gnuplot, pictures);
      if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", me, problem.c_str());
        status = 1;
      }
    }
    for (const std::string& name : names) {
      // The data and script count as present for each name writeplots returned; a picture is added
      // only if drawplots listed it. If only the PNG of cpu-activities was drawn, the entry reads
      // plots/cpu-activities.{dat,gp,png}.
      std::string kinds = "dat,gp";
      for (const char* ext : collect::pictures)
        if (std::find(pictures.begin(), pictures.end(), name + "." + ext) != pictures.end()) kinds += std::string(",") + ext;
      drawn += (drawn.empty() ? "" : " ") + ("plots/" + name + ".{" + kinds + "}");
    }
  }

  // Instances are counted as records and summed over runs: a cell with two runs of 100 and 80
  // records adds 2 runs and 180 instances.
  std::size_t runs = 0, instances = 0;
  for (const collect::cell& c : col.cells)
    for (const collect::run& r : c.runs) ++runs, instances += r.out.records.size();
  std::printf("collected %zu cells (%zu runs, %zu instances) into %s: %s\n", col.cells.size(), runs, instances,
              target.c_str(), written.c_str());
  if (!drawn.empty()) std::printf("%s\n", drawn.c_str());
  for (const std::string& n : col.notes) std::printf("note: %s\n", n.c_str());
  if (col.verified) {
    std::map<std::string, int> count;
    bool certificates = false;
    // Reads ver of every row without a test, so it relies on each row having one once col.verified
    // is set.
    for (const collect::row& w : collect::rows(col)) {
      ++count[w.ver->word];
      certificates = certificates || w.ver->method == "certificate";
    }
    // A single row checked by certificate is enough to choose the long line; otherwise the counts
    // that belong to certificates are left out. A word that never occurred reads as 0, because the
    // map creates missing entries with that value.
    if (certificates)
      std::printf("%d proved, %d with a gap, %d refuted, %d agree, %d differ, %d not compared, %d not checked over the "
                  "whole sweep\n",
                  count["proved"], count["gap"], count["refuted"], count["agree"], count["differ"], count["not compared"],
                  count["not checked"]);
    else
      std::printf("%d agree, %d differ, %d not compared over the whole sweep\n", count["agree"], count["differ"],
                  count["not compared"]);
    // Rows not compared or not checked leave the status alone: 98 agreeing and 2 not compared do
    // not raise it, while one gap does. Refutations and gaps count whichever line was printed.
    if (count["differ"] + count["refuted"] + count["gap"] > 0) status = 1;
  }
  return status;
}
