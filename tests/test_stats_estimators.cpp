#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "stats/estimators.h"
#include "stats/group_shape.h"
#include "stats/group_summary.h"
#include "stats/hit_probability.h"
#include "stats/journal_reader.h"
#include "stats/load_comparison.h"

namespace {

using namespace stats;

constexpr double kMoa = std::numbers::pi / 10800;

StatsReport Summarise(const Journal& journal, LengthUnit length, DistanceUnit distance) {
  SummaryOptions options;
  options.lengthUnit = length;
  options.distanceUnit = distance;
  return SummariseJournal(journal, {}, options);
}

// Ballistipedia, "Closed Form Precision", section "The 3-shot Group": three hits on an
// equilateral triangle with 1/2" sides at 100 yards. Published: each hit is 1/(2 sqrt 3) from
// the centre, sigma = (4/3) sqrt(2/pi) / 4 (the text rounds it to .25), and the 90 % interval
// is 0.16 to 0.59.
std::vector<Point> Triangle(double x, double y, double side) {
  const double h = side * std::sqrt(3.0) / 2;
  return {{x - side / 2, y - h / 3}, {x + side / 2, y - h / 3}, {x, y + 2 * h / 3}};
}

TEST(StatsEstimators, BallistipediaThreeShotGroup) {
  const Dispersion d = MeasureGroup(Triangle(3.1, -1.7, 0.5));
  EXPECT_EQ(d.shots, 3);
  EXPECT_EQ(d.degreesOfFreedom, 4);
  EXPECT_NEAR(d.meanRadius, 1 / (2 * std::sqrt(3.0)), 1e-12);
  EXPECT_NEAR(d.extremeSpread, 0.5, 1e-12);
  const SigmaEstimate e = EstimateSigma(d.sumSquares, d.degreesOfFreedom, 0.90);
  EXPECT_NEAR(e.sigma, 4.0 / 3 * std::sqrt(2 / std::numbers::pi) / 4, 1e-12);
  EXPECT_NEAR(e.low, 0.16, 0.005);
  EXPECT_NEAR(e.high, 0.59, 0.005);
  // Rayleigh quantiles: CEP = sigma sqrt(ln 4), and 95 % within sigma sqrt(2 ln 20).
  EXPECT_NEAR(e.cep50, e.sigma * std::sqrt(std::log(4.0)), 1e-12);
  EXPECT_NEAR(e.radius95, e.sigma * std::sqrt(2 * std::log(20.0)), 1e-12);
}

// The Gaussian correction against the published control-chart constant c4 (ASTM E2587 and
// NIST/SEMATECH e-Handbook tables, four decimals).
TEST(StatsEstimators, GaussianCorrectionMatchesPublishedC4) {
  const struct {
    int m;
    double c4;
  } table[] = {{2, 0.7979}, {3, 0.8862}, {5, 0.9400}, {10, 0.9727}, {13, 0.9794}, {25, 0.9896}};
  for (const auto& row : table) EXPECT_NEAR(GaussianCorrection(row.m), row.c4, 5e-5) << row.m;
  // Large groups and large pools stay finite and tend to 1 as 1 - 1/(4m).
  EXPECT_NEAR(GaussianCorrection(200001), 1 - 1.0 / (4 * 200001), 1e-9);
}

// Boost.Math's published table of confidence limits on a standard deviation of 1 from N
// normal values at 95 % ("Chi Squared Distribution: Confidence Intervals on the Standard
// Deviation"): the interval machinery with N - 1 degrees of freedom.
TEST(StatsEstimators, IntervalMatchesPublishedChiSquareLimits) {
  const struct {
    int n;
    double low, high;
  } table[] = {
      {2, 0.4461, 31.9102}, {10, 0.6878, 1.8256}, {100, 0.8780, 1.1617}, {1000, 0.9580, 1.0459}};
  for (const auto& row : table) {
    const SigmaEstimate e = EstimateSigma(row.n - 1, row.n - 1, 0.95);
    EXPECT_NEAR(e.low, row.low, 5e-5) << row.n;
    EXPECT_NEAR(e.high, row.high, 5e-5) << row.n;
  }
}

double BruteForceSpread(const std::vector<Point>& hits) {
  double best = 0;
  for (std::size_t i = 0; i < hits.size(); ++i)
    for (std::size_t j = i + 1; j < hits.size(); ++j)
      best = std::max(best, std::hypot(hits[i].x - hits[j].x, hits[i].y - hits[j].y));
  return best;
}

TEST(StatsEstimators, ExtremeSpreadIsTheFarthestPair) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal(0, 1);
  std::uniform_int_distribution<int> grid(-3, 3);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Point> hits(static_cast<std::size_t>(2 + trial % 40));
    for (Point& p : hits) {
      // Every third set on a coarse grid: duplicates and collinear hits on the hull.
      p = trial % 3 == 0 ? Point{double(grid(random)), double(grid(random))}
                         : Point{normal(random), normal(random)};
    }
    Point a, b;
    const double spread = FindExtremeSpread(hits, a, b);
    EXPECT_NEAR(spread, BruteForceSpread(hits), 1e-12) << trial;
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), spread, 1e-12);
  }
  // Degenerate groups: one place, one line, a regular polygon (every hit on the hull).
  Point a, b;
  EXPECT_EQ(FindExtremeSpread({{1, 1}, {1, 1}, {1, 1}}, a, b), 0);
  EXPECT_NEAR(FindExtremeSpread({{0, 0}, {1, 1}, {3, 3}, {2, 2}}, a, b), std::sqrt(18.0), 1e-12);
  std::vector<Point> polygon;
  for (int i = 0; i < 1001; ++i) {
    const double t = 2 * std::numbers::pi * i / 1001;
    polygon.push_back({std::cos(t), std::sin(t)});
  }
  EXPECT_NEAR(FindExtremeSpread(polygon, a, b), BruteForceSpread(polygon), 1e-12);
}

JournalGroup Group(std::int64_t id, std::vector<Point> hits, double range, Point aim = {}) {
  JournalGroup g;
  g.id = id;
  g.hits = std::move(hits);
  g.distance = range;
  g.aim = aim;
  return g;
}

// Pooling: each group about its own centre, two degrees of freedom per group centre
// (Ballistipedia, "Multiple Groups": sigma = c_G(2n + 1 - 2g) sqrt(sum r^2 / (2n - 2g))). Three
// copies of the 1/2" triangle far apart hold sum r^2 = 3/4 with 12 degrees of freedom, so
// sigma = 0.25 / c4(13) with the published c4(13) = 0.9794, and the 90 % interval is
// sqrt(0.75 / 21.026) to sqrt(0.75 / 5.226) with chi-square quantiles from published tables.
TEST(StatsEstimators, PoolsEachGroupAboutItsOwnCentre) {
  Journal journal;
  const double yard = 0.9144, inch = 0.0254;
  auto inches = [&](std::vector<Point> hits) {
    for (Point& p : hits) p = {p.x * inch, p.y * inch};
    return hits;
  };
  journal.groups.push_back(Group(1, inches(Triangle(0, 0, 0.5)), 100 * yard));
  journal.groups.push_back(Group(2, inches(Triangle(40, 3, 0.5)), 100 * yard));
  journal.groups.push_back(Group(3, inches(Triangle(-7, 90, 0.5)), 100 * yard));
  journal.groups.push_back(Group(4, inches({{5, 5}}), 100 * yard));  // one hit: not pooled
  StatsReport r = Summarise(journal, LengthUnit::Inch, DistanceUnit::Yard);
  const PooledSummary& p = r.pooled;
  EXPECT_EQ(p.groups, 3);
  EXPECT_EQ(p.shots, 9);
  EXPECT_EQ(p.degreesOfFreedom, 12);
  ASSERT_TRUE(p.commonDistance);
  EXPECT_NEAR(p.distance, 100, 1e-9);
  EXPECT_NEAR(p.sigma.length, 0.25 / 0.9794, 2e-5);
  EXPECT_NEAR(p.sigmaLow.length, std::sqrt(0.75 / 21.026), 2e-5);
  EXPECT_NEAR(p.sigmaHigh.length, std::sqrt(0.75 / 5.226), 2e-4);
  EXPECT_NEAR(p.meanRadius.length, 1 / (2 * std::sqrt(3.0)), 1e-9);
  EXPECT_FALSE(r.groups[3].dispersed);
  EXPECT_TRUE(std::isnan(r.groups[3].sigma.length));

  // The same triangles twice as large at twice the range pool to the same angle, with no
  // length: the range differs between groups.
  journal.groups[1] = Group(2, inches(Triangle(40, 3, 1.0)), 200 * yard);
  r = Summarise(journal, LengthUnit::Inch, DistanceUnit::Yard);
  EXPECT_FALSE(r.pooled.commonDistance);
  EXPECT_TRUE(std::isnan(r.pooled.sigma.length));
  EXPECT_NEAR(r.pooled.sigma.angle, r.groups[0].sigma.angle * 0.9400 / 0.9794,
              1e-3 * r.groups[0].sigma.angle);
}

// Angles: 1 MOA at 100 yd is 1.047"; 1 mil is a thousandth of the range.
TEST(StatsEstimators, AnglesAtTheGroupsRange) {
  Journal journal;
  const double yard = 0.9144, inch = 0.0254;
  journal.groups.push_back(Group(1, {{1.047 * inch, 0}, {1.047 * inch, 0}}, 100 * yard, {0, 0}));
  journal.groups.push_back(Group(2, {{0.1, -0.2}, {0.1, -0.2}}, 100, {0, 0}));
  const StatsReport r = Summarise(journal, LengthUnit::Millimetre, DistanceUnit::Metre);
  EXPECT_NEAR(r.groups[0].offsetX.angle / kMoa, 1.0, 2e-4);
  EXPECT_NEAR(r.groups[0].offsetY.angle, 0.0, 1e-12);
  EXPECT_NEAR(r.groups[1].offsetX.angle, 1e-3, 1e-15);
  EXPECT_NEAR(r.groups[1].offsetY.angle, -2e-3, 1e-15);
  EXPECT_NEAR(r.groups[1].offsetY.length, -200.0, 1e-9);  // in mm
  EXPECT_NEAR(r.groups[1].offset.angle, 1e-3 * std::sqrt(5.0), 1e-15);
}

// Coordinates too large to square are a group that cannot be measured, not a crash or an
// infinite sigma; the other groups pool as before.
TEST(StatsEstimators, CoordinatesTooLargeToMeasure) {
  Journal journal;
  journal.groups.push_back(Group(1, Triangle(0, 0, 0.5), 100));
  journal.groups.push_back(Group(2, {{1e300, 0}, {-1e300, 1e300}}, 100));
  journal.groups.push_back(Group(3, {{0, 0}, {1, 1}}, 1e-300));
  const StatsReport r = Summarise(journal, LengthUnit::Millimetre, DistanceUnit::Metre);
  EXPECT_TRUE(r.groups[0].analysed);
  for (int i : {1, 2}) {
    EXPECT_FALSE(r.groups[i].analysed) << i;
    EXPECT_EQ(r.groups[i].note, "not analysed: its coordinates are too large to measure");
  }
  EXPECT_EQ(r.pooled.groups, 1);
  EXPECT_NEAR(r.pooled.sigma.length, r.groups[0].sigma.length, 1e-9);
}

}  // namespace

namespace {

using namespace stats;

// Reference values from R 4.2.2. For the F test: 2 * min(pf(f, k1, k2), pf(f, k1, k2,
// lower.tail = FALSE)); for the next shot about the aim: pchisq(q, 2, ncp); for the centre's
// circle: qf(0.9, 2, k). Six significant digits or better.
TEST(StatsDistributions, MatchR) {
  const struct {
    double f, k1, k2, p;
  } variance[] = {{2.5, 8, 12, 0.148083686828613},
                  {0.31, 18, 18, 0.0170307502892506},
                  {1.7, 90, 40, 0.0630656099498478},
                  {1, 4, 4, 1},
                  {12, 2, 30, 0.000296443832374198}};
  for (const auto& c : variance)
    EXPECT_NEAR(VarianceRatioP(c.f, c.k1, c.k2), c.p, 1e-6 * c.p) << c.f;

  // Distances over sigma: the aim's offset sqrt(ncp), the circle sqrt(q); sigma itself is free.
  const struct {
    double q, ncp, p;
  } aim[] = {{1, 0.5, 0.324350703705095},
             {4, 1, 0.73098793996409},
             {2.25, 9, 0.0407799599784467},
             {25, 16, 0.812595283281217},
             {0.01, 0.04, 0.00488900551685716}};
  const double sigma = 0.37;
  for (const auto& c : aim) {
    const double radius = std::sqrt(c.q) * sigma, offset = std::sqrt(c.ncp) * sigma;
    EXPECT_NEAR(HitProbabilityAboutAim(radius, sigma, offset), c.p, 1e-6 * c.p) << c.q;
    EXPECT_NEAR(HitProbabilityAboutAim(radius, sigma, 0), HitProbabilityAboutCentre(radius, sigma),
                1e-15);
  }
  EXPECT_NEAR(HitProbabilityAboutCentre(sigma * std::sqrt(2 * std::log(2.0)), sigma), 0.5, 1e-15);
  // Beyond a thousand sigmas from the aim the normal form takes over, where no series converges:
  // it meets the series, and stays a probability for any offset.
  EXPECT_NEAR(HitProbabilityAboutAim(999.3, 1, 999), HitProbabilityAboutAim(1001.3, 1, 1001), 2e-6);
  EXPECT_NEAR(HitProbabilityAboutAim(1e9, 1, 1e9), 0.5, 1e-6);
  EXPECT_EQ(HitProbabilityAboutAim(1, 1e-20, 3), 0);

  // n hits with s^2 = 2.25 in each axis: S = 2.25 k, radius 1.5 sqrt(2 F / n).
  const struct {
    int k;
    double f;
  } centre[] = {{2, 9}, {4, 4.32455532033676}, {18, 2.62394698513395}, {1998, 2.30524073558117}};
  for (const auto& c : centre) {
    const int n = c.k / 2 + 1;
    EXPECT_NEAR(CentreConfidenceRadius(2.25 * c.k, n, 0.9), 1.5 * std::sqrt(2 * c.f / n),
                1e-7 * std::sqrt(c.f / n))
        << c.k;
  }
}

// The power of the two-sided F test at 5 % with k degrees of freedom on each side, and the
// fewest shots in groups of m for 80 % power, against R 4.2.2:
//   pw <- function(r, k) pf(qf(0.975, k, k) / r, k, k, lower.tail = FALSE) +
//                        pf(qf(0.025, k, k) / r, k, k)
//   need <- function(r, m) { g <- 1; while (pw(r, 2 * g * (m - 1)) < 0.8) g <- g + 1; g * m }
TEST(StatsDistributions, ShotsNeededMatchR) {
  EXPECT_NEAR(VarianceTestPower(2, 16, 0.05), 0.263811823274749, 1e-9);
  EXPECT_NEAR(VarianceTestPower(0.5, 16, 0.05), 0.263811823274749, 1e-9);
  EXPECT_NEAR(VarianceTestPower(1.5, 80, 0.05), 0.436461414795276, 1e-9);
  EXPECT_NEAR(VarianceTestPower(1, 10, 0.05), 0.05, 1e-9);
  const struct {
    double r;
    int m;
    std::int64_t shots;
  } cases[] = {{2, 5, 45},     {0.5, 5, 45}, {1.5, 10, 110}, {4, 3, 15},
               {1.1, 5, 2165}, {3, 2, 28},   {1, 5, 0},      {1.0001, 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(ShotsNeeded(c.r, c.m, 0.05, 0.8), c.shots) << c.r;
}

// Both tests of a comparison from their sums, against R 4.2.2: the centres' T =
// 1.25 / (1.2 (1/10 + 1/12)), pf(T / 2, 2, 40, lower.tail = FALSE); the spreads' F = 1 / 1.5
// with 18 and 20 degrees of freedom, two-sided.
TEST(StatsDistributions, ComparisonMatchesR) {
  const ComparedSet a{18, 18, 10, {0, 0}, 18}, b{30, 20, 12, {1, 0.5}, 30};
  const Comparison c = CompareSets(a, b, 5);
  EXPECT_NEAR(c.varianceRatio, 2.0 / 3, 1e-15);
  EXPECT_NEAR(c.sigmaP, 0.391519856217464, 1e-9);
  EXPECT_NEAR(c.centreP, 0.0701992072732148, 1e-9);
  EXPECT_EQ(c.centreShift.x, 1);
  EXPECT_EQ(c.shotsNeeded, ShotsNeeded(2.0 / 3, 5, 0.05, 0.8));
}

// A scatter matrix with axes 3 : 1 in variance (ratio sqrt 3, e = 1/2) turned 30 degrees: with
// 9 degrees of freedom p = 0.75^4, as R's pbeta(0.25, 1, 4, lower.tail = FALSE) gives
// (0.31640625). Round, two-hit and one-line groups are the edges.
TEST(StatsShape, ElongationOfKnownScatter) {
  const double t = std::numbers::pi / 6, l1 = 3, l2 = 1;
  const double c = std::cos(t), s = std::sin(t);
  Elongation e =
      MeasureElongation(l1 * c * c + l2 * s * s, l1 * s * s + l2 * c * c, (l1 - l2) * s * c, 9);
  EXPECT_NEAR(e.ratio, std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(e.p, 0.31640625, 1e-12);
  EXPECT_NEAR(e.axisDegrees, 30, 1e-9);
  EXPECT_FALSE(e.notRound);  // as elongated, but too likely by chance
  e = MeasureElongation(l1 * c * c + l2 * s * s, l1 * s * s + l2 * c * c, (l1 - l2) * s * c, 45);
  EXPECT_TRUE(e.notRound);  // 46 hits: p = 0.75^22
  EXPECT_NEAR(e.p, std::pow(0.75, 22), 1e-15);

  e = MeasureElongation(2, 2, 0, 9);
  EXPECT_EQ(e.ratio, 1);
  EXPECT_EQ(e.p, 1);
  e = MeasureElongation(1, 0, 0, 1);  // two hits: always a line, never evidence
  EXPECT_FALSE(e.measured);
  EXPECT_FALSE(e.notRound);
  e = MeasureElongation(0, 5, 0, 4);  // five hits one above the other
  EXPECT_TRUE(std::isinf(e.ratio));
  EXPECT_EQ(e.p, 0);
  EXPECT_NEAR(std::fabs(e.axisDegrees), 90, 1e-12);
  EXPECT_TRUE(e.notRound);
}

}  // namespace
