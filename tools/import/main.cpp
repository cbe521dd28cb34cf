// maxnpv-import: converts RCPSP/max .sch files, and PSPLIB .sm and Patterson .rcp files,
// into .gpr instances for the solver.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "common/cli.h"
#include "import/sch.h"

namespace fs = std::filesystem;

namespace {

// Converts project files of three layouts into D<k>.gpr files. The command line yields a list of
// pairs of instance number and path; a map by number then folds repeated mentions of one file and
// finds clashes. All of this comes before the output folder is created, so a return of 2 leaves
// the disk untouched. After that each file goes on its own through reading, the parser for its
// ending, the check for refused dummy arcs and the write. A failure there is counted and the loop
// moves on, which ends in exit status 1.
const char* usage =
    "usage: maxnpv-import [options] INPUT...\n"
    "\n"
    "Converts RCPSP/max instances in the .sch layout (ProGen/max, as in the PSPLIB sets),\n"
    "and RCPSP instances in the PSPLIB single-mode layout (.sm) or the Patterson layout\n"
    "(.rcp), into .gpr files. INPUT is a file or a folder; in a folder every psp<k>.sch,\n"
    "<name><k>.sm and <name><k>.rcp is written as D<k>.gpr (k the last digits of the name,\n"
    "so j301_7.sm is D7.gpr) and other files are left alone. A file is read by its ending;\n"
    "any ending but .sm and .rcp is read as .sch. Each .sch arc (j, successor, [lag])\n"
    "becomes a minimal start-to-start relation with that lag; each .sm or .rcp successor\n"
    "(finish-to-start without lag) one whose lag is the predecessor's duration. Durations,\n"
    "resource requirements and availabilities are carried over. A malformed file is\n"
    "reported with its name, line and what is wrong, and nothing is written for it. Nor is\n"
    "anything written for a file with an arc into the dummy start or out of the dummy end\n"
    "(0 and n+1 in .sch, 1 and N in .sm and .rcp): the solver refuses such relations (a\n"
    "deadline relative to the project start cannot be expressed), so each of those arcs is\n"
    "reported with its line. Two files for one instance number (psp3.sch and psp03.sch,\n"
    "or j301_1.sm and j302_1.sm) are refused before anything is written.\n"
    "\n"
    "  --out DIR     where the .gpr files go; created if needed          (.)\n"
    "  --number K    instance number for a single file, whose name then\n"
    "                need not end in digits                              (from the name)\n"
    "  --quiet       report only malformed files\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when one was malformed, had an arc\n"
    "the solver refuses, or could not be written, 2 for a usage error or a clash of\n"
    "instance numbers (then nothing is written).\n"
    "\n"
    "example: maxnpv-import --out j10 benchmarks/rcpsp-max/sm_j10\n";

// Gives the instance number held in a file name, or -1 when the name fits neither pattern. The
// whole name has to match, so a run of eight digits is turned down rather than cut:
// j30_12345678.sm gives -1, not 2345678. The limit of seven digits also keeps std::stoi within
// int.
int number(const fs::path& file) {
  static const std::regex pattern("psp([0-9]{1,7})\\.sch");
  // the last digits of the name: j301_7.sm is 7, pat12.rcp is 12
  static const std::regex others("(?:.*[^0-9])?([0-9]{1,7})\\.(sm|rcp)");
  std::smatch m;
  std::string name = file.filename().string();
  if (!std::regex_match(name, m, pattern) && !std::regex_match(name, m, others)) return -1;
  return std::stoi(m[1].str());
}

enum class layout { sch, sm, rcp };

// Any other ending is read as .sch, as every file was before the other layouts.
layout layoutof(const fs::path& file) {
  std::string ext = file.extension().string();
  return ext == ".sm" ? layout::sm : ext == ".rcp" ? layout::rcp : layout::sch;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path outdir = ".";
  int forced = -1;
  bool quiet = false;
  std::vector<fs::path> inputs;
  for (int a = 1; a < argc; ++a) {
    std::string opt = argv[a];
    if (opt == "--help" || opt == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (opt == "--quiet") {
      quiet = true;
    } else if (opt == "--out" || opt == "--number") {
      if (a + 1 >= argc) {
        std::fprintf(stderr, "maxnpv-import: %s needs a value (see --help)\n", opt.c_str());
        return 2;
      }
      // The next argument is taken whatever it looks like: "--out --quiet" names a folder called
      // --quiet. The upper limit of --number is the largest value that seven digits in a file name
      // can give.
      std::string val = argv[++a];
      if (opt == "--out") outdir = val;
      else if (!cli::toint(val, forced) || forced < 0 || forced > 9999999) {
        std::fprintf(stderr, "maxnpv-import: --number %s: expected an instance number 0..9999999\n", val.c_str());
        return 2;
      }
    } else if (opt.rfind("--", 0) == 0) {
      std::fprintf(stderr, "maxnpv-import: unknown option %s (see --help)\n", opt.c_str());
      return 2;
    } else {
      inputs.push_back(opt);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "maxnpv-import: no input given (see --help)\n");
    return 2;
  }

  // (instance number, file) for everything to convert
  std::vector<std::pair<int, fs::path>> work;
  for (const fs::path& in : inputs) {
    // The overloads with an error code return false instead of throwing, so a path that cannot be
    // examined falls through to the message for a missing one.
    std::error_code ec;
    if (fs::is_directory(in, ec)) {
      std::vector<std::pair<int, fs::path>> found;
      // A folder that cannot be opened gives an empty range here and so ends in the "holds no"
      // message below. Subfolders are not entered.
      for (const auto& e : fs::directory_iterator(in, ec))
        if (e.is_regular_file() && number(e.path()) >= 0) found.push_back({number(e.path()), e.path()});
      // A folder is listed in no fixed order; sorting by number and then path makes the names in a
      // clash message come out the same on each run.
      std::sort(found.begin(), found.end());
      if (found.empty())
        std::fprintf(stderr, "maxnpv-import: %s holds no psp<k>.sch, <name><k>.sm or <name><k>.rcp files\n", in.string().c_str());
      work.insert(work.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(in, ec)) {
      // A given --number takes precedence over the name, which is why such a file need not end in
      // digits.
      int k = forced >= 0 ? forced : number(in);
      if (k < 0) {
        std::fprintf(stderr,
                     "maxnpv-import: %s: the name is not psp<k>.sch, <name><k>.sm or <name><k>.rcp; give its number "
                     "with --number\n",
                     in.string().c_str());
        return 2;
      }
      work.push_back({k, in});
    } else {
      std::fprintf(stderr, "maxnpv-import: %s: no such file or folder\n", in.string().c_str());
      return 2;
    }
  }
  // The check runs before repeated mentions are folded, so one file named twice counts as two
  // here.
  if (forced >= 0 && work.size() != 1) {
    std::fprintf(stderr, "maxnpv-import: --number applies to a single file only\n");
    return 2;
  }

  // Two files for one instance number would overwrite each other's D<k>.gpr.
  std::map<int, std::vector<fs::path>> bynumber;
  for (const auto& [k, file] : work) {
    std::vector<fs::path>& same = bynumber[k];
    std::error_code ec;
    bool seen = false;
    // A folder and a file inside it may both be given, as in "j10 j10/psp3.sch"; comparing the
    // files themselves rather than the path strings keeps that from counting as a clash. If the
    // comparison fails it yields false, and the two paths are treated as different files.
    for (const fs::path& other : same) seen = seen || fs::equivalent(other, file, ec);
    if (!seen) same.push_back(file);
  }
  bool clash = false;
  for (const auto& [k, files] : bynumber)
    if (files.size() > 1) {
      // Joins the paths for the message: three files read "a, b and c", two read "a and b". The
      // loop goes on after a clash so that one run reports them all.
      std::string names;
      for (std::size_t i = 0; i < files.size(); ++i)
        names += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i].string();
      std::fprintf(stderr, "maxnpv-import: %s would %s be written as D%d.gpr\n", names.c_str(), files.size() == 2 ? "both" : "all", k);
      clash = true;
    }
  if (clash) {
    std::fprintf(stderr, "maxnpv-import: nothing written; convert such files in separate runs, into separate --out folders\n");
    return 2;
  }
  // Rebuilds the list from the map, now with one file per number and in rising order. files[0]
  // exists because the first path seen for a number is stored unconditionally.
  work.clear();
  for (const auto& [k, files] : bynumber) work.push_back({k, files[0]});

  std::error_code ec;
  // The result is not looked at here: if the folder could not be made, opening each target below
  // fails and is reported per file.
  fs::create_directories(outdir, ec);
  int written = 0, failed = 0;
  for (const auto& [k, file] : work) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the failure state of text, not of in, so it passes the test for "cannot
    // be read" and is refused by the parser, which finds no first field.
    text << in.rdbuf();
    sch::project p;
    layout kind = layoutof(file);
    std::string why = !in                     ? std::string("cannot be read")
                      : kind == layout::sm  ? sch::parsesm(text.str(), p)
                      : kind == layout::rcp ? sch::parsercp(text.str(), p)
                                            : sch::parse(text.str(), p);
    if (!why.empty()) {
      std::fprintf(stderr, "maxnpv-import: %s: %s; not written\n", file.string().c_str(), why.c_str());
      ++failed;
      continue;
    }
    // Arcs are stored with activities counted from 0 in every layout; the second argument shifts
    // the printed numbers back to those in the file, 0-based for .sch and 1-based for the others.
    std::vector<std::string> refused = sch::dummyarcs(p, kind == layout::sch ? 0 : 1);
    if (!refused.empty()) {
      for (const std::string& arc : refused) std::fprintf(stderr, "maxnpv-import: %s: %s\n", file.string().c_str(), arc.c_str());
      std::fprintf(stderr,
                   "maxnpv-import: %s: not written: the solver refuses relations into the dummy start or out of the dummy "
                   "end\n",
                   file.string().c_str());
      ++failed;
      continue;
    }
    // The longest name is D9999999.gpr, 12 characters and the terminator, since both sources of k
    // stop at seven digits.
    char name[32];
    std::snprintf(name, sizeof name, "D%d.gpr", k);
    fs::path target = outdir / name;
    // opening a named pipe for writing would wait for a reader
    if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) {
      std::fprintf(stderr, "maxnpv-import: cannot write %s: not a regular file\n", target.string().c_str());
      ++failed;
      continue;
    }
    std::ofstream out(target, std::ios::binary);
    out << sch::gprtext(p);
    // Closing flushes the buffer, so a full disk may show only now; testing the stream before this
    // would miss it. The same test covers a target that could not be opened.
    out.close();
    if (!out) {
      std::fprintf(stderr, "maxnpv-import: cannot write %s\n", target.string().c_str());
      ++failed;
      continue;
    }
    ++written;
    if (!quiet) {
      std::size_t arcs = 0;
      for (const auto& a : p.acts) arcs += a.arcs.size();
      std::printf("%s -> %s (%zu activities, %zu resources, %zu arcs)\n", file.string().c_str(), target.string().c_str(),
                  p.acts.size(), p.avail.size(), arcs);
    }
  }
  // A single file that went well already has its own line, so the totals appear for several files
  // or after a failure.
  if (work.size() > 1 || failed) std::printf("%d written, %d malformed or not written\n", written, failed);
  return failed ? 1 : 0;
}
