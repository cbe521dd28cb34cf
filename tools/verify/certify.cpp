// maxnpv-verify --certificates: every instance of the range, its certificate against the
// solver's record; an instance the solver reports without a value is held against what
// the verifier's model says without solving it.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "verify/certificate.h"

namespace verify {
namespace {

namespace fs = std::filesystem;

proof refutedby(const std::string& text) {
  proof r;
  r.what = proof::refuted;
  r.text = text;
  return r;
}

// A text of 250 characters comes out as its first 200 plus "...", 205 characters with the quotes;
// one of exactly 200 is kept whole.
std::string quoted(const std::string& text) { return "'" + (text.size() > 200 ? text.substr(0, 200) + "..." : text) + "'"; }

// What the model says of an instance without a schedule to go by (settemporal has ruled
// out a cycle of positive length among the arcs): in the solver's order, the deadline's
// range, an activity the arcs do not link from the dummy start or to the dummy end (refused,
// in the solver's words), then the deadline below the earliest start of the dummy end.
enum class without { refused, infeasible, feasible, unknown };

// Expects a problem that was read and passed settemporal. The last arc of the list is set apart
// throughout: it is neither erased, followed nor relaxed, and the deadline is compared directly at
// the end instead. The tests return at the first that fails, so their order decides which note is
// reported.
without modelof(const problem& p, std::string& note) {
  std::vector<arc> arcs;
  note = arcsof(p, arcs);
  if (!note.empty()) return without::unknown;
  int n = p.n;
  // Both ranges stop one short of the end, so the last arc stays in place whatever its lag;
  // arcs.end() - 1 needs a list that is not empty.
  arcs.erase(std::remove_if(arcs.begin(), arcs.end() - 1, [](const arc& a) { return a.lag == nolag; }), arcs.end() - 1);
  std::vector<std::vector<int>> next(n), back(n);
  for (std::size_t i = 0; i + 1 < arcs.size(); ++i) next[arcs[i].from].push_back(arcs[i].to), back[arcs[i].to].push_back(arcs[i].from);
  // The same search runs twice: from activity 0 along the arcs, then from n - 1 against them. An
  // activity cut off on both sides is therefore reported as not reached from the start.
  for (int towards = 0; towards < 2; ++towards) {
    const auto& along = towards ? back : next;
    std::vector<char> seen(n, 0);
    std::vector<int> todo{towards ? n - 1 : 0};
    seen[todo[0]] = 1;
    while (!todo.empty()) {
      int v = todo.back();
      todo.pop_back();
      for (int to : along[v])
        if (!seen[to]) seen[to] = 1, todo.push_back(to);
    }
    for (int v = 0; v < n; ++v)
      if (!seen[v]) {
        // Indices count from 0 and the note from 1: v = 4 is named activity 5.
        note = "activity " + std::to_string(v + 1) +
               (towards ? " has no path through arcs with a real lag to the dummy end"
                        : " is not reached from the dummy start through arcs with a real lag");
        return without::refused;
      }
  }
  // Longest paths from the dummy start settle: no cycle of positive length, all reached.
  std::vector<long long> early(n, LLONG_MIN / 4);
  // The other entries hold LLONG_MIN / 4 as "not reached yet", far enough from the type's limit
  // that adding a lag does not overflow.
  early[0] = 0;
  if (!leaststarts(n, std::vector<arc>(arcs.begin(), arcs.end() - 1), early, LLONG_MIN / 4)) {
    note = "no feasible schedule: a cycle of positive length among the arcs";
    return without::infeasible;
  }
  // Equality still leaves a schedule: an earliest start of 40 meets a deadline of 40, while 41
  // does not.
  if (early[n - 1] > p.deadline) {
    note = "no feasible schedule: the deadline " + std::to_string(p.deadline) + " is below the earliest start " +
           std::to_string(early[n - 1]) + " of the dummy end";
    return without::infeasible;
  }
  note = "schedules exist";
  return without::feasible;
}

}  // namespace

// Reads the solver's output and the certificate files once, then gives each instance of the range
// one verdict, one count and, where printed, one row. Read failures don't end the run: they are
// reported on stderr and decide the verdicts further down.
int certify(const certifyoptions& o) {
  std::map<int, record> records;
  std::string unreadable = readoutput(o.output, records);
  if (!unreadable.empty())
    std::fprintf(stderr, "maxnpv-verify: %s: %s; no solver value can be checked\n", o.output.c_str(), unreadable.c_str());
  else if (records.empty())
    std::fprintf(stderr, "maxnpv-verify: %s holds no instance records; no solver value can be checked\n", o.output.c_str());

  // Files that are not there leave values unchecked; files that are there but cannot be
  // read take every value's proof with them.
  std::map<int, certificate> certs;
  std::string absent, broken;
  for (const std::string& f : {o.schedules, o.instances}) {
    std::error_code ec;
    if (absent.empty() && !fs::exists(f, ec)) absent = f;
  }
  if (!absent.empty()) {
    std::fprintf(stderr, "maxnpv-verify: %s: no such file; no value can be proved (run the solver with --schedules)\n", absent.c_str());
  } else {
    broken = readcertificates(o.schedules, o.instances, certs);
    if (!broken.empty()) std::fprintf(stderr, "maxnpv-verify: %s; no value can be proved\n", broken.c_str());
  }

  if (!o.quiet) std::printf("  inst       solver          bound          gap   seconds  verdict\n");
  long long proved = 0, gaps = 0, refuted = 0, agree = 0, unchecked = 0;
  for (long long k = o.ans.first; k <= o.ans.last; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    auto it = records.find(int(k));
    // Points into the map, which the loop does not change, so the pointer holds for the whole
    // pass; null means no record.
    const record* rec = it == records.end() ? nullptr : &it->second;
    auto ct = certs.find(int(k));
    const certificate* cert = ct == certs.end() ? nullptr : &ct->second;
    char name[32];
    std::snprintf(name, sizeof name, "D%lld.gpr", k);

    // Branches that set only the text leave v.what at its default. The tally relies on that
    // default being none of proved, wide, below or refuted, so that such an instance counts as
    // agreeing or not checked.
    proof v;
    bool agreed = false;
    std::string says = rec ? "the solver reports " + quoted(rec->text) : "";
    if (!unreadable.empty()) {
      v.text = "not checked: the result file cannot be read";
    } else if (!rec) {
      v.text = "not checked: no record in the result file";
    } else if (rec->what == record::timelimit) {
      v.text = "not checked: " + says + ": the search was stopped, so there is no value";
    } else if (rec->what == record::unreadable) {
      v.text = "not checked: the record " + quoted(rec->text) + " cannot be read";
    } else {
      problem p;
      std::string why = readgpr((fs::path(o.dir) / name).string(), p, o.most);
      bool read = why.empty();
      bool temporal = false;
      // For a file that was refused, p is not used further and temporal stays false, so the
      // branches below must test read before temporal.
      if (read) {
        drawcashflows(p, o.ans.pctneg);
        temporal = settemporal(p, o.ans.dlextra);
      }
      // The order of these tests matters: a value for a refused or infeasible instance is refuted
      // whatever the state of the certificate files, and a missing certificate refutes even at a
      // negative rate. Only a value that passes them all reaches check.
      if (rec->what == record::value) {
        if (!read) v = refutedby("refuted: the solver reports a value for a file refused here: " + std::string(name) + ": " + why);
        else if (!temporal)
          v = refutedby("refuted: the solver reports a value, but there is no feasible schedule: a cycle of positive length among the arcs");
        else if (!absent.empty()) v.text = "not checked: no certificate files";
        else if (!broken.empty()) v = refutedby("refuted: " + broken);
        else if (!cert) v = refutedby("refuted: no certificate for the instance in schedules.csv or instances.csv");
        else if (o.ans.rate < 0) v.text = "not checked: a negative rate, for which the certificate proves nothing";
        else v = check(p, o.ans.rate, *cert, *rec, o.tolerance);
      } else if (cert && (cert->listed || !cert->rows.empty())) {
        // A certificate for an instance without a value contradicts the record. An entry that is
        // neither listed nor has rows does not count as one, and the model decides.
        v = refutedby("refuted: the certificate files hold the instance, for which " + says);
      } else {
        // no value: what the model says instead of a proof
        std::string note = why.empty() ? "" : std::string(name) + ": " + why;
        // modelof runs only once both of its preconditions hold, and it overwrites note; for an
        // unread file note keeps the reader's reason.
        without m = !read ? without::refused : !temporal ? without::infeasible : modelof(p, note);
        if (read && !temporal) note = "no feasible schedule: a cycle of positive length among the arcs";
        bool refusal = rec->what == record::refused;
        // Agreement needs the same kind of answer: refusal with refusal, or no schedule with a
        // record that is not a refusal. A refusal where schedules exist stays open, since a
        // schedule existing does not show that an optimum does.
        switch (m) {
          case without::refused:
            if (refusal) agreed = true, v.text = "agree: both refuse the instance: " + note + "; " + says;
            else v = refutedby("refuted: " + says + " for an instance refused here: " + note);
            break;
          case without::infeasible:
            if (!refusal) agreed = true, v.text = "agree: " + note + "; " + says;
            else v.text = "not checked: " + says + ", and there is " + note;
            break;
          case without::feasible:
            if (refusal) v.text = "not checked: " + says + ", and schedules exist (the LP verifier tells whether it has an optimum)";
            else v = refutedby("refuted: " + says + ", but schedules exist that meet every arc");
            break;
          case without::unknown: v.text = "not checked: " + note; break;
        }
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::string solver = "-", bound = "-", gap = "-";
    if (rec && rec->what == record::value) solver = print("%.2f", rec->npv);
    // Only these outcomes carry a bound and a gap; the other rows keep the dashes.
    if (v.what == proof::proved || v.what == proof::wide || v.what == proof::below) {
      bound = print("%.6Lf", v.bound);
      gap = print("%.2Le", v.gap);
    }
    // With quiet set, rows for gaps, refutations and unchecked instances are still printed.
    bool fine = v.what == proof::proved || agreed;
    if (v.what == proof::proved) ++proved;
    else if (v.what == proof::wide || v.what == proof::below) ++gaps;  // the printed value is not proved either way
    else if (v.what == proof::refuted) ++refuted;
    else if (agreed) ++agree;
    else ++unchecked;
    if (!o.quiet || !fine)
      std::printf("%6lld %12s %14s %12s %9.4f  %s\n", k, solver.c_str(), bound.c_str(), gap.c_str(), seconds, v.text.c_str());
  }
  std::printf("%lld proved, %lld with a gap, %lld refuted, %lld agree without a value, %lld not checked\n", proved, gaps, refuted,
              agree, unchecked);
  // Failures outrank unchecked instances: one gap and two unchecked give 1, two unchecked alone
  // give 3, and 0 means that every instance was proved or agreed.
  if (refuted > 0 || gaps > 0) return 1;
  return unchecked > 0 ? 3 : 0;
}

}  // namespace verify
