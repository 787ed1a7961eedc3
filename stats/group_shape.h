// Whether a group is round: the circular normal model, on which sigma, CEP and R95 rest,
// assumes the same spread in every direction.
#pragma once

#include <cstdint>

namespace stats {

struct Elongation {
  bool measured = false;   // two or more degrees of freedom and some spread
  double ratio = 1;        // standard deviation along the long axis over that along the short
  double p = 1;            // chance of a round group looking at least this elongated
  double axisDegrees = 0;  // the long axis from the horizontal, counter-clockwise, -90 to 90
  bool notRound = false;   // plainly not round: see RoundnessRule
};

// The rule: a group is plainly not round when its ratio is at least 1.5 and a round group would
// look that elongated less than once in 20 times (p < 0.05).
inline constexpr double kNotRoundRatio = 1.5;
inline constexpr double kNotRoundP = 0.05;

// The principal axes of a scatter matrix (sxx, syy, sxy: sums of squared and crossed
// deviations about the group centres) with nu two-dimensional degrees of freedom (hits less
// groups). For a round group the scatter matrix is Wishart with covariance sigma^2 I, and with
// l1 >= l2 its eigenvalues, e = (l1 - l2) / (l1 + l2) has e^2 ~ Beta(1, (nu - 1) / 2): the
// eigenvalues' joint density separates into (l1 + l2) and e. So
//   p = P(e'^2 >= e^2) = (1 - e^2)^((nu - 1) / 2) = (4 q^2 / (1 + q^2)^2)^((nu - 1) / 2)
// with q the ratio of the axes' standard deviations. nu = 1 (two hits) always gives a line:
// p = 1. The ratio is infinite for hits on one line.
Elongation MeasureElongation(double sxx, double syy, double sxy, std::int64_t nu);

}  // namespace stats
