#include "picture_marking/picture_analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "picture/projective_map.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

struct Point {
  double x = 0, y = 0;
};

double Between(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// A point of the plane in the calibration's unit.
Point InUnit(plane::PlanePoint p) {
  const double per = Calibration.system == Metric ? 1 : kMillimetresPerInch;
  return {p.x / per, p.y / per};
}

// Where a point of the plane (the calibration's unit) shows on the screen.
PixelPoint ShownAt(Point p) {
  const double per = Calibration.system == Metric ? 1 : kMillimetresPerInch;
  return ScreenPixelOf(plane::MapToPicture(ShownPicture.plane.plane, {p.x * per, p.y * per}));
}

// The view round the circle of radius r about c (the calibration's unit), when it is not all
// on the screen: centred on it, zoomed out as far as it takes to show it whole.
void BringIntoSight(Point c, double r) {
  const double per = Calibration.system == Metric ? 1 : kMillimetresPerInch;
  // View space is the plane in millimetres with y down.
  const double cx = c.x * per, cy = -c.y * per, reach = std::max(r * per, 1e-9) * 1.1;
  picture::PictureView& view = ShownPicture.view;
  const auto inSight = [&] {
    const picture::PicturePoint a = picture::MapViewToScreen(view, {cx - reach, cy - reach});
    const picture::PicturePoint b = picture::MapViewToScreen(view, {cx + reach, cy + reach});
    return a.x >= 0 && a.y >= 0 && b.x <= picture::kScreenWidth && b.y <= picture::kScreenHeight;
  };
  if (inSight()) return;
  const int mx = picture::kScreenWidth / 2, my = picture::kScreenHeight / 2;
  picture::PlaceViewPoint(view, {cx, cy}, mx, my);
  while (!inSight() && picture::ZoomView(view, picture::ZoomDirection::Out, mx, my))
    picture::PlaceViewPoint(view, {cx, cy}, mx, my);
  HandShownPictureToHost();
  ShowWhereTheyLie();
}

}  // namespace

double HeldLength(double length) {
  if (!std::isfinite(length) || std::fabs(length) > 1e9) return length;
  return std::round(length * 1e6) / 1e6;
}

PlaneOffsets AnalysePictureGroup() {
  const int n = HitList.count;
  GroupStatsRecord& g = GroupStats;
  std::vector<Point> hits(static_cast<std::size_t>(n) + 1);
  Point sum;
  for (int i = 1; i <= n; ++i) {
    hits[static_cast<std::size_t>(i)] = InUnit(PlaneHit(i));
    sum.x += hits[static_cast<std::size_t>(i)].x;
    sum.y += hits[static_cast<std::size_t>(i)].y;
  }
  const Point aim = InUnit(PlaneAim());
  const Point centre{sum.x / n, sum.y / n};
  Point low = hits[1], high = hits[1];
  g.extremeSpread = 0;
  int later = 1, earlier = 1;
  double toCentre = 0, toAim = 0;
  g.extremeRadius = 0;
  for (int i = 1; i <= n; ++i) {
    const Point h = hits[static_cast<std::size_t>(i)];
    low = {std::min(low.x, h.x), std::min(low.y, h.y)};
    high = {std::max(high.x, h.x), std::max(high.y, h.y)};
    // As the running statistics find it: the later hit against each earlier one, the last
    // first; strictly greater, so the pair found first keeps a tie.
    for (int j = i; j >= 1; --j) {
      const double d = HeldLength(Between(h, hits[static_cast<std::size_t>(j)]));
      if (d > g.extremeSpread) g.extremeSpread = d, later = i, earlier = j;
    }
    const double d = Between(h, centre);
    toCentre += d;
    toAim += Between(h, aim);
    if (HeldLength(d) > g.extremeRadius) g.extremeRadius = HeldLength(d);
  }
  g.horizontalSpread = HeldLength(high.x - low.x);
  g.verticalSpread = HeldLength(high.y - low.y);
  // Elevation as the report counts it: positive below the aim point.
  g.aveWindage = HeldLength(centre.x - aim.x);
  g.aveElevation = HeldLength(aim.y - centre.y);
  g.centerFromAim = HeldLength(Between(centre, aim));
  g.meanRadius = HeldLength(toCentre / n);
  g.totalStringLength = HeldLength(toAim);
  g.aveStringLength = HeldLength(toAim / n);

  BringIntoSight(centre, g.extremeRadius);
  const PixelPoint c = ShownAt(centre);
  g.groupCenterX = c.x, g.groupCenterY = c.y;
  // The plane's axes are the screen's: the box's corners are its top-left and bottom-right.
  const PixelPoint topLeft = ShownAt({low.x, high.y}), bottomRight = ShownAt({high.x, low.y});
  g.hitMinX = topLeft.x, g.hitMinY = topLeft.y, g.hitMaxX = bottomRight.x,
  g.hitMaxY = bottomRight.y;
  const PixelPoint a = ShownAt(hits[static_cast<std::size_t>(later)]);
  const PixelPoint b = ShownAt(hits[static_cast<std::size_t>(earlier)]);
  g.spreadX1 = a.x, g.spreadY1 = a.y, g.spreadX2 = b.x, g.spreadY2 = b.y;
  Calibration.scaleX = Calibration.scaleY = MeasureScreenPixel();
  return {g.aveWindage, HeldLength(centre.y - aim.y), g.centerFromAim};
}
