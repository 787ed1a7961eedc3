// Precision estimators for groups of hits under the circular bivariate normal model: each hit
// is the true centre plus independent normal errors of one standard deviation sigma in x and y,
// so distances from the true centre follow the Rayleigh distribution with parameter sigma.
#pragma once

#include <cstdint>
#include <vector>

namespace stats {

struct Point {
  double x = 0;
  double y = 0;
};

// One group about its own centre. Lengths are in the unit of the hits.
struct Dispersion {
  std::int64_t shots = 0;
  Point centre;                       // mean of the hits
  double sumSquares = 0;              // sum of squared distances of the hits from the centre
  double sxx = 0, syy = 0, sxy = 0;   // the same split into its scatter matrix
  std::int64_t degreesOfFreedom = 0;  // 2 (shots - 1): the centre is estimated in x and y
  double meanRadius = 0;              // mean distance from the centre (descriptive, uncorrected)
  double extremeSpread = 0;           // largest distance between two hits
  Point spreadEnds[2];                // two hits that are extremeSpread apart
};

// A sigma estimate with its confidence interval and the radii it implies.
struct SigmaEstimate {
  double sigma = 0;  // bias-corrected estimate of sigma
  double low = 0;    // confidence interval of sigma
  double high = 0;
  double cep50 = 0;     // radius expected to hold 50 % of hits (Rayleigh median)
  double radius95 = 0;  // radius expected to hold 95 % of hits
};

// Centre, sums of squares, mean radius and extreme spread of the hits. An empty list gives an
// all-zero record; one hit gives its position as the centre and zero dispersion.
Dispersion MeasureGroup(const std::vector<Point>& hits);

// The largest distance between two of the hits, and two hits that are that far apart; 0 for
// fewer than two. O(n log n) through the convex hull, for groups of any size.
double FindExtremeSpread(const std::vector<Point>& hits, Point& a, Point& b);

// Estimates sigma from a sum of squared distances from estimated centres with the given
// degrees of freedom (2 per hit, less 2 per estimated centre), with a two-sided confidence
// interval of the given level (0.9 for 90 %). Needs degreesOfFreedom >= 1, sumSquares >= 0
// and finite, and 0 < confidence < 1.
SigmaEstimate EstimateSigma(double sumSquares, std::int64_t degreesOfFreedom, double confidence);

// The radius about the mean of n hits that holds their true mean point of impact with the
// given confidence: s sqrt(2 F(confidence; 2, k) / n), s^2 = sumSquares / k the unbiased
// variance in each axis of the hits about that mean and k = 2 (n - 1). Exact for the circular
// normal model, since |mean - true|^2 n / (2 s^2) follows F(2, k). Needs n >= 2.
double CentreConfidenceRadius(double sumSquares, std::int64_t n, double confidence);

// Expected value of the sample standard deviation of m normal values over sigma,
// c4(m) = sqrt(2 / (m - 1)) Gamma(m / 2) / Gamma((m - 1) / 2); m >= 2.
double GaussianCorrection(std::int64_t m);

}  // namespace stats
