// maxnpv-verify --certificates: the solver's schedules and trees, checked as proofs of
// optimality in time linear in the arcs (CERTIFICATE.md works out why they prove it).
// Nothing here is the solver's: the instance comes from the verifier's reader and model.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "verify/verify.h"

namespace verify {

// The fields of one CSV record (RFC 4180: commas, fields in double quotes with quotes
// doubled, CRLF or LF line ends, the last line end optional; blank lines are skipped).
struct csvrecord {
  long long line = 0;  // where the record begins, counted from 1
  std::vector<std::string> fields;
};

// Splits text into records. Returns an empty string, or what is malformed and where (a
// quote inside an unquoted field, text after a closing quote, a quote left open).
std::string readcsv(const std::string& text, std::vector<csvrecord>& records);
// The same, each record handed to each in turn instead of kept.
std::string eachcsv(const std::string& text, const std::function<void(const csvrecord&)>& each);

// The tree arc that joins an activity to its parent, as schedules.csv names it.
enum class link {
  root,      // the root of the search: no parent
  in,        // an arc of the network from the parent to the activity
  out,       // an arc of the network from the activity to the parent
  deadline,  // the deadline arc from the dummy end to the dummy start
};

struct treerow {
  int activity = 0;  // file numbering, 1..N
  long long start = 0;
  int parent = 0;  // file numbering; 0 for none
  link arc = link::root;
  long long line = 0;
};

// What schedules.csv and instances.csv hold for one instance.
struct certificate {
  std::vector<treerow> rows;  // in file order
  bool listed = false;        // instances.csv has its row
  std::string direction;      // "forward" or "backward"
  int root = 0;
  long long deadline = 0, line = 0;
  double value = 0.0;
  std::string valuetext;  // as written
  int passes = 0;
  std::string fault;  // the first thing wrong with its rows as read, with the file and line
};

// Reads both files into certificates by instance number. Columns are taken by header name
// and further columns are ignored. Returns an empty string, or why a file as a whole
// cannot be used (missing, not a regular file, no header, a column missing); a bad record
// is the fault of the instance it names (or, when its instance field cannot be read, of
// the instance of the record before it).
std::string readcertificates(const std::string& schedules, const std::string& instances, std::map<int, certificate>& out);

// The verdict on one instance that has a value in output.txt and a certificate.
struct proof {
  // wide: feasible, with a gap above the tolerance; below: feasible, but an optimum found
  // from the schedule lies above the printed value beyond the tolerance
  enum kind { proved, wide, refuted, unchecked, below };
  kind what = unchecked;
  double value = 0.0;  // the schedule's value, computed here (lower end of its interval)
  long double bound = 0.0L;      // U: no schedule is worth more
  long double gap = 0.0L;        // U minus the schedule's value
  long double treebound = 0.0L;  // the U of the certificate's own tree
  long double optimum = 0.0L;    // where the ascent ran: the value it reached (lower end), or 0
  std::string text;              // the verdict as printed
};

// Checks the certificate c of an instance read by readgpr, with its cash flows drawn and
// settemporal done, against the solver's record. tolerance: U must lie below the printed
// value plus this (0.005: the printed value is then the optimum to its two decimals); where
// a double's rounding reaches it, a proof says how near, relatively, instead.
// Where the certificate's own tree leaves U above that, U is taken from the tree that
// closingtree finds at an optimum instead.
proof check(const problem& p, double rate, const certificate& c, const record& printed, double tolerance);

// From a feasible schedule st with the dummy start at 0, the ascent of closed sets to an
// optimum (left in st) and spanning trees of tight arcs there whose subtree values have the
// signs that bound the value by itself: in each, tree[v] is the index in arcs (the
// network's, the deadline arc included) of the arc joining v to its parent, -1 for the dummy
// start, the root. Two trees, since the flows that the rounding leaves in doubt may hang
// either way: found in double arithmetic, check bounds each in its own and keeps the least.
// Returns an empty string, or why there is none.
// exhaustive: the closures of ascent.cpp check the end, where the flow alone may miss a set
// whose gain is lost in its rounding.
std::string closingtree(const problem& p, const std::vector<arc>& arcs, double rate, std::vector<long long>& st, bool exhaustive,
                        std::vector<std::vector<int>>& trees);

// The least U of trees in closingtree's form on the schedule st, each taken only after the
// checks the bound needs, in integers: st meets every arc of arcs with the dummy start at 0,
// and the tree is a spanning tree of tight arcs hanging from it. lo gets the lower end of
// st's value. Returns an empty string, or the first fault.
std::string boundtrees(const problem& p, double rate, const std::vector<arc>& arcs, const std::vector<long long>& st,
                       const std::vector<std::vector<int>>& trees, long double& lo, long double& bound);

// The certificate mode of maxnpv-verify: one line per instance of the range, a closing
// line, and the exit status (0 all proved or agreeing without a value, 1 anything refuted
// or with a gap above the tolerance, 3 nothing of that but something not checked).
struct certifyoptions {
  std::string dir, output, schedules, instances;
  answers ans;
  double tolerance = 0.005;
  bool quiet = false;
  int most = solverdefault;  // the solver's limit of activities, as readgpr takes it
};
int certify(const certifyoptions& o);

}  // namespace verify
