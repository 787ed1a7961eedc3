/*
 * Reduces a scatter matrix to its principal axes: their ratio and direction, and the chance that a
 * round group looks as elongated.
 */
#include "stats/group_shape.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace stats {

Elongation MeasureElongation(double sxx, double syy, double sxy, std::int64_t nu) {
  Elongation e;
  const double trace = sxx + syy;
  if (nu < 2 || !(trace > 0) || !std::isfinite(trace)) {
    e.ratio = nu < 2 ? std::numeric_limits<double>::quiet_NaN() : 1;
    return e;
  }
  e.measured = true;
  const double half = (sxx - syy) / 2;
  const double spread = std::hypot(half, sxy);  // (l1 - l2) / 2
  const double l1 = trace / 2 + spread, l2 = std::max(0.0, trace / 2 - spread);
  const double eccentric = std::min(1.0, 2 * spread / trace);
  e.ratio = l2 > 0 ? std::sqrt(l1 / l2) : std::numeric_limits<double>::infinity();
  e.p = std::pow(1 - eccentric * eccentric, (static_cast<double>(nu) - 1) / 2);
  e.axisDegrees = spread > 0 ? std::atan2(sxy, half) / 2 * 180 / std::numbers::pi : 0;
  // Halving atan2 gives 90 for a vertical long axis, or -90 when sxy is -0.0; folding leaves the
  // one value, -90.
  if (e.axisDegrees >= 90) e.axisDegrees -= 180;
  e.notRound = e.ratio >= kNotRoundRatio && e.p < kNotRoundP;
  return e;
}

}  // namespace stats
