// The statistics that count every instance with a time: PAR-k and the shifted geometric
// mean with censored instances at their limit, the spread of each instance's repeats, and
// bootstrap intervals of a group's mean and median time.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "collect/collect.h"

namespace collect {

bool censored(status s) {
  return s == status::timelimit || s == status::timeout || s == status::memorylimit || s == status::notrun;
}

bool timed(status s) { return s == status::optimal || censored(s); }

double censorlimit(const run& r) {
  auto number = [&](const char* key) {
    auto it = r.provenance.find(key);
    return it == r.provenance.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
  };
  double limit = number("instance_time_limit");
  if (limit > 0 && std::isfinite(limit)) return limit;
  // A batch run by hand has no provenance; its time-limit records name the limit.
  const std::string said = "the search reached its limit of ";
  for (const record& rec : r.out.records)
    if (rec.st == status::timelimit && rec.reason.rfind(said, 0) == 0) {
      limit = std::strtod(rec.reason.c_str() + said.size(), nullptr);
      if (limit > 0 && std::isfinite(limit)) return limit;
    }
  // Without a limit per instance, the run's time bound is shared by its instances.
  double bound = number("time_bound");
  if (bound > 0 && std::isfinite(bound) && !r.out.records.empty()) return bound / double(r.out.records.size());
  return 0;
}

double repeatcv(const record& rec) {
  // The first search runs cold: the spread of the measurement is that of the others.
  if (rec.repeatns.size() < 3) return -1;
  double sum = 0;
  for (std::size_t i = 1; i < rec.repeatns.size(); ++i) sum += double(rec.repeatns[i]);
  double n = double(rec.repeatns.size() - 1), mean = sum / n;
  if (mean <= 0) return -1;
  double squares = 0;
  for (std::size_t i = 1; i < rec.repeatns.size(); ++i)
    squares += (double(rec.repeatns[i]) - mean) * (double(rec.repeatns[i]) - mean);
  return std::sqrt(squares / (n - 1)) / mean;
}

double quantile7(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  double h = (double(v.size()) - 1) * q;
  std::size_t lo = std::size_t(std::floor(h));
  if (lo + 1 >= v.size()) return v.back();
  return v[lo] + (h - double(lo)) * (v[lo + 1] - v[lo]);
}

interval bootstrap(const std::vector<double>& times) {
  interval out;
  std::size_t n = times.size();
  if (n < 2) return out;
  // mt19937_64's sequence is fixed by the standard, and an index as draw % n (not a
  // library's distribution) keeps the resamples the same under every compiler.
  std::mt19937_64 draw(bootstrapseed);
  std::vector<double> means, medians, sample(n);
  means.reserve(bootstrapresamples), medians.reserve(bootstrapresamples);
  for (int b = 0; b < bootstrapresamples; ++b) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sample[i] = times[std::size_t(draw() % n)];
      sum += sample[i];
    }
    means.push_back(sum / double(n));
    // The middle of the sorted sample, without sorting it: the element at n / 2, and for
    // an even n the largest of those before it.
    auto middle = sample.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(sample.begin(), middle, sample.end());
    medians.push_back(n % 2 ? *middle : (*std::max_element(sample.begin(), middle) + *middle) / 2);
  }
  double tail = (1 - bootstraplevel) / 2;
  out.any = true;
  out.meanlo = quantile7(means, tail), out.meanhi = quantile7(means, 1 - tail);
  out.medianlo = quantile7(medians, tail), out.medianhi = quantile7(medians, 1 - tail);
  return out;
}

double tquantile975(int df) {
  if (df < 1) return 0;
  // The exact quantiles to six decimals up to 30 degrees of freedom; beyond, the
  // Cornish-Fisher series of the normal quantile, within 3e-7 there and closer after.
  static const double small[] = {12.706205, 4.302653, 3.182446, 2.776445, 2.570582, 2.446912, 2.364624, 2.306004,
                                 2.262157,  2.228139, 2.200985, 2.178813, 2.160369, 2.144787, 2.131450, 2.119905,
                                 2.109816,  2.100922, 2.093024, 2.085963, 2.079614, 2.073873, 2.068658, 2.063899,
                                 2.059539,  2.055529, 2.051831, 2.048407, 2.045230, 2.042272};
  if (df <= 30) return small[df - 1];
  double z = 1.959963984540054, v = double(df);
  double z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z, z9 = z7 * z * z;
  return z + (z3 + z) / (4 * v) + (5 * z5 + 16 * z3 + 3 * z) / (96 * v * v) +
         (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * v * v * v) +
         (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / (92160 * v * v * v * v);
}

bool fitslope(const std::vector<std::pair<double, double>>& points, fit& out) {
  double n = double(points.size());
  if (points.size() < 2) return false;
  double sx = 0, sy = 0;
  for (auto [x, y] : points) sx += std::log(x), sy += std::log(y);
  double mx = sx / n, my = sy / n, sxx = 0, sxy = 0;
  for (auto [x, y] : points) {
    double dx = std::log(x) - mx;
    sxx += dx * dx, sxy += dx * (std::log(y) - my);
  }
  if (sxx <= 1e-12) return false;
  out.slope = sxy / sxx;
  out.intercept = my - out.slope * mx;
  out.n = int(points.size());
  out.lo = out.hi = out.slope;
  if (points.size() > 2) {
    double sse = 0;
    for (auto [x, y] : points) {
      double e = std::log(y) - out.intercept - out.slope * std::log(x);
      sse += e * e;
    }
    double half = tquantile975(out.n - 2) * std::sqrt(sse / (n - 2) / sxx);
    out.lo = out.slope - half, out.hi = out.slope + half;
  }
  return true;
}

}  // namespace collect
