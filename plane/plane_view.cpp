#include "plane/plane_view.h"

#include <algorithm>
#include <cmath>

#include "picture/projective_map.h"

namespace plane {

namespace {

// View space: the plane's millimetres with y down.
constexpr double kFlip[9] = {1, 0, 0, 0, -1, 0, 0, 0, 1};

// The part of the view space the picture covers: its outline through the plane, held to
// within kFarthestFromRectangle of a rectangle.
picture::ViewRegion WholeInPlane(const TargetPlane& p, int width, int height) {
  double toView[9];
  picture::MultiplyMaps(kFlip, p.toPlane, toView);
  picture::ViewRegion r{1e300, 1e300, -1e300, -1e300};
  // The side of the horizon the plane's origin lies on: points beyond it map behind.
  const picture::PicturePoint origin = MapToPicture(p, {0, 0});
  const double originW = toView[6] * origin.x + toView[7] * origin.y + toView[8];
  const auto take = [&](double x, double y) {
    const double w = toView[6] * x + toView[7] * y + toView[8];
    if (!(w * originW > 0)) return;
    const picture::PicturePoint v = picture::ApplyMap(toView, {x, y});
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    r.left = std::min(r.left, v.x), r.right = std::max(r.right, v.x);
    r.top = std::min(r.top, v.y), r.bottom = std::max(r.bottom, v.y);
  };
  constexpr int kSteps = 64;
  for (int i = 0; i <= kSteps; ++i) {
    const double tx = width * static_cast<double>(i) / kSteps;
    const double ty = height * static_cast<double>(i) / kSteps;
    take(tx, 0), take(tx, height), take(0, ty), take(width, ty);
  }
  if (p.kind == PlaneKind::Rectangle) {
    const double reach = kFarthestFromRectangle * std::max(p.width, p.height);
    r.left = std::max(r.left, -reach), r.right = std::min(r.right, reach);
    r.top = std::max(r.top, -reach), r.bottom = std::min(r.bottom, reach);
  }
  return r;
}

}  // namespace

picture::PictureView MakePlaneView(const TargetPlane& p, int pictureWidth, int pictureHeight) {
  if (p.kind == PlaneKind::None) return picture::FitView(pictureWidth, pictureHeight);
  double toPicture[9];
  picture::MultiplyMaps(p.toPicture, kFlip, toPicture);
  const double least =
      MillimetresPerPixelAt(p, MapToPicture(p, {0, 0})) / picture::kMaxScreenPixelsPerPicturePixel;
  picture::PictureView view;
  if (!picture::MakeView(toPicture, WholeInPlane(p, pictureWidth, pictureHeight), least, view))
    return picture::FitView(pictureWidth, pictureHeight);
  return view;
}

picture::ViewRegion RectangleRegion(const TargetPlane& p) {
  const double x = (0.5 + kRectangleMargin) * p.width, y = (0.5 + kRectangleMargin) * p.height;
  return {-x, -y, x, y};
}

}  // namespace plane
