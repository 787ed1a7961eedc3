#include "stats/group_summary.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
constexpr Figure kUnknownFigure{kUnknown, kUnknown, kUnknown};

// A length in metres at a range in metres. Angles are length over range (the small-angle
// form that mil-relation and MOA tables use; for anything that fits on a target it differs
// from the exact angle by less than one part in a million).
Figure FigureOf(double metres, double range, double metresPerUnit) {
  const double radians = metres / range;
  return {metres / metresPerUnit, MoaFromRadians(radians), MilFromRadians(radians)};
}

Figure AngleFigure(double radians, bool withLength, double range, double metresPerUnit) {
  return {withLength ? radians * range / metresPerUnit : kUnknown, MoaFromRadians(radians),
          MilFromRadians(radians)};
}

}  // namespace

double MoaFromRadians(double radians) {
  return radians * 10800 / std::numbers::pi;
}
double MilFromRadians(double radians) {
  return radians * 1000;
}

StatsReport SummariseJournal(const Journal& journal, LengthUnit lengthUnit,
                             DistanceUnit distanceUnit) {
  StatsReport report;
  report.lengthUnit = lengthUnit;
  report.distanceUnit = distanceUnit;
  const double perLength = MetresPer(lengthUnit);
  const double perDistance = MetresPer(distanceUnit);
  double pooledSquares = 0;  // squared angles about each group's own centre
  double pooledRadii = 0;    // angles about each group's own centre
  double pooledRange = -1;   // the one range of all pooled groups, or 0 when they differ
  for (const JournalGroup& g : journal.groups) {
    GroupSummary s;
    s.file = g.file;
    s.id = g.id;
    s.firstRow = g.firstRow;
    s.session = g.session;
    s.status = g.status;
    s.date = g.date;
    s.comments = g.comments;
    s.shots = static_cast<std::int64_t>(g.hits.size());
    s.distance = g.distance / perDistance;
    s.offsetX = s.offsetY = s.offset = kUnknownFigure;
    s.meanRadius = s.extremeSpread = kUnknownFigure;
    s.sigma = s.sigmaLow = s.sigmaHigh = s.cep50 = s.radius95 = kUnknownFigure;
    if (!g.usable || g.hits.empty()) {
      s.note = "not analysed: a row of it could not be read";
      report.groups.push_back(std::move(s));
      continue;
    }
    const Dispersion d = MeasureGroup(g.hits);
    const double range = g.distance;
    if (!std::isfinite(d.sumSquares) || !std::isfinite(d.extremeSpread) ||
        !std::isfinite(d.sumSquares / (range * range))) {
      s.note = "not analysed: its coordinates are too large to measure";
      report.groups.push_back(std::move(s));
      continue;
    }
    s.analysed = true;
    s.centre = {d.centre.x / perLength, d.centre.y / perLength};
    s.offsetX = FigureOf(d.centre.x - g.aim.x, range, perLength);
    s.offsetY = FigureOf(d.centre.y - g.aim.y, range, perLength);
    s.offset = FigureOf(std::hypot(d.centre.x - g.aim.x, d.centre.y - g.aim.y), range, perLength);
    for (const Point& p : g.hits)
      s.hits.push_back({(p.x - d.centre.x) / perLength, (p.y - d.centre.y) / perLength});
    if (d.shots < 2) {
      s.note = "one hit: no dispersion, not pooled";
      report.groups.push_back(std::move(s));
      continue;
    }
    s.dispersed = true;
    for (int i = 0; i < 2; ++i)
      s.spreadEnds[i] = {(d.spreadEnds[i].x - d.centre.x) / perLength,
                         (d.spreadEnds[i].y - d.centre.y) / perLength};
    s.meanRadius = FigureOf(d.meanRadius, range, perLength);
    s.extremeSpread = FigureOf(d.extremeSpread, range, perLength);
    const SigmaEstimate e = EstimateSigma(d.sumSquares, d.degreesOfFreedom, report.confidence);
    s.sigma = FigureOf(e.sigma, range, perLength);
    s.sigmaLow = FigureOf(e.low, range, perLength);
    s.sigmaHigh = FigureOf(e.high, range, perLength);
    s.cep50 = FigureOf(e.cep50, range, perLength);
    s.radius95 = FigureOf(e.radius95, range, perLength);

    PooledSummary& p = report.pooled;
    p.groups += 1;
    p.shots += d.shots;
    p.degreesOfFreedom += d.degreesOfFreedom;
    pooledSquares += d.sumSquares / (range * range);
    pooledRadii += d.meanRadius * static_cast<double>(d.shots) / range;
    if (pooledRange < 0) pooledRange = range;
    if (std::fabs(pooledRange - range) > 1e-9 * range) pooledRange = 0;
    report.groups.push_back(std::move(s));
  }

  PooledSummary& p = report.pooled;
  p.meanRadius = p.sigma = p.sigmaLow = p.sigmaHigh = p.cep50 = p.radius95 = kUnknownFigure;
  if (p.groups == 0 || !std::isfinite(pooledSquares) || !std::isfinite(pooledRadii)) return report;
  p.estimated = true;
  p.commonDistance = pooledRange > 0;
  const double range = p.commonDistance ? pooledRange : 1;
  p.distance = p.commonDistance ? pooledRange / perDistance : 0;
  const SigmaEstimate e = EstimateSigma(pooledSquares, p.degreesOfFreedom, report.confidence);
  const bool lengths = p.commonDistance;
  p.meanRadius = AngleFigure(pooledRadii / static_cast<double>(p.shots), lengths, range, perLength);
  p.sigma = AngleFigure(e.sigma, lengths, range, perLength);
  p.sigmaLow = AngleFigure(e.low, lengths, range, perLength);
  p.sigmaHigh = AngleFigure(e.high, lengths, range, perLength);
  p.cep50 = AngleFigure(e.cep50, lengths, range, perLength);
  p.radius95 = AngleFigure(e.radius95, lengths, range, perLength);
  return report;
}
