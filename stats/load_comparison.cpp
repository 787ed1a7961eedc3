/*
 * Turns the sums of squares, degrees of freedom and mean offsets of two sets into p values and a
 * shot count. CompareSets tests the variances first, since the ratio found there drives the search
 * for the shots needed, then tests the centres on its own. The search calls the power function
 * repeatedly, which takes its bounds from the quantile cache.
 */
#include "stats/load_comparison.h"

#include <algorithm>
#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>

#include "stats/quantile_cache.h"

namespace stats {

double VarianceRatioP(double f, double k1, double k2) {
  const boost::math::fisher_f_distribution<double> F(k1, k2);
  const double below = boost::math::cdf(F, f);
  // Computed directly, as 1 - below would round to 0 for a very large f.
  const double above = boost::math::cdf(boost::math::complement(F, f));
  return std::min(1.0, 2 * std::min(below, above));
}

double VarianceTestPower(double r, double k, double alpha) {
  const boost::math::fisher_f_distribution<double> F(k, k);
  const double low = FQuantile(k, k, alpha / 2), high = FQuantile(k, k, 1 - alpha / 2);
  return boost::math::cdf(boost::math::complement(F, high / r)) + boost::math::cdf(F, low / r);
}

std::int64_t ShotsNeeded(double r, int groupSize, double alpha, double power) {
  // !(r > 0) also catches NaN. At r = 1 the power stays at alpha whatever the number of groups.
  if (!(r > 0) || !std::isfinite(r) || r == 1 || groupSize < 2) return 0;
  const std::int64_t m = groupSize;
  const std::int64_t mostGroups = kMostShotsNeeded / m;
  auto enough = [&](std::int64_t groups) {
    return VarianceTestPower(r, 2.0 * static_cast<double>(groups * (m - 1)), alpha) >= power;
  };
  // The power grows with the groups: double until enough, then halve the gap.
  std::int64_t high = 1;
  while (!enough(high)) {
    if (high >= mostGroups) return 0;
    high = std::min(2 * high, mostGroups);
  }
  // With 6 groups needed, high goes 1, 2, 4, 8 and low starts at 4; 6 is enough, 5 is not, so 6 *
  // m is returned.
  std::int64_t low = high / 2;  // not enough, or 0
  while (high - low > 1) {
    const std::int64_t mid = low + (high - low) / 2;
    (enough(mid) ? high : low) = mid;
  }
  return high * m;
}

Comparison CompareSets(const ComparedSet& a, const ComparedSet& b, int groupSize) {
  Comparison c;
  const double ka = static_cast<double>(a.degreesOfFreedom);
  const double kb = static_cast<double>(b.degreesOfFreedom);
  c.varianceRatio = (a.sumSquares / ka) / (b.sumSquares / kb);
  c.sigmaP = VarianceRatioP(c.varianceRatio, ka, kb);
  c.groupSize = groupSize;
  c.shotsNeeded = ShotsNeeded(c.varianceRatio, groupSize, kComparisonAlpha, kComparisonPower);

  // T = |m_A - m_B|^2 / (s^2 (1/n_A + 1/n_B)) with s^2 the pooled variance in each axis about
  // each set's own mean; T / 2 ~ F(2, k), k = 2 (n_A + n_B - 2).
  c.centreShift = {b.meanOffset.x - a.meanOffset.x, b.meanOffset.y - a.meanOffset.y};
  const double na = static_cast<double>(a.hits), nb = static_cast<double>(b.hits);
  const double k = 2 * (na + nb - 2);
  const double s2 = (a.sumSquaresAboutMean + b.sumSquaresAboutMean) / k;
  const double shift2 = c.centreShift.x * c.centreShift.x + c.centreShift.y * c.centreShift.y;
  const double t = shift2 / (s2 * (1 / na + 1 / nb));
  // Without spread t is infinite or NaN: a shift then gives p = 0, none gives 1.
  if (k > 0 && s2 > 0 && std::isfinite(t)) {
    const boost::math::fisher_f_distribution<double> F(2, k);
    c.centreP = boost::math::cdf(boost::math::complement(F, t / 2));
  } else {
    c.centreP = shift2 > 0 ? 0 : 1;
  }
  return c;
}

}  // namespace stats
