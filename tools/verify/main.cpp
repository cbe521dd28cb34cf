// maxnpv-verify: checks the solver's output.txt against independently computed optima.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/cli.h"
#include "verify/certificate.h"
#include "verify/verify.h"

namespace {

// Printed verbatim by --help. The defaults in parentheses, the wording of the closing lines and
// the exit statuses are written out by hand here, so a change to any of them in the code needs the
// same change in this text.
const char* usage =
    "usage: maxnpv-verify [options] [DIR]\n"
    "       maxnpv-verify --certificates [options] [DIR]\n"
    "\n"
    "For every instance number of the batch, reads DIR/D<k>.gpr, computes the optimal net\n"
    "present value on its own (a linear programme solved by COIN-OR CLP gives a schedule,\n"
    "which moves of sets of activities, found as minimum cuts, take to the exact optimum),\n"
    "and compares it with the solver's record in DIR/output.txt. One line per instance:\n"
    "number, solver value, independent value, difference, seconds taken here, verdict;\n"
    "then the closing line 'N agree, M differ, K not compared'. Instance files and the\n"
    "result file must be regular files (a symbolic link to one is fine).\n"
    "\n"
    "The batch is given by the five answers of the solver's dialogue, in its order:\n"
    "first and last instance number, percentage of negative cash flows, deadline in time\n"
    "units above the critical path, interest rate.\n"
    "\n"
    "  DIR               directory with the instances and output.txt       (.)\n"
    "  --answers FILE    the five answers as whitespace-separated numbers, the same file\n"
    "                    that can be piped into the solver; - reads standard input\n"
    "  --first K  --last K  --pctneg P  --dlextra D  --rate R\n"
    "                    the answers one by one; they override --answers\n"
    "  --output FILE     the result file to compare with                   (DIR/output.txt)\n"
    "  --tolerance X     largest difference that still agrees, on top of\n"
    "                    1e-6 times the value: the solver prints two decimals (0.005)\n"
    "  --starts FILE     write an optimal schedule per instance to FILE:\n"
    "                    'k npv st_1 .. st_N' (start times of the file's activities)\n"
    "  --max-activities N  the solver's limit of activities per instance, both dummies\n"
    "                    included (its --max-activities, 1..32768): a file above it is\n"
    "                    refused as the solver refuses it                   (1000)\n"
    "  --quiet           print only the lines that do not agree (are not proved), and\n"
    "                    the closing line\n"
    "  --help            this text\n"
    "\n"
    "Verdicts. A value agrees when it is within the tolerance of the optimum found here,\n"
    "and differs otherwise. A failure report of the solver agrees when this reading gives\n"
    "the same: both refuse the file (malformed, missing, not a regular file, a relation\n"
    "into the dummy start or in the dummy end's record), both refuse the instance (an\n"
    "activity that arcs with a real lag do not link from the dummy start or to the dummy\n"
    "end), or both find no feasible schedule. Differences are a value for an instance\n"
    "without a feasible schedule or with an activity not linked both ways, a value or a\n"
    "failure report for one that has an optimum here, and any report but a refusal for a\n"
    "file or an instance refused here. Not compared are instances without a readable\n"
    "solver record, instances this programme cannot answer at the rate and window given\n"
    "(the line says why), and refusals of instances without a feasible schedule.\n"
    "\n"
    "Exit status: 0 when every instance of the range agrees; 1 when one differs; 3 when\n"
    "none differs but some were not compared (or the result file cannot be read); 2 for a\n"
    "usage error.\n"
    "\n"
    "--certificates checks, in place of the programme, the schedules and trees that\n"
    "'maxnpv --schedules' writes (DIR/schedules.csv, DIR/instances.csv) as proofs, in time\n"
    "linear in the arcs: every start an integer, the root at its fixed value, every arc\n"
    "met (the deadline arc too), the tree spanning, acyclic, made of arcs of the network\n"
    "and tight; then the multipliers the tree gives, with the subtrees of wrong sign\n"
    "detached, bound every schedule's value from above by U, every rounding error\n"
    "accounted for (tools/verify/CERTIFICATE.md). Where that U does not prove the printed\n"
    "value, an ascent from the schedule reaches the optimum and a tree there, bounded the\n"
    "same way. One line per instance: number, solver value, U, the gap between U and the\n"
    "schedule's value, seconds, verdict; then 'P proved, G with a gap, R refuted, A agree\n"
    "without a value, K not checked'. Verdicts:\n"
    "  proved optimal as printed   U lies below the printed value plus the tolerance, so\n"
    "                              the printed value is the optimum to its two decimals\n"
    "                              (at rate 0 every schedule has the same value: proved\n"
    "                              then means a feasible schedule of that value)\n"
    "  feasible, but the optimum is X, where output.txt prints P\n"
    "                              the schedule is feasible, but the optimum lies above\n"
    "                              the printed value beyond the tolerance; counted with\n"
    "                              the gaps\n"
    "  feasible, gap G             a feasible schedule of the value, but U is G above it;\n"
    "                              the detached tree arcs are named\n"
    "  proved optimal to a double's precision: the optimum is the printed value within a\n"
    "  relative E                  where the rounding a double's value may carry reaches\n"
    "                              the tolerance (from about 1e12 on a few activities at\n"
    "                              gentle rates, earlier on many activities or at steep\n"
    "                              rates), two decimals are beyond proof: the optimum\n"
    "                              lies within E times the printed value of it, E of\n"
    "                              the order of 2^-50; counted as proved\n"
    "  refuted: ...                what fails: a file, a row, a start, an arc, the tree,\n"
    "                              the value, or a record without its certificate\n"
    "A refusal or 'no feasible schedule' of the solver agrees when the verifier's model,\n"
    "without a programme, says the same; a refusal of an instance that has schedules is\n"
    "not checked. Exit status: 0 when every instance is proved or agrees; 1 when one is\n"
    "refuted or has a gap; 3 when none of that, but some were not checked (also when the\n"
    "certificate files are missing); 2 for a usage error.\n"
    "  --certificates    check certificates instead of solving programmes\n"
    "  --schedules FILE  the schedules and trees                           (DIR/schedules.csv)\n"
    "  --instances FILE  the per-instance file                             (DIR/instances.csv)\n"
    "\n"
    "example: printf '1 100 30 10 0.01\\n' > answers.txt\n"
    "         maxnpv < answers.txt && maxnpv-verify --answers answers.txt\n";

// Returns the exit status for usage errors, so a caller can write return usagefail(...). The
// message goes to standard error, which keeps standard output to the report lines alone.
int usagefail(const std::string& why) {
  std::fprintf(stderr, "maxnpv-verify: %s (see --help)\n", why.c_str());
  return 2;
}

// Reads a whole file, or standard input to its end when the path is "-". ok tells only whether the
// file could be opened: an empty file gives ok and an empty string, and it is left to readanswers
// to reject the text.
std::string slurp(const std::string& path, bool& ok) {
  std::ostringstream all;
  if (path == "-") {
    all << std::cin.rdbuf();
    ok = true;
  } else {
    std::ifstream in(path);
    ok = bool(in);
    all << in.rdbuf();
  }
  return all.str();
}

}  // namespace

// The option loop only collects values; files are opened and answers merged after it. The order of
// options on the command line therefore does not matter, except that --help and errors take effect
// where they stand.
int main(int argc, char** argv) {
  std::string dir = ".", answerfile, outputfile, startsfile, schedulesfile, instancesfile;
  bool quiet = false, gotdir = false, certificates = false;
  double tolerance = 0.005;
  int most = verify::solverdefault;
  // One flag per answer in the order of the dialogue: first, last, pctneg, dlextra, rate. The
  // flags are needed because no number is set aside to mean "not given". The values wait in given
  // until the answers file has been read, since reading it later into the same place would
  // overwrite them.
  bool have[5] = {false, false, false, false, false};
  verify::answers given;
  for (int a = 1; a < argc; ++a) {
    std::string opt = argv[a];
    if (opt == "--help" || opt == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (opt == "--quiet") {
      quiet = true;
      continue;
    }
    if (opt == "--certificates") {
      certificates = true;
      continue;
    }
    // rfind with position 0 can match only at the start, so this tests for a leading "--". Any
    // other word is the directory, a word with a single dash included, apart from -h above.
    if (opt.rfind("--", 0) != 0) {
      if (gotdir) return usagefail("more than one directory given: " + opt);
      dir = opt, gotdir = true;
      continue;
    }
    // Every option handled from here on takes the next argument as its value. That argument is
    // taken as it stands, even with a leading dash, so a negative number such as --rate -0.01
    // reaches the number parser and is not mistaken for an option.
    if (a + 1 >= argc) return usagefail(opt + " needs a value");
    std::string val = argv[++a];
    // Stays true for the options that name files: those paths are tested when they are opened, not
    // here.
    bool ok = true;
    if (opt == "--answers") answerfile = val;
    else if (opt == "--output") outputfile = val;
    else if (opt == "--starts") startsfile = val;
    else if (opt == "--schedules") schedulesfile = val;
    else if (opt == "--instances") instancesfile = val;
    else if (opt == "--tolerance") ok = cli::todouble(val, tolerance) && tolerance >= 0;
    else if (opt == "--max-activities") ok = cli::toint(val, most) && most >= 1 && most <= verify::mostactivities;
    else if (opt == "--first") ok = cli::toint(val, given.first), have[0] = true;
    else if (opt == "--last") ok = cli::toint(val, given.last), have[1] = true;
    else if (opt == "--pctneg") ok = cli::toint(val, given.pctneg), have[2] = true;
    else if (opt == "--dlextra") ok = cli::toint(val, given.dlextra), have[3] = true;
    else if (opt == "--rate") ok = cli::todouble(val, given.rate), have[4] = true;
    else return usagefail("unknown option " + opt);
    // In the chain above, the comma sets have[] even when the number did not parse. That does no
    // harm, because this return comes before anything reads the flags.
    if (!ok) return usagefail(opt + " " + val + ": not a valid value");
  }

  verify::answers ans;
  // With an answers file, the file must hold all five numbers even if options override some of
  // them. Without one, all five options are required, so ans is complete in either case before it
  // is used.
  if (!answerfile.empty()) {
    bool ok = false;
    std::string text = slurp(answerfile, ok);
    if (!ok) return usagefail("cannot read " + answerfile);
    if (!verify::readanswers(text, ans)) return usagefail(answerfile + " does not hold five numbers: first, last, pctneg, dlextra, rate");
  } else if (!(have[0] && have[1] && have[2] && have[3] && have[4])) {
    return usagefail("give the five answers with --answers FILE or --first, --last, --pctneg, --dlextra and --rate");
  }
  // Options win over the file, one answer at a time. With a file of "1 100 30 10 0.01" and --last
  // 10, the batch is instances 1 to 10, still with 30, 10 and 0.01 for the rest.
  if (have[0]) ans.first = given.first;
  if (have[1]) ans.last = given.last;
  if (have[2]) ans.pctneg = given.pctneg;
  if (have[3]) ans.dlextra = given.dlextra;
  if (have[4]) ans.rate = given.rate;

  namespace fs = std::filesystem;
  // Has to wait until the loop is over, since DIR may be the last argument. Only the default lies
  // under DIR; a path given with --output is used as it was typed.
  if (outputfile.empty()) outputfile = (fs::path(dir) / "output.txt").string();
  if (!certificates && !(schedulesfile.empty() && instancesfile.empty()))
    return usagefail("--schedules and --instances go with --certificates");
  // Certificate checking takes over completely: certify's result is the exit status, and none of
  // the code below runs. The result file has not been opened yet at this point; only its path is
  // handed on.
  if (certificates) {
    if (!startsfile.empty()) return usagefail("--starts writes the programme's schedules; it does not go with --certificates");
    verify::certifyoptions o;
    o.dir = dir;
    o.output = outputfile;
    o.schedules = schedulesfile.empty() ? (fs::path(dir) / "schedules.csv").string() : schedulesfile;
    o.instances = instancesfile.empty() ? (fs::path(dir) / "instances.csv").string() : instancesfile;
    o.ans = ans;
    o.tolerance = tolerance;
    o.quiet = quiet;
    o.most = most;
    return verify::certify(o);
  }
  std::map<int, verify::record> records;
  // An empty string means success, anything else is the reason for the failure. A failure does not
  // end the run: the optima are still computed, printed and written to the --starts file, but each
  // verdict becomes "not compared".
  std::string unreadable = verify::readoutput(outputfile, records);
  if (!unreadable.empty())
    std::fprintf(stderr, "maxnpv-verify: %s: %s; no solver value can be checked\n", outputfile.c_str(), unreadable.c_str());
  else if (records.empty())
    std::fprintf(stderr, "maxnpv-verify: %s holds no instance records; no solver value can be checked\n", outputfile.c_str());
  std::ofstream starts;
  // Opened before the first instance, so that a path that cannot be written ends the run before
  // any time goes into solving. Opening empties an existing file, even if no schedule is written
  // to it later.
  if (!startsfile.empty()) {
    starts.open(startsfile);
    if (!starts) return usagefail("cannot write " + startsfile);
  }

  // The column widths 6, 12, 14, 12 and 9 match the format of the instance lines below; change
  // both together.
  if (!quiet) std::printf("  inst       solver    independent   difference   seconds  verdict\n");
  // Each instance raises exactly one of the three, so their sum is the number of instances in the
  // range.
  long long agree = 0, differ = 0, skipped = 0;
  // a long long counter: the range may end at the largest int
  for (long long k = ans.first; k <= ans.last; ++k) {
    // The time covers reading the file, preparing the instance and solving it, but not the
    // comparison. A steady clock is used because adjustments of the system time do not move it.
    auto t0 = std::chrono::steady_clock::now();
    // Long enough for any int: "D", at most 11 characters for -2147483648, ".gpr" and the closing
    // zero make 17 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "D%lld.gpr", k);
    verify::problem p;
    verify::optimum opt;
    // A file that cannot be used does not stop the batch. The reason becomes the note of a refused
    // outcome, which judge can then weigh against the solver's own report.
    std::string why = verify::readgpr((fs::path(dir) / name).string(), p, most);
    if (!why.empty()) {
      opt.status = verify::outcome::refused;
      opt.note = std::string(name) + ": " + why;
    } else {
      // solve takes the cash flows from p, so they have to be drawn before it is called. When
      // settemporal fails, solve is skipped and the instance counts as infeasible.
      verify::drawcashflows(p, ans.pctneg);
      if (!verify::settemporal(p, ans.dlextra)) {
        opt.status = verify::outcome::infeasible;
        opt.note = "no feasible schedule: a cycle of positive length among the arcs";
      } else {
        opt = verify::solve(p, ans.rate);
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // The solver's record is looked up only after solve has returned, so it has no influence on
    // the independent value. The cast loses nothing, as k lies between two ints. A null rec means
    // that the result file has no record for this number.
    auto it = records.find(int(k));
    const verify::record* rec = it == records.end() ? nullptr : &it->second;
    verify::verdict v = verify::judge(opt, rec, tolerance);
    // Has to stand after judge and before the counting: without a readable result file, whatever
    // judge made of the absent record must not be counted.
    if (!unreadable.empty()) v = {verify::verdict::unchecked, "not compared: the result file cannot be read"};
    // A dash stands for a number that does not exist; the difference needs both values.
    std::string solver = "-", mine = "-", diff = "-";
    if (rec && rec->what == verify::record::value) solver = verify::print("%.2f", rec->npv);
    if (opt.status == verify::outcome::optimal) mine = verify::print("%.6f", opt.npv);
    // Solver minus independent value, so a positive difference means that the solver claims more
    // than the optimum found here. For 1234.56 against 1234.561200 it is -0.001200, inside the
    // default 0.005.
    if (rec && rec->what == verify::record::value && opt.status == verify::outcome::optimal)
      diff = verify::print("%.6f", rec->npv - opt.npv);
    if (v.what == verify::verdict::agree) ++agree;
    else if (v.what == verify::verdict::differ) ++differ;
    else ++skipped;
    // --quiet hides only the agreeing lines. The counters are already raised, so the closing line
    // includes the hidden instances.
    if (!quiet || v.what != verify::verdict::agree)
      std::printf("%6lld %12s %14s %12s %9.4f  %s\n", k, solver.c_str(), mine.c_str(), diff.c_str(), seconds, v.text.c_str());
    // Written whatever the verdict and regardless of --quiet. Instances without an optimum leave
    // no line, so a reader has to go by the number in the first field, not by the position of the
    // line.
    if (starts.is_open() && opt.status == verify::outcome::optimal && !opt.st.empty()) {
      // to_string gives a double six decimals, the same as the independent column of the report.
      starts << k << ' ' << std::to_string(opt.npv);
      for (int s : opt.st) starts << ' ' << s;
      starts << '\n';
    }
  }
  std::printf("%lld agree, %lld differ, %lld not compared\n", agree, differ, skipped);
  // A difference outranks instances that were not compared: 97 agree, 1 differ, 2 not compared
  // gives 1, while 98, 0 and 2 gives 3.
  if (differ > 0) return 1;
  // The condition groups as (skipped > 0 || unreadable) ? 3 : 0. The second test matters when the
  // range is empty: nothing is skipped then, yet an unreadable result file still gives 3.
  return skipped > 0 || !unreadable.empty() ? 3 : 0;
}
