// Comparing two sets of groups, two loads say: whether one is tighter (the F test on the
// variances about the group centres), whether their centres differ (the test of two means
// under the circular normal model), and how many shots it would take to tell the difference
// seen.
#pragma once

#include <cstdint>

#include "stats/estimators.h"

namespace stats {

// What the tests need of one set, in one unit (angles, for sets at several ranges).
struct ComparedSet {
  double sumSquares = 0;              // of the hits about their own group centres
  std::int64_t degreesOfFreedom = 0;  // 2 (hits - groups)
  std::int64_t hits = 0;
  Point meanOffset;                // mean of the hits' offsets from their aim points
  double sumSquaresAboutMean = 0;  // of the hits' offsets about meanOffset
};

struct Comparison {
  double varianceRatio = 0;      // F = (S_A / k_A) / (S_B / k_B)
  double sigmaP = 1;             // two-sided p of F against F(k_A, k_B)
  Point centreShift;             // B's mean offset less A's
  double centreP = 1;            // p of equal centres
  std::int64_t shotsNeeded = 0;  // of each set, in groups of groupSize; 0: no count would do
  int groupSize = 0;
};

// The shots of each set beyond which no count is named.
inline constexpr std::int64_t kMostShotsNeeded = 1000000;
inline constexpr double kComparisonAlpha = 0.05;
inline constexpr double kComparisonPower = 0.8;

// Both tests, and the shots needed for groups of groupSize (>= 2). Each set needs
// degreesOfFreedom >= 1 and sumSquares > 0.
Comparison CompareSets(const ComparedSet& a, const ComparedSet& b, int groupSize);

// Two-sided p of an observed variance ratio f with k1 and k2 degrees of freedom:
// 2 min(P(F <= f), P(F >= f)), at most 1.
double VarianceRatioP(double f, double k1, double k2);

// The chance that the two-sided F test at level alpha, with k degrees of freedom on each side,
// finds a true variance ratio r: with F' ~ F(k, k) the observed ratio is r F', so the power is
// P(F' > f_high / r) + P(F' < f_low / r) with f_low and f_high the test's bounds.
double VarianceTestPower(double r, double k, double alpha);

// The fewest shots of each set, in whole groups of groupSize (k = 2 g (groupSize - 1) for g
// groups), at which VarianceTestPower reaches power; 0 for r = 1 or beyond kMostShotsNeeded.
std::int64_t ShotsNeeded(double r, int groupSize, double alpha, double power);

}  // namespace stats
