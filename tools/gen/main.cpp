// maxnpv-gen: writes a numbered set of random instances D<first>.gpr .. D<last>.gpr.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <cstring>

#include "common/cli.h"
#include "gen/gen.h"
#include "sweep/buildinfo.h"

namespace {

// The defaults shown in brackets are typed by hand. They repeat the initialisers of gen::params
// and of first, last and dir in main, so a default changed there must be changed here too.
const char* usage =
    "usage: maxnpv-gen [options] [DIR]\n"
    "\n"
    "Writes instances D<first>.gpr .. D<last>.gpr into DIR (default: the current directory).\n"
    "The same options and seed always give the same files; instance k does not depend on\n"
    "the other numbers of the set. Every activity lies on an arc path from the dummy start\n"
    "to the dummy end and the instance has a feasible schedule, unless --fault asks otherwise.\n"
    "\n"
    "  --first K          number of the first instance                           (1)\n"
    "  --last K           number of the last instance                            (10)\n"
    "  --acts N|LO..HI    non-dummy activities per instance, 1..32766; the file\n"
    "                     counts two dummies more, so 3..32768 activities; above\n"
    "                     1000 the solver reads them with --max-activities       (10)\n"
    "  --succ X           average number of successors of a non-dummy activity\n"
    "                     in the precedence order of minimal relations; capped\n"
    "                     at (n-1)/2 for instances too small to hold it          (2)\n"
    "  --os X             order strength 0..1 to reach instead of --succ         (unused)\n"
    "  --max-share X      share of precedence pairs that also get a maximal\n"
    "                     time lag                                               (0.2)\n"
    "  --max-as-min X     share of maximal lags written as a minimal relation\n"
    "                     with negative value in the later activity's record;\n"
    "                     the others are relation type 2 in the earlier record,\n"
    "                     with the later record naming the earlier activity by a\n"
    "                     weaker minimal relation so that the lag takes effect   (0.25)\n"
    "  --kinds A,B,C,D    weights of start-to-start, start-to-finish,\n"
    "                     finish-to-start and finish-to-finish relations         (1,1,1,1)\n"
    "  --dur LO..HI       durations                                              (0..10)\n"
    "  --lag LO..HI       values of minimal relations                            (-10..15)\n"
    "  --slack LO..HI     room a maximal lag leaves beyond the distance in the\n"
    "                     earliest schedule                                      (0..10)\n"
    "  --res K            resource types (written to the file, ignored by the\n"
    "                     unconstrained problem)                                 (1)\n"
    "  --avail LO..HI     availability of each resource type                     (10..20)\n"
    "  --req LO..HI       requirement per activity and resource type, cut to\n"
    "                     the availability                                       (0..5)\n"
    "  --seed S           seed of the generator                                  (1)\n"
    "\n"
    "The shape of the public RCPSP/max networks, in place of --succ, --os and --max-share:\n"
    "  --comps LO..HI     strong components per network, each a cycle structure of\n"
    "                     minimal lags forward and maximal lags back; the\n"
    "                     components and the other activities form an acyclic\n"
    "                     graph. Turns the shape on                              (off)\n"
    "  --comp-share X     share of the non-dummy activities in components        (0.86)\n"
    "  --arcs X           distinct arcs per activity, dummies included           (11)\n"
    "  --inside X         share of the arcs with both ends in one component      (0.59)\n"
    "  --back X           share of those that are maximal lags, running back     (0.55)\n"
    "                     --slack is the room of a maximal lag here too; of the\n"
    "                     faults, cycle, badsucc and truncated apply\n"
    "\n"
    "  --fault NAME       write a defective instance on purpose (repeatable):\n"
    "                       cycle      a maximal lag tighter than its minimal lag\n"
    "                                  (a cycle of positive length, no schedule)\n"
    "                       unreached  one activity no arc path from the dummy\n"
    "                                  start reaches\n"
    "                       deadend    one activity with no arc path to the dummy end\n"
    "                       loosemax   one maximal relation whose reverse pair is not\n"
    "                                  listed, so that it has no effect\n"
    "                       badsucc    one successor number outside 1..N\n"
    "                       truncated  the file ends inside an activity record\n"
    "  --help             this text\n"
    "\n"
    "The folder also gets manifest.toml: this command line, the version, and every parameter\n"
    "with its value, for the tables of an experiment (replaced by each run into the folder).\n"
    "\n"
    "Exit status: 0 when every file was written, 2 for parameters that cannot be met\n"
    "(with a message saying why), 1 when a file cannot be written.\n"
    "\n"
    "example: maxnpv-gen --first 1 --last 100 --acts 5..300 --seed 7 sets/mixed\n"
    "         maxnpv-gen --first 1 --last 90 --acts 500 --comps 9..13 --dur 1..10 --lag -2..2 \\\n"
    "             --kinds 0,0,1,0 sets/ubo500-like   (the shape of the public 500-activity set)\n";

// The command line as a shell reads it back: words of other characters in single quotes.
std::string commandline(int argc, char** argv) {
  std::string line;
  for (int a = 0; a < argc; ++a) {
    std::string word = argv[a];
    // An empty argument counts as not plain, so it is written as '' and does not vanish from the
    // recorded line.
    bool plain = !word.empty();
    // One character outside letters, digits and the listed signs is enough to quote the whole
    // word. The cast matters because isalnum is undefined for negative char values, which bytes of
    // UTF-8 names can be.
    for (char c : word)
      if (!std::isalnum((unsigned char)c) && !std::strchr("/._-+=:,@%", c)) plain = false;
    if (!plain) {
      std::string q = "'";
      // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
      // escaped quote and opens it again: it's becomes 'it'\''s'.
      for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      word = q + "'";
    }
    line += (a ? " " : "") + word;
  }
  return line;
}

// Returns false so that parse can report and give up in one return statement; main turns that
// false into exit status 2.
bool fail(const std::string& why) {
  std::fprintf(stderr, "maxnpv-gen: %s\n", why.c_str());
  return false;
}

// Writes over the defaults the caller has set, so an option left out keeps its default. A repeated
// option replaces its earlier value, except --fault, which adds to it. Single values are judged
// inside the loop, their combination after it. On false the message is already printed and the
// outputs may be half filled.
bool parse(int argc, char** argv, gen::params& p, int& first, int& last, std::string& dir) {
  bool gotdir = false;
  for (int a = 1; a < argc; ++a) {
    std::string opt = argv[a];
    // Tested before the demand for a value, since help takes none. It ends the program on the
    // spot, so arguments after it are not looked at, while a bad one before it has already failed.
    if (opt == "--help" || opt == "-h") {
      std::fputs(usage, stdout);
      std::exit(0);
    }
    // Option values are consumed together with their option below, so the -10..15 of --lag -10..15
    // never arrives here to be taken for a directory.
    if (opt.rfind("--", 0) != 0) {
      if (gotdir) return fail("more than one directory given: " + opt);
      dir = opt, gotdir = true;
      continue;
    }
    // From here on every option takes exactly one value, the next word. The test comes before the
    // name is looked up, so an unknown option at the very end is reported as lacking a value.
    if (a + 1 >= argc) return fail(opt + " needs a value");
    std::string val = argv[++a];
    // The branches below only record whether the value could be read; the one message after the
    // chain names the option and its value.
    bool ok = true;
    // In this chain --os refuses exactly -1, because params uses that number to mean unused:
    // accepted, it would silently fall back to --succ.
    if (opt == "--first") ok = cli::toint(val, first);
    else if (opt == "--last") ok = cli::toint(val, last);
    else if (opt == "--acts") ok = cli::torange(val, p.acts.lo, p.acts.hi);
    else if (opt == "--succ") ok = cli::todouble(val, p.succ);
    else if (opt == "--os") ok = cli::todouble(val, p.os) && p.os != -1.0;
    else if (opt == "--max-share") ok = cli::todouble(val, p.maxshare);
    else if (opt == "--max-as-min") ok = cli::todouble(val, p.maxasmin);
    else if (opt == "--dur") ok = cli::torange(val, p.dur.lo, p.dur.hi);
    else if (opt == "--lag") ok = cli::torange(val, p.lag.lo, p.lag.hi);
    else if (opt == "--slack") ok = cli::torange(val, p.slack.lo, p.slack.hi);
    else if (opt == "--res") ok = cli::toint(val, p.res);
    else if (opt == "--comps") ok = cli::torange(val, p.comps.lo, p.comps.hi);
    else if (opt == "--comp-share") ok = cli::todouble(val, p.compshare);
    else if (opt == "--arcs") ok = cli::todouble(val, p.arcs);
    else if (opt == "--inside") ok = cli::todouble(val, p.inside);
    else if (opt == "--back") ok = cli::todouble(val, p.back);
    else if (opt == "--avail") ok = cli::torange(val, p.avail.lo, p.avail.hi);
    else if (opt == "--req") ok = cli::torange(val, p.req.lo, p.req.hi);
    else if (opt == "--seed") {
      // strtoull alone is too lenient: it turns -1 into the largest 64-bit number and reads an
      // empty word as 0, hence the tests on val. stop must have reached the terminator, so 12x is
      // refused.
      char* stop = nullptr;
      p.seed = std::strtoull(val.c_str(), &stop, 10);
      ok = !val.empty() && val[0] != '-' && *stop == '\0';
    } else if (opt == "--kinds") {
      std::istringstream in(val);
      std::string part;
      // k counts the weights read. It is compared with 4 before it is used as an index, so a fifth
      // weight ends the loop with ok false instead of writing past p.kinds.
      int k = 0;
      while (ok && std::getline(in, part, ',')) ok = k < 4 && cli::toint(part, p.kinds[k++]);
      // Catches too few weights: 1,1,1 leaves k at 3.
      ok = ok && k == 4;
    } else if (opt == "--fault") {
      // Each fault is a bit of its own, so repeated --fault options combine: cycle and deadend
      // together give 1 | 4 = 5.
      if (val == "cycle") p.faults |= gen::fault_cycle;
      else if (val == "unreached") p.faults |= gen::fault_unreached;
      else if (val == "deadend") p.faults |= gen::fault_deadend;
      else if (val == "loosemax") p.faults |= gen::fault_loosemax;
      else if (val == "badsucc") p.faults |= gen::fault_badsucc;
      else if (val == "truncated") p.faults |= gen::fault_truncated;
      else return fail("--fault " + val + ": unknown fault (cycle, unreached, deadend, loosemax, badsucc, truncated)");
    } else return fail("unknown option " + opt + " (see --help)");
    if (!ok) return fail(opt + " " + val + ": not a valid value (see --help)");
  }
  if (first > last) return fail("--first " + std::to_string(first) + " is above --last " + std::to_string(last));
  // With first <= last settled above, these two comparisons bound both numbers. The upper limit
  // also keeps the file name short enough for the buffer in main.
  if (first < 0 || last > 9999999) return fail("instance numbers must lie in 0..9999999");
  // Runs once all options are read, so the parameters are judged as a set and the order of the
  // options does not matter.
  std::string why = gen::check(p);
  if (!why.empty()) return fail(why);
  return true;
}

}  // namespace

// Instances are generated, tested and written one at a time, so memory does not grow with the size
// of the set. A failure stops the run at that instance and leaves the files already written in
// place.
int main(int argc, char** argv) {
  gen::params p;
  int first = 1, last = 10;
  std::string dir = ".";
  if (!parse(argc, argv, p, first, last, dir)) return 2;
  // The error code keeps create_directories from throwing. It is not examined here: if the folder
  // is unusable, opening the first instance file fails and is reported below.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  long long activities = 0;
  for (int k = first; k <= last; ++k) {
    gen::instance inst = gen::generate(p, k);
    // The number of entries depends on the random draws, so it can be tested only on the finished
    // instance. This happens before the file is opened, so an instance that does not fit is not
    // written; the status is 2 because the remedy lies in the options.
    std::string why = gen::overflow(inst);
    if (!why.empty()) {
      std::fprintf(stderr, "maxnpv-gen: D%d.gpr: %s\n", k, why.c_str());
      return 2;
    }
    // parse limits k to 9999999, so the longest name, D9999999.gpr, needs 13 bytes with its
    // terminator.
    char name[32];
    std::snprintf(name, sizeof name, "D%d.gpr", k);
    std::filesystem::path file = std::filesystem::path(dir) / name;
    std::ofstream out(file);
    out << gen::gprtext(inst, p);
    // Closing flushes the buffer, so a full disk may show only now; the stream is therefore tested
    // after it. A failed open is caught by the same test, as the stream stays in its failed state.
    out.close();
    if (!out) {
      std::fprintf(stderr, "maxnpv-gen: cannot write %s\n", file.string().c_str());
      return 1;
    }
    // acts includes the two dummies: ten instances of ten activities add up to 120.
    activities += (long long)inst.acts.size();
  }
  // Written last, by rename: a manifest stands beside a whole set only.
  std::filesystem::path manifest = std::filesystem::path(dir) / "manifest.toml", temp = manifest;
  // Appends to the name itself, giving manifest.toml.tmp in the same folder, so the rename stays
  // within one file system.
  temp += ".tmp";
  std::ofstream out(temp);
  std::string version = std::string(SWEEP_VERSION) + " (commit " + SWEEP_COMMIT + ")";
  out << gen::manifesttext(p, first, last, commandline(argc, argv), version);
  out.close();
  // The rename is tried only when the text was written in full. The comma operator then makes ec
  // the condition, which rename clears on success.
  if (!out || (std::filesystem::rename(temp, manifest, ec), ec)) {
    // Leaves no partial temporary file behind; whether the removal works does not change the
    // outcome.
    std::filesystem::remove(temp, ec);
    std::fprintf(stderr, "maxnpv-gen: cannot write %s\n", manifest.string().c_str());
    return 1;
  }
  // The seed is cast because uint64_t is unsigned long on some platforms, while %llu needs
  // unsigned long long.
  std::printf("wrote D%d.gpr .. D%d.gpr into %s (%lld activities in all, seed %llu)\n", first, last, dir.c_str(), activities,
              (unsigned long long)p.seed);
  return 0;
}
