/*
 * Turns journal groups into the figures of a report, one by one and pooled. Each shown group is
 * first measured by itself, on several threads, which leaves in its GroupSummary both the figures
 * to show and sums in radians that no longer depend on its range. Those sums then go into a pool
 * of all groups and, by membership, into the pools of sets A and B, and each pool becomes an
 * estimate. Pooling reads what the first pass stored, so that pass must be complete before it
 * starts.
 */
#include "stats/group_summary.h"

#include <cmath>
#include <limits>

#include "stats/expected_spread.h"
#include "stats/hit_probability.h"
#include "stats/parallel_work.h"

// Angles are length over range, the small-angle form that mil-relation and MOA tables use. For
// a length s at range d the exact angle, 2 atan(s / 2d), is smaller by a part in 12 (d / s)^2:
// about 1e-5 for 27 cm at 25 m, far below the decimals shown.

namespace stats {

namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
constexpr Figure kUnknownFigure{kUnknown, kUnknown};
constexpr HitChance kUnknownChance{kUnknownFigure, kUnknown, kUnknown};

// A length in metres at a range in metres.
Figure FigureOf(double metres, double range, double metresPerUnit) {
  return {metres / metresPerUnit, metres / range};
}

// An angle, with its length only when the range is known (range > 0).
Figure AngleFigure(double radians, double range, double metresPerUnit) {
  // With metresPerUnit 0.001, an angle of 0.001 at 25 m has the length 25; at range 0 the length
  // is NaN and the angle still stands.
  return {range > 0 ? radians * range / metresPerUnit : kUnknown, radians};
}

double Length(const Point& p) {
  return std::hypot(p.x, p.y);
}

// The angles of one pooled group, kept for the pooled centre's second pass.
struct PooledGroup {
  double squares;  // about its centre, radians squared
  double shots;
  Point offset;  // its centre less its aim, radians
};

// Groups on their way into one pooled estimate; all in radians.
struct Pool {
  std::int64_t groups = 0, shots = 0, degreesOfFreedom = 0;
  double squares = 0, radii = 0, sxx = 0, syy = 0, sxy = 0;
  Point offsetSum;
  double range = -1;  // the one range of all its groups, or 0 when they differ
  std::vector<PooledGroup> members;
};

void AddToPool(Pool& pool, const GroupSummary& s, double range) {
  const double shots = static_cast<double>(s.shots);
  const Point offset{s.offsetX.angle, s.offsetY.angle};
  pool.groups += 1;
  pool.shots += s.shots;
  pool.degreesOfFreedom += s.degreesOfFreedom;
  pool.squares += s.squares;
  // A sum of radii, not a mean, so that dividing by all shots later weighs each hit alike.
  pool.radii += s.radii;
  pool.sxx += s.sxx;
  pool.syy += s.syy;
  pool.sxy += s.sxy;
  // Weighted by shots: 5 hits at 0.001 and 10 at 0.004 sum to 0.045, and over 15 hits the mean is
  // 0.003.
  pool.offsetSum.x += offset.x * shots;
  pool.offsetSum.y += offset.y * shots;
  if (pool.range < 0) pool.range = range;
  // Once 0, it stays 0, because a positive range always differs from 0 by more than the tolerance:
  // ranges 25, 50, 25 leave 25, 0, 0.
  if (std::fabs(pool.range - range) > 1e-9 * range) pool.range = 0;
  pool.members.push_back({s.squares, shots, offset});
}

// The radius of the circle in radians at a range (0: several ranges); NaN when a length
// circle meets several ranges.
double CircleRadians(const Circle& circle, double range) {
  if (circle.isAngle) return circle.radians;
  return range > 0 ? circle.metres / range : kUnknown;
}

HitChance ChanceOf(const Circle& circle, double range, double sigmaRadians, double offsetRadians,
                   double metresPerUnit) {
  if (!circle.given) return kUnknownChance;
  const double radius = CircleRadians(circle, range);
  HitChance h = kUnknownChance;
  h.radius = AngleFigure(radius, range, metresPerUnit);
  // A circle given as a length keeps that length even when the pool has no common range and its
  // angle is NaN.
  if (!circle.isAngle) h.radius.length = circle.metres / metresPerUnit;
  // Written as !(sigma > 0) so that a NaN sigma is caught along with zero; the radius is still
  // reported, the chances stay NaN.
  if (!std::isfinite(radius) || !(sigmaRadians > 0)) return h;
  h.aboutCentre = HitProbabilityAboutCentre(radius, sigmaRadians);
  h.aboutAim = HitProbabilityAboutAim(radius, sigmaRadians, offsetRadians);
  return h;
}

PooledSummary FinishPool(const Pool& pool, const SummaryOptions& options, double confidence) {
  PooledSummary p;
  const double perLength = MetresPer(options.lengthUnit);
  // Everything is marked unknown before the early return, so a pool without an estimate shows NaN
  // and not uninitialised figures.
  p.offsetX = p.offsetY = p.offset = kUnknownFigure;
  p.meanRadius = p.sigma = p.sigmaLow = p.sigmaHigh = p.cep50 = p.radius95 = kUnknownFigure;
  p.centreRadius = kUnknownFigure;
  for (Figure& f : p.expectedSpread) f = kUnknownFigure;
  p.hit = kUnknownChance;
  p.elongation.ratio = kUnknown;
  p.groups = pool.groups;
  p.shots = pool.shots;
  p.degreesOfFreedom = pool.degreesOfFreedom;
  // An empty pool would divide by zero below, and sums of finite groups can still overflow.
  if (pool.groups == 0 || !std::isfinite(pool.squares) || !std::isfinite(pool.radii) ||
      !std::isfinite(pool.offsetSum.x) || !std::isfinite(pool.offsetSum.y))
    return p;
  p.estimated = true;
  p.commonDistance = pool.range > 0;
  // Range 0 makes AngleFigure leave the lengths below NaN while their angles remain known.
  const double range = p.commonDistance ? pool.range : 0;
  p.distance = range / MetresPer(options.distanceUnit);
  // 11 shots in 2 groups average 5.5, which lround takes to 6.
  p.groupSize = static_cast<int>(
      std::lround(static_cast<double>(pool.shots) / static_cast<double>(pool.groups)));

  const double n = static_cast<double>(pool.shots);
  const Point mean{pool.offsetSum.x / n, pool.offsetSum.y / n};
  // About the mean of all hits: each group's own squares and its centre's distance from it.
  double aboutMean = 0;
  // On one axis, hits 1, 3 and 5, 7 have squares 2 and 2 about their centres 2 and 6; the mean is
  // 4, so the centres add 2 * 4 each, and 2 + 2 + 8 + 8 = 20 equals 9 + 1 + 1 + 9 taken directly.
  for (const PooledGroup& g : pool.members) {
    const double dx = g.offset.x - mean.x, dy = g.offset.y - mean.y;
    aboutMean += g.squares + g.shots * (dx * dx + dy * dy);
  }
  p.compared = {pool.squares, pool.degreesOfFreedom, pool.shots, mean, aboutMean};

  // Sigma takes the squares about each group's own centre, so a shift between groups does not
  // widen it; the centre's circle below takes aboutMean, which such a shift does widen.
  const SigmaEstimate e = EstimateSigma(pool.squares, pool.degreesOfFreedom, confidence);
  p.offsetX = AngleFigure(mean.x, range, perLength);
  p.offsetY = AngleFigure(mean.y, range, perLength);
  p.offset = AngleFigure(Length(mean), range, perLength);
  p.meanRadius = AngleFigure(pool.radii / n, range, perLength);
  p.sigma = AngleFigure(e.sigma, range, perLength);
  p.sigmaLow = AngleFigure(e.low, range, perLength);
  p.sigmaHigh = AngleFigure(e.high, range, perLength);
  p.cep50 = AngleFigure(e.cep50, range, perLength);
  p.radius95 = AngleFigure(e.radius95, range, perLength);
  p.centreRadius = AngleFigure(CentreConfidenceRadius(aboutMean, pool.shots, kCentreConfidence),
                               range, perLength);
  p.zeroOff = p.offset.angle > p.centreRadius.angle;
  for (std::size_t i = 0; i < std::size(kExpectedSpreadShots); ++i)
    p.expectedSpread[i] =
        AngleFigure(ExpectedExtremeSpread(kExpectedSpreadShots[i]) * e.sigma, range, perLength);
  // Each group's centre costs one two-dimensional degree of freedom: 3 groups of 5 hits leave 12.
  p.elongation = MeasureElongation(pool.sxx, pool.syy, pool.sxy, pool.shots - pool.groups);
  p.hit = ChanceOf(options.circle, range, e.sigma, p.offset.angle, perLength);
  return p;
}

// The figures of one group, in s.
void SummariseGroup(const JournalGroup& g, const SummaryOptions& options, double confidence,
                    GroupSummary& s) {
  const double perLength = MetresPer(options.lengthUnit);
  s.shots = static_cast<std::int64_t>(g.hits.size());
  s.distance = g.distance / MetresPer(options.distanceUnit);
  s.offsetX = s.offsetY = s.offset = kUnknownFigure;
  s.meanRadius = s.extremeSpread = kUnknownFigure;
  s.sigma = s.sigmaLow = s.sigmaHigh = s.cep50 = s.radius95 = kUnknownFigure;
  s.centreRadius = kUnknownFigure;
  s.calibre = kUnknownFigure;
  s.hit = kUnknownChance;
  // The default ratio is 1, which would read as a perfectly round group.
  s.elongation.ratio = kUnknown;
  if (!g.usable || g.hits.empty()) {
    s.note = "not analysed: a row of it could not be read";
    return;
  }
  const Dispersion d = MeasureGroup(g.hits);
  const double range = g.distance;
  // The quotient by range squared is tested as well: lengths that are finite can overflow as
  // angles at a very short range, and one such group would spoil the whole pool.
  if (!std::isfinite(d.sumSquares) || !std::isfinite(d.extremeSpread) ||
      !std::isfinite(d.sumSquares / (range * range)) || !std::isfinite(d.sxy)) {
    s.note = "not analysed: its coordinates are too large to measure";
    return;
  }
  s.analysed = true;
  s.centre = d.centre;
  const Point offset{(d.centre.x - g.aim.x) / range, (d.centre.y - g.aim.y) / range};
  s.offsetX = AngleFigure(offset.x, range, perLength);
  s.offsetY = AngleFigure(offset.y, range, perLength);
  s.offset = AngleFigure(Length(offset), range, perLength);
  if (g.calibre > 0) s.calibre = FigureOf(g.calibre, range, perLength);
  // The offset and calibre are already set, and dispersed stays false, which is what keeps a
  // single hit out of the pools.
  if (d.shots < 2) {
    s.note = "one hit: no dispersion, not pooled";
    return;
  }
  s.dispersed = true;
  for (int k = 0; k < 2; ++k)
    s.spreadEnds[k] = {(d.spreadEnds[k].x - d.centre.x) / perLength,
                       (d.spreadEnds[k].y - d.centre.y) / perLength};
  s.meanRadius = FigureOf(d.meanRadius, range, perLength);
  s.extremeSpread = FigureOf(d.extremeSpread, range, perLength);
  const SigmaEstimate e = EstimateSigma(d.sumSquares, d.degreesOfFreedom, confidence);
  s.sigma = FigureOf(e.sigma, range, perLength);
  s.sigmaLow = FigureOf(e.low, range, perLength);
  s.sigmaHigh = FigureOf(e.high, range, perLength);
  s.cep50 = FigureOf(e.cep50, range, perLength);
  s.radius95 = FigureOf(e.radius95, range, perLength);
  s.centreRadius =
      FigureOf(CentreConfidenceRadius(d.sumSquares, d.shots, kCentreConfidence), range, perLength);
  s.zeroOff = s.offset.angle > s.centreRadius.angle;
  // Two hits give one degree of freedom, for which MeasureElongation returns a NaN ratio and
  // leaves measured false.
  s.elongation = MeasureElongation(d.sxx, d.syy, d.sxy, d.shots - 1);
  s.hit = ChanceOf(options.circle, range, s.sigma.angle, s.offset.angle, perLength);
  const double r2 = range * range;
  // Squared lengths are divided by the range squared, plain lengths by the range: 0.0001 square
  // metres at 10 m become 1e-6. Groups shot at different ranges can then be added.
  s.squares = d.sumSquares / r2;
  s.sxx = d.sxx / r2;
  s.syy = d.syy / r2;
  s.sxy = d.sxy / r2;
  s.radii = d.meanRadius * static_cast<double>(d.shots) / range;
  s.degreesOfFreedom = d.degreesOfFreedom;
}

}  // namespace

StatsReport SummariseJournal(const Journal& journal, const std::vector<Membership>& membership,
                             const SummaryOptions& options) {
  StatsReport report;
  report.lengthUnit = options.lengthUnit;
  report.distanceUnit = options.distanceUnit;
  report.angleUnit = options.angleUnit;
  report.circle = options.circle;
  report.comparing = options.comparing;
  auto setOf = [&](std::size_t i) {
    // Groups beyond the end of membership count as Shown, so an empty vector shows them all.
    return i < membership.size() ? membership[i] : Membership::Shown;
  };
  std::size_t shown = 0;
  for (std::size_t i = 0; i < journal.groups.size(); ++i) shown += setOf(i) != Membership::Left;
  report.groups.reserve(shown);
  for (std::size_t i = 0; i < journal.groups.size(); ++i) {
    const Membership set = setOf(i);
    if (set == Membership::Left) continue;
    GroupSummary& s = report.groups.emplace_back();
    s.group = i;
    s.set = set;
  }
  // The list has its final size before the threads start, and each index writes only its own
  // element, so no element moves or is shared.
  ForRanges(report.groups.size(), [&](std::size_t, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      GroupSummary& s = report.groups[i];
      SummariseGroup(journal.groups[s.group], options, report.confidence, s);
    }
  });
  Pool all, sets[2];
  // Adding in journal order on one thread keeps the rounding of the sums independent of how the
  // work was split.
  for (const GroupSummary& s : report.groups) {
    if (!s.dispersed) continue;
    // Taken from the journal in metres, since the summary's distance is already in the report's
    // unit.
    const double range = journal.groups[s.group].distance;
    AddToPool(all, s, range);
    if (s.set == Membership::SetA) AddToPool(sets[0], s, range);
    if (s.set == Membership::SetB) AddToPool(sets[1], s, range);
  }

  report.pooled = FinishPool(all, options, report.confidence);
  if (!options.comparing) return report;
  for (int k = 0; k < 2; ++k) report.sets[k] = FinishPool(sets[k], options, report.confidence);
  const PooledSummary &a = report.sets[0], &b = report.sets[1];
  // Hits that all coincide give a set zero squares and so no usable sigma; the ratio then stays 0
  // and the comparison keeps its defaults.
  if (a.estimated && b.estimated && a.compared.sumSquares > 0 && b.compared.sumSquares > 0) {
    report.sigmaRatio = a.sigma.angle / b.sigma.angle;
    // The mean shots over both sets' groups together: 10 shots in 2 groups and 30 in 3 give 40 / 5
    // = 8, not the mean of 5 and 10.
    const int groupSize = static_cast<int>(std::lround(static_cast<double>(a.shots + b.shots) /
                                                       static_cast<double>(a.groups + b.groups)));
    report.comparison = CompareSets(a.compared, b.compared, groupSize);
  }
  return report;
}

}  // namespace stats
