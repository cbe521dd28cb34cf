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
#include "verify/verify.h"

namespace {

const char* usage =
    "usage: maxnpv-verify [options] [DIR]\n"
    "\n"
    "For every instance number of the batch, reads DIR/D<k>.gpr, computes the optimal net\n"
    "present value with a linear programme of its own (COIN-OR CLP), and compares it with\n"
    "the solver's record in DIR/output.txt. One line per instance: number, solver value,\n"
    "independent value, difference, seconds taken here, verdict; then the closing line\n"
    "'N agree, M differ, K not compared'.\n"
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
    "  --quiet           print only differences and the closing line\n"
    "  --help            this text\n"
    "\n"
    "Not compared are instances without a file or a solver record, malformed files,\n"
    "instances with an unbounded start time, and files whose dummy end has successors or\n"
    "that name the dummy start as a successor. An instance without a feasible schedule\n"
    "differs when the solver reports a value for it, and agrees when the solver's record\n"
    "carries no value.\n"
    "\n"
    "Exit status: 0 when no instance differs, 1 when one does, 2 for a usage error.\n"
    "\n"
    "example: printf '1 100 30 10 0.01\\n' > answers.txt\n"
    "         maxnpv < answers.txt && maxnpv-verify --answers answers.txt\n";

int usagefail(const std::string& why) {
  std::fprintf(stderr, "maxnpv-verify: %s (see --help)\n", why.c_str());
  return 2;
}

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

int main(int argc, char** argv) {
  std::string dir = ".", answerfile, outputfile, startsfile;
  bool quiet = false, gotdir = false;
  double tolerance = 0.005;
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
    if (opt.rfind("--", 0) != 0) {
      if (gotdir) return usagefail("more than one directory given: " + opt);
      dir = opt, gotdir = true;
      continue;
    }
    if (a + 1 >= argc) return usagefail(opt + " needs a value");
    std::string val = argv[++a];
    bool ok = true;
    if (opt == "--answers") answerfile = val;
    else if (opt == "--output") outputfile = val;
    else if (opt == "--starts") startsfile = val;
    else if (opt == "--tolerance") ok = cli::todouble(val, tolerance) && tolerance >= 0;
    else if (opt == "--first") ok = cli::toint(val, given.first), have[0] = true;
    else if (opt == "--last") ok = cli::toint(val, given.last), have[1] = true;
    else if (opt == "--pctneg") ok = cli::toint(val, given.pctneg), have[2] = true;
    else if (opt == "--dlextra") ok = cli::toint(val, given.dlextra), have[3] = true;
    else if (opt == "--rate") ok = cli::todouble(val, given.rate), have[4] = true;
    else return usagefail("unknown option " + opt);
    if (!ok) return usagefail(opt + " " + val + ": not a valid value");
  }

  verify::answers ans;
  if (!answerfile.empty()) {
    bool ok = false;
    std::string text = slurp(answerfile, ok);
    if (!ok) return usagefail("cannot read " + answerfile);
    if (!verify::readanswers(text, ans)) return usagefail(answerfile + " does not hold five numbers: first, last, pctneg, dlextra, rate");
  } else if (!(have[0] && have[1] && have[2] && have[3] && have[4])) {
    return usagefail("give the five answers with --answers FILE or --first, --last, --pctneg, --dlextra and --rate");
  }
  if (have[0]) ans.first = given.first;
  if (have[1]) ans.last = given.last;
  if (have[2]) ans.pctneg = given.pctneg;
  if (have[3]) ans.dlextra = given.dlextra;
  if (have[4]) ans.rate = given.rate;

  namespace fs = std::filesystem;
  if (outputfile.empty()) outputfile = (fs::path(dir) / "output.txt").string();
  std::map<int, verify::record> records;
  bool haveoutput = verify::readoutput(outputfile, records);
  if (!haveoutput) std::fprintf(stderr, "maxnpv-verify: cannot read %s; nothing will be compared\n", outputfile.c_str());
  std::ofstream starts;
  if (!startsfile.empty()) {
    starts.open(startsfile);
    if (!starts) return usagefail("cannot write " + startsfile);
  }

  if (!quiet) std::printf("  inst       solver    independent   difference   seconds  verdict\n");
  int agree = 0, differ = 0, skipped = 0;
  for (int k = ans.first; k <= ans.last; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    char name[32];
    std::snprintf(name, sizeof name, "D%d.gpr", k);
    verify::problem p;
    verify::optimum opt;
    std::string why = verify::readgpr((fs::path(dir) / name).string(), p);
    if (why.empty()) {
      verify::drawcashflows(p, ans.pctneg);
      if (!verify::settemporal(p, ans.dlextra)) {
        opt.status = verify::outcome::infeasible;
        opt.note = "no feasible schedule: a cycle of positive length among the listed arcs";
      } else {
        opt = verify::solve(p, ans.rate);
      }
    } else {
      opt.status = verify::outcome::outside;
      opt.note = std::string(name) + ": " + why;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    auto it = records.find(k);
    const verify::record* rec = it == records.end() ? nullptr : &it->second;
    char solver[32] = "-", mine[32] = "-", diff[32] = "-";
    if (rec && rec->solved) std::snprintf(solver, sizeof solver, "%.2f", rec->npv);
    if (opt.status == verify::outcome::optimal) std::snprintf(mine, sizeof mine, "%.6f", opt.npv);
    std::string verdict;
    bool differs = false;
    if (opt.status == verify::outcome::optimal) {
      if (!rec) verdict = "not compared: no record in the result file";
      else if (!rec->solved) verdict = "not compared: the solver reports '" + rec->text + "'";
      else {
        double d = rec->npv - opt.npv;
        std::snprintf(diff, sizeof diff, "%.6f", d);
        differs = std::fabs(d) > tolerance + 1e-6 * std::max(1.0, std::fabs(opt.npv));
        verdict = differs ? "DIFFER" : "agree";
      }
    } else if (opt.status == verify::outcome::infeasible && rec && rec->solved) {
      differs = true;
      verdict = "DIFFER: the solver reports a value, but there is " + opt.note;
    } else if (opt.status == verify::outcome::infeasible && rec) {
      verdict = "agree: " + opt.note + "; the solver reports '" + rec->text + "'";
    } else {
      verdict = "not compared: " + opt.note;
    }
    if (differs) ++differ;
    else if (verdict.rfind("agree", 0) == 0) ++agree;
    else ++skipped;
    if (!quiet || differs)
      std::printf("%6d %12s %14s %12s %9.4f  %s\n", k, solver, mine, diff, seconds, verdict.c_str());
    if (starts.is_open() && opt.status == verify::outcome::optimal && !opt.st.empty()) {
      starts << k << ' ' << std::to_string(opt.npv);
      for (int s : opt.st) starts << ' ' << s;
      starts << '\n';
    }
  }
  std::printf("%d agree, %d differ, %d not compared\n", agree, differ, skipped);
  return differ == 0 ? 0 : 1;
}
