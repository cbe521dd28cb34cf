// maxnpv-verify against the tree enumeration (support/treeoptimum.h), on tiny files drawn at
// the magnitudes where a pair without a relation, taken for an arc of lag -999999, changes
// the answer, and on the four files that showed it. The enumeration builds its model from the
// drawn records, not from the verifier's reader, so the two cannot agree on a shared mistake
// unseen; the solver is held against the same enumeration in tests/search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "scratch.h"
#include "support/instance.h"
#include "support/largedraws.h"
#include "support/treeoptimum.h"
#include "verify/verify.h"

namespace {

namespace to = treeoptimum;

// The sanitizer build (a debug build) runs a share of the draws.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr int draws = 1500;
#else
constexpr int draws = 12000;
#endif

// What the verifier makes of a file, step by step as its main does.
struct verifierrun {
  std::string refused;  // the reader's reason
  bool cycle = false;
  verify::problem p;
  verify::optimum opt;
};

verifierrun runverifier(const std::string& path, int pctneg, int dlextra, double rate) {
  verifierrun v;
  v.refused = verify::readgpr(path, v.p);
  if (!v.refused.empty()) return v;
  verify::drawcashflows(v.p, pctneg);
  v.cycle = !verify::settemporal(v.p, dlextra);
  if (!v.cycle) v.opt = verify::solve(v.p, rate);
  return v;
}

enum class verdict { agree, unchecked, differ };
struct judgement {
  verdict is = verdict::agree;
  std::string why;
};

const char* statusname(verify::outcome o) {
  switch (o) {
    case verify::outcome::optimal: return "optimal";
    case verify::outcome::infeasible: return "infeasible";
    case verify::outcome::refused: return "refused";
    case verify::outcome::unlinked: return "unlinked";
    case verify::outcome::failed: return "failed";
  }
  return "";
}

// The verifier's answer against the enumeration's: the same finding, and at an optimum the
// same value within rounding (the verifier's moves make it exact wherever values fit a
// double), on a schedule that meets every arc of the description.
judgement judge(const to::model& m, const to::answer& a, const verifierrun& v) {
  auto differ = [](const std::string& why) { return judgement{verdict::differ, why}; };
  if (a.is == to::finding::relationrefused)
    return v.refused.empty() ? differ("read a file with a relation at the dummies") : judgement{};
  if (!v.refused.empty()) return differ("refused the file: " + v.refused);
  if (a.is == to::finding::cycle) return v.cycle ? judgement{} : differ("found no cycle of positive length");
  if (v.cycle) return differ("found a cycle of positive length where the arcs have none");
  if (v.p.deadline != m.deadline)
    return differ("deadline " + std::to_string(v.p.deadline) + ", the description gives " + std::to_string(m.deadline));
  if (v.p.cf != m.cf) return differ("cash flows other than the solver's generator draws");
  const verify::optimum& o = v.opt;
  std::string got = std::string(statusname(o.status)) + " (" + o.note + ")";
  switch (a.is) {
    case to::finding::deadlinerange:
      if (o.status == verify::outcome::failed && o.note.find("is beyond +-") != std::string::npos) return {};
      return differ("a deadline out of range, but the verifier gives " + got);
    case to::finding::unlinked:
      if (o.status == verify::outcome::unlinked && o.note == a.why) return {};
      return differ(a.why + ", but the verifier gives " + got);
    case to::finding::infeasible:
      if (o.status == verify::outcome::infeasible) return {};
      return differ("no feasible schedule, but the verifier gives " + got);
    case to::finding::optimal: {
      if (a.overflow) return {verdict::unchecked, "a vertex's value is beyond a long double"};
      bool beyond = std::fabs(a.value) > (long double)std::numeric_limits<double>::max();
      if (beyond) {
        if (o.status == verify::outcome::failed && o.note.find("beyond the range of a double") != std::string::npos) return {};
        return differ("the optimum is beyond a double, but the verifier gives " + got);
      }
      if (o.status == verify::outcome::failed) return {verdict::unchecked, "the verifier gives no answer: " + o.note};
      if (o.status != verify::outcome::optimal) return differ("an optimum exists, but the verifier gives " + got);
      std::vector<long long> st(o.st.begin(), o.st.end());
      if (!to::meetsall(m, st)) return differ("the verifier's schedule breaks an arc of the description");
      long double tolerance = 1e-9L * std::fmax(1.0L, a.scale);
      if (std::fabs((long double)o.npv - a.value) > tolerance) {
        char text[120];
        std::snprintf(text, sizeof text, "value %.12g, optimum %.12Lg", o.npv, a.value);
        return differ(text);
      }
      return {};
    }
    default: break;
  }
  return differ("unreachable");
}

std::string describe(const largedraws::drawnfile& d, const std::string& text) {
  char answers[96];
  std::snprintf(answers, sizeof answers, "pctneg %d, dlextra %d, rate %g", d.pctneg, d.dlextra, d.rate);
  return d.family + " (" + answers + ")\n" + text;
}

// The four files that showed the fault, under their instance numbers: the enumeration finds
// the optimum or the refusal found when the fault was reported, and the verifier agrees.
TEST(treedifferential, VerifierOnTheReproducers) {
  scratch::dir d;
  for (const largedraws::reproducer& r : largedraws::reproducers()) {
    SCOPED_TRACE(r.name);
    std::string file = "D" + std::to_string(r.probnr) + ".gpr";
    scratch::put(d / file, instancetext(r.acts, 0));
    to::model m = to::describe(r.acts, r.pctneg, r.dlextra, r.rate);
    to::answer a = to::decide(m, true);
    if (r.refused) {
      EXPECT_EQ(a.is, to::finding::unlinked);
      EXPECT_EQ(a.why, r.reason);
    } else {
      ASSERT_EQ(a.is, to::finding::optimal) << to::nameof(a.is);
      EXPECT_NEAR((double)a.value, r.optimum, r.digits);
    }
    verifierrun v = runverifier((d / file).string(), r.pctneg, r.dlextra, r.rate);
    judgement j = judge(m, a, v);
    EXPECT_EQ(j.is, verdict::agree) << j.why;
  }
}

// The first reproducer's optimum as the enumeration reports it: activity 2 at 1,099,999,
// where the false arc (2, 3) of lag -999999 held it at 999,999.
TEST(treedifferential, EnumerationReportsTheOptimalSchedule) {
  largedraws::reproducer r = largedraws::reproducers()[0];
  to::answer a = to::decide(to::describe(r.acts, r.pctneg, r.dlextra, r.rate), true);
  ASSERT_EQ(a.is, to::finding::optimal);
  EXPECT_EQ(a.st[1], 1099999);
  EXPECT_EQ(a.st[2], 0);
  EXPECT_EQ(a.st[14], 1100000);
}

TEST(treedifferential, VerifierAgreesWithEnumerationAtLargeMagnitudes) {
  largedraws::drawer draw(20250114);
  scratch::dir d;
  std::map<std::string, int> tally;
  std::vector<std::string> failures;
  int large = 0, largechecked = 0;
  long long trees = 0;
  for (int k = 0; k < draws; k++) {
    largedraws::drawnfile f = draw.next();
    std::string text = instancetext(f.acts, draw.uniform(0, 2));
    // a fresh file each time: rewriting a truncated one waits for the disk
    std::filesystem::remove(d / "D1.gpr");
    scratch::put(d / "D1.gpr", text);
    to::model m = to::describe(f.acts, f.pctneg, f.dlextra, f.rate);
    to::answer a = to::decide(m, true);
    trees += a.trees;
    verifierrun v = runverifier((d / "D1.gpr").string(), f.pctneg, f.dlextra, f.rate);
    judgement j = judge(m, a, v);
    if (j.is == verdict::differ && failures.size() < 10) failures.push_back(j.why + ": " + describe(f, text));
    bool beyond = a.is == to::finding::optimal && std::fabs(a.value) > std::numeric_limits<double>::max();
    bool checked = j.is == verdict::agree && a.is == to::finding::optimal && !beyond;
    std::string kind = j.is == verdict::differ      ? "differ"
                       : j.is == verdict::unchecked ? "unchecked: " + j.why.substr(0, 60)
                       : beyond                     ? "agree: an optimum beyond a double"
                                                    : std::string("agree: ") + to::nameof(a.is);
    tally[kind]++;
    tally["  " + f.family + ": " + to::nameof(a.is)]++;
    // an optimum where a false arc of lag -999999 could be tight: the deadline past it
    if (a.is == to::finding::optimal && !beyond && m.deadline >= 999999) {
      large++;
      if (checked) largechecked++;
    }
  }
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::string summary;
  for (const auto& [kind, count] : tally) summary += "  " + kind + ": " + std::to_string(count) + "\n";
  summary += "  optima with a deadline of 999999 or more: " + std::to_string(large) + ", checked " + std::to_string(largechecked) + "\n";
  summary += "  spanning trees solved: " + std::to_string(trees) + "\n";
  std::printf("%s", summary.c_str());
  EXPECT_EQ(tally["differ"], 0) << summary;
  // Stated shares of the draws must reach an optimum the enumeration confirms.
  EXPECT_GT(tally["agree: an optimum"], draws / 2) << summary;
  EXPECT_GT(largechecked, large * 99 / 100) << summary;
  EXPECT_GT(large, draws / 5) << summary;
}

}  // namespace
