#include "stats/estimators.h"

#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>

#include "stats/quantile_cache.h"

// The estimator (Ballistipedia, "Closed Form Precision"; shotGroups, getRayParam without a
// known centre). With S the sum of squared distances of the hits from their own group centres
// and k = 2 (n - g) degrees of freedom for n hits in g groups, S / sigma^2 is chi-square with k
// degrees of freedom, because each group centre uses up one degree of freedom in x and one in y.
// So S / k is the unbiased estimate of sigma^2 (the Rayleigh estimate with Bessel's correction),
// and since the square root of an unbiased variance is biased low, it is divided by c4(k + 1),
// the Gaussian correction for k degrees of freedom:
//   sigma = sqrt(S / k) / c4(k + 1).
// This is unbiased for sigma itself and, being a multiple of the sufficient statistic S, as
// efficient as any estimate from the coordinates; estimates from the extreme spread or the mean
// radius waste information and need simulated tables. The confidence interval needs no
// correction: sigma lies in [sqrt(S / chi2(k, 1 - a/2)), sqrt(S / chi2(k, a/2))] with
// probability 1 - a, exactly. CEP and the 95 % radius are the Rayleigh quantiles at the
// estimate, sigma sqrt(2 ln 2) and sigma sqrt(2 ln 20); being multiples of an unbiased sigma
// they are unbiased for the true radii, which the sample median radius is not.

namespace stats {

namespace {

double Squared(double v) {
  return v * v;
}

double Cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double DistanceSquared(const Point& a, const Point& b) {
  return Squared(a.x - b.x) + Squared(a.y - b.y);
}

// Andrew's monotone chain: the hull in counter-clockwise order without collinear points.
std::vector<Point> ConvexHull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (points.size() < 3) return points;
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  for (const Point& p : points) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  const std::size_t lower = k + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

}  // namespace

double FindExtremeSpread(const std::vector<Point>& hits, Point& a, Point& b) {
  a = b = hits.empty() ? Point{} : hits.front();
  if (hits.size() < 2) return 0;
  // Small groups pair by pair, with nothing to allocate: a tenth of the summary's time at 10^5
  // groups of 10 was the hull's.
  if (hits.size() <= 16) {
    double best = -1;
    for (std::size_t i = 0; i < hits.size(); ++i)
      for (std::size_t j = i + 1; j < hits.size(); ++j) {
        const double d = DistanceSquared(hits[i], hits[j]);
        if (d > best) {
          best = d;
          a = hits[i];
          b = hits[j];
        }
      }
    return std::sqrt(best);
  }
  const std::vector<Point> hull = ConvexHull(hits);
  const std::size_t h = hull.size();
  double best = -1;
  auto consider = [&](const Point& p, const Point& q) {
    const double d = DistanceSquared(p, q);
    if (d > best) {
      best = d;
      a = p;
      b = q;
    }
  };
  if (h <= 3) {  // also every hit on one line, or all hits in one place
    for (std::size_t i = 0; i < h; ++i)
      for (std::size_t j = i + 1; j < h; ++j) consider(hull[i], hull[j]);
    if (h == 1) consider(hull[0], hull[0]);
    return std::sqrt(best);
  }
  // Rotating calipers: for each hull edge, advance to the vertex farthest from it; every
  // antipodal pair, and so the farthest pair, is met on the way.
  std::size_t j = 1;
  for (std::size_t i = 0; i < h; ++i) {
    const Point& p = hull[i];
    const Point& q = hull[(i + 1) % h];
    while (std::fabs(Cross(p, q, hull[(j + 1) % h])) > std::fabs(Cross(p, q, hull[j])))
      j = (j + 1) % h;
    consider(p, hull[j]);
    consider(q, hull[j]);
  }
  return std::sqrt(best);
}

Dispersion MeasureGroup(const std::vector<Point>& hits) {
  Dispersion d;
  d.shots = static_cast<std::int64_t>(hits.size());
  if (hits.empty()) return d;
  for (const Point& p : hits) {
    d.centre.x += p.x;
    d.centre.y += p.y;
  }
  const double n = static_cast<double>(hits.size());
  d.centre.x /= n;
  d.centre.y /= n;
  double sumRadii = 0;
  for (const Point& p : hits) {
    const double dx = p.x - d.centre.x, dy = p.y - d.centre.y;
    d.sxx += dx * dx;
    d.syy += dy * dy;
    d.sxy += dx * dy;
    sumRadii += std::sqrt(dx * dx + dy * dy);
  }
  d.sumSquares = d.sxx + d.syy;
  d.meanRadius = sumRadii / n;
  d.degreesOfFreedom = 2 * (d.shots - 1);
  d.extremeSpread = FindExtremeSpread(hits, d.spreadEnds[0], d.spreadEnds[1]);
  return d;
}

double GaussianCorrection(std::int64_t m) {
  // The last one asked for on this thread: the groups of a journal are mostly of one size.
  thread_local std::int64_t lastM = 0;
  thread_local double lastValue = 0;
  if (m == lastM) return lastValue;
  const double k = static_cast<double>(m - 1);
  // Gamma(m/2) / Gamma((m-1)/2) through Boost's ratio, which stays finite for large m.
  lastValue = std::sqrt(2 / k) * boost::math::tgamma_ratio((k + 1) / 2, k / 2);
  lastM = m;
  return lastValue;
}

SigmaEstimate EstimateSigma(double sumSquares, std::int64_t degreesOfFreedom, double confidence) {
  const double k = static_cast<double>(degreesOfFreedom);
  const double tail = (1 - confidence) / 2;
  SigmaEstimate e;
  e.sigma = std::sqrt(sumSquares / k) / GaussianCorrection(degreesOfFreedom + 1);
  e.low = std::sqrt(sumSquares / ChiSquareQuantile(k, 1 - tail));
  e.high = std::sqrt(sumSquares / ChiSquareQuantile(k, tail));
  // The Rayleigh quantiles sigma sqrt(-2 ln(1 - p)).
  e.cep50 = e.sigma * std::sqrt(2 * std::log(2.0));
  e.radius95 = e.sigma * std::sqrt(2 * std::log(20.0));
  return e;
}

double CentreConfidenceRadius(double sumSquares, std::int64_t n, double confidence) {
  const double k = 2 * static_cast<double>(n - 1);
  return std::sqrt(sumSquares / k * 2 * FQuantile(2, k, confidence) / static_cast<double>(n));
}

}  // namespace stats
