#include "stats/hit_probability.h"

#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <cmath>

namespace stats {

namespace {

// In double throughout: Boost's default works in long double, which made this the command's
// largest cost with a circle (10^5 groups); the figures agree with R to 1e-12 either way.
using DoublePolicy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;

}  // namespace

double HitProbabilityAboutCentre(double radius, double sigma) {
  const double z = radius / sigma;
  return -std::expm1(-z * z / 2);
}

double HitProbabilityAboutAim(double radius, double sigma, double offset) {
  const double z = radius / sigma, c = offset / sigma;
  if (!std::isfinite(z) || !std::isfinite(c * c)) return z > c ? 1 : 0;
  if (c == 0) return HitProbabilityAboutCentre(radius, sigma);
  // A centre a thousand sigmas or more from the aim (Boost's series counts its terms in an int,
  // and R's gives up): the distance from the aim is then c + N(0, 1) + N(0, 1)^2 / 2c, normal
  // with its mean 1 / 2c further; at c = 1000 that is within 1e-7 of Boost's sum.
  if (c > 1000) return 0.5 * std::erfc(-(z - c - 1 / (2 * c)) / std::sqrt(2.0));
  return boost::math::cdf(
      boost::math::non_central_chi_squared_distribution<double, DoublePolicy>(2, c * c), z * z);
}

}  // namespace stats
