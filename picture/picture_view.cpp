/*
 * Places a 640 x 480 window over a view space and converts points between screen, view space and
 * picture. Fitting sets fitFactor and zoomSteps; zooming then works in whole steps from that fit,
 * and panning shifts the origin by screen pixels times the factor. Picture points pass through the
 * stored pair of matrices, so toPicture and fromPicture must stay inverses of each other. The
 * screen's centre is held inside the whole region after a pan, a region fit or a placement, but
 * not after a zoom.
 */
#include "picture/picture_view.h"

#include <algorithm>
#include <cmath>

#include "picture/projective_map.h"

namespace picture {

namespace {

// The factor of a number of steps in from the fit; the same steps give the same factor
// however the view got there.
double StepFactor(double fitFactor, int steps) {
  return fitFactor * std::exp2(-0.5 * steps);
}

double FitFactor(ViewRegion r) {
  // The larger ratio wins so that both sides fit: 1280 x 480 gives max(2, 1) = 2.
  return std::max((r.right - r.left) / kScreenWidth, (r.bottom - r.top) / kScreenHeight);
}

void Centre(PictureView& view, ViewRegion r) {
  // The origin goes negative where the region is smaller than the screen: 1280 x 480 at factor 2
  // gives originY = (480 - 960) / 2 = -240, an empty band of 120 screen pixels above and below.
  view.originX = (r.left + r.right - kScreenWidth * view.factor) / 2;
  view.originY = (r.top + r.bottom - kScreenHeight * view.factor) / 2;
}

// The screen's centre back within the whole picture.
void HoldCentre(PictureView& view) {
  const double cx = view.originX + kScreenWidth / 2.0 * view.factor;
  const double cy = view.originY + kScreenHeight / 2.0 * view.factor;
  view.originX += std::clamp(cx, view.whole.left, view.whole.right) - cx;
  view.originY += std::clamp(cy, view.whole.top, view.whole.bottom) - cy;
}

}  // namespace

PictureView FitView(int width, int height) {
  PictureView view;
  if (width <= 0 || height <= 0) return view;
  view.whole = {0, 0, static_cast<double>(width), static_cast<double>(height)};
  FitWholeView(view);
  return view;
}

bool MakeView(const double toPicture[9], ViewRegion whole, double leastFactor, PictureView& view) {
  PictureView made;
  if (!InvertMap(toPicture, made.fromPicture)) return false;
  // Written as a negated conjunction so that a NaN bound or factor is refused too; the 1e12 limit
  // also turns away infinite regions.
  if (!(whole.right > whole.left && whole.bottom > whole.top && FitFactor(whole) < 1e12 &&
        leastFactor > 0 && std::isfinite(leastFactor)))
    return false;
  std::copy(toPicture, toPicture + 9, made.toPicture);
  made.whole = whole;
  made.leastFactor = leastFactor;
  FitWholeView(made);
  view = made;
  return true;
}

void FitWholeView(PictureView& view) {
  view.fitFactor = FitFactor(view.whole);
  view.factor = view.fitFactor;
  view.zoomSteps = 0;
  Centre(view, view.whole);
}

void FitRegion(PictureView& view, ViewRegion region) {
  const double wanted = FitFactor(region);
  int steps = 0;
  // Tests the next step before taking it. With a fit of 4 and a region that needs 1.5, the factors
  // 2.83 and 2 pass and 1.41 does not, so two steps are taken. The cap of 64 ends the loop for a
  // region of no size.
  while (StepFactor(view.fitFactor, steps + 1) >= wanted &&
         StepFactor(view.fitFactor, steps + 1) >= view.leastFactor && steps < 64)
    ++steps;
  view.zoomSteps = steps;
  view.factor = StepFactor(view.fitFactor, steps);
  Centre(view, region);
  HoldCentre(view);
}

bool ZoomView(PictureView& view, ZoomDirection direction, int cx, int cy) {
  const int steps = view.zoomSteps + (direction == ZoomDirection::In ? 1 : -1);
  if (steps < 0) return false;
  const double factor = StepFactor(view.fitFactor, steps);
  // The small tolerance lets a step that should land on leastFactor through when rounding puts it
  // just below.
  if (direction == ZoomDirection::In && factor < view.leastFactor * (1 - 1e-9)) return false;
  // Must be read before the factor changes. With origin 0 and factor 2, pixel 100 holds view point
  // 201; one step in, the origin becomes 201 - 100.5 * 1.414 = 58.9 and pixel 100 still holds 201.
  const PicturePoint anchor = MapScreenToView(view, cx, cy);
  view.factor = factor;
  view.zoomSteps = steps;
  view.originX = anchor.x - (cx + 0.5) * factor;
  view.originY = anchor.y - (cy + 0.5) * factor;
  return true;
}

bool PanView(PictureView& view, int dx, int dy) {
  const double x = view.originX, y = view.originY;
  view.originX += dx * view.factor;
  view.originY += dy * view.factor;
  HoldCentre(view);
  // Compared after the centre is held, so a pan that is taken back in full counts as no movement.
  return view.originX != x || view.originY != y;
}

void PlaceViewPoint(PictureView& view, PicturePoint viewPoint, int sx, int sy) {
  // A NaN origin would survive every later pan and zoom, and ApplyMap does return NaN for points
  // at infinity.
  if (!std::isfinite(viewPoint.x) || !std::isfinite(viewPoint.y)) return;
  view.originX = viewPoint.x - (sx + 0.5) * view.factor;
  view.originY = viewPoint.y - (sy + 0.5) * view.factor;
  HoldCentre(view);
}

PicturePoint MapScreenToView(const PictureView& view, int sx, int sy) {
  return {view.originX + (sx + 0.5) * view.factor, view.originY + (sy + 0.5) * view.factor};
}

PicturePoint MapScreenToPicture(const PictureView& view, int sx, int sy) {
  return ApplyMap(view.toPicture, MapScreenToView(view, sx, sy));
}

PicturePoint MapViewToScreen(const PictureView& view, PicturePoint p) {
  return {(p.x - view.originX) / view.factor, (p.y - view.originY) / view.factor};
}

PicturePoint MapPictureToScreen(const PictureView& view, PicturePoint point) {
  return MapViewToScreen(view, ApplyMap(view.fromPicture, point));
}

bool FindScreenPixel(const PictureView& view, PicturePoint point, int& sx, int& sy) {
  const PicturePoint screen = MapPictureToScreen(view, point);
  // Also false for NaN, which fails every comparison.
  if (!(screen.x >= 0 && screen.x < kScreenWidth && screen.y >= 0 && screen.y < kScreenHeight))
    return false;
  // The range check above makes the cast defined and, with no negative values left, truncation the
  // same as rounding down. A pixel's centre, such as 10.5, comes back as pixel 10.
  sx = static_cast<int>(screen.x);
  sy = static_cast<int>(screen.y);
  return true;
}

void WindowToPictureMap(const PictureView& view, int scale, double m[9]) {
  const double step = view.factor / scale;
  // No half pixel is added here: whole coordinates are pixel corners, so the centre of window
  // pixel x is at x + 0.5. At factor 3 and scale 2, one window pixel spans 1.5 view units. scale
  // must not be 0.
  const double toView[9] = {step, 0, view.originX, 0, step, view.originY, 0, 0, 1};
  MultiplyMaps(view.toPicture, toView, m);
}

}  // namespace picture
