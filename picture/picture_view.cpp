#include "picture/picture_view.h"

#include <algorithm>
#include <cmath>

namespace picture {

namespace {

// The factor of a number of steps in from the fit; the same steps give the same factor
// however the view got there.
double StepFactor(double fitFactor, int steps) {
  return fitFactor * std::exp2(-0.5 * steps);
}

}  // namespace

PictureView FitView(int width, int height) {
  PictureView view;
  if (width <= 0 || height <= 0) return view;
  view.fitFactor = std::max(static_cast<double>(width) / kScreenWidth,
                            static_cast<double>(height) / kScreenHeight);
  view.factor = view.fitFactor;
  view.originX = (width - kScreenWidth * view.factor) / 2;
  view.originY = (height - kScreenHeight * view.factor) / 2;
  return view;
}

bool ZoomView(PictureView& view, ZoomDirection direction, int cx, int cy) {
  const int steps = view.zoomSteps + (direction == ZoomDirection::In ? 1 : -1);
  if (steps < 0) return false;
  const double factor = StepFactor(view.fitFactor, steps);
  if (direction == ZoomDirection::In && factor * kMaxScreenPixelsPerPicturePixel < 1 - 1e-9)
    return false;
  const PicturePoint anchor = MapScreenToPicture(view, cx, cy);
  view.factor = factor;
  view.zoomSteps = steps;
  view.originX = anchor.x - (cx + 0.5) * factor;
  view.originY = anchor.y - (cy + 0.5) * factor;
  return true;
}

PicturePoint MapScreenToPicture(const PictureView& view, int sx, int sy) {
  return {view.originX + (sx + 0.5) * view.factor, view.originY + (sy + 0.5) * view.factor};
}

PicturePoint MapPictureToScreen(const PictureView& view, PicturePoint point) {
  return {(point.x - view.originX) / view.factor, (point.y - view.originY) / view.factor};
}

bool FindScreenPixel(const PictureView& view, PicturePoint point, int& sx, int& sy) {
  const PicturePoint screen = MapPictureToScreen(view, point);
  // Also false for NaN, which fails every comparison.
  if (!(screen.x >= 0 && screen.x < kScreenWidth && screen.y >= 0 && screen.y < kScreenHeight))
    return false;
  sx = static_cast<int>(screen.x);
  sy = static_cast<int>(screen.y);
  return true;
}

double MeasureScreenPixel(const PictureView& view, double picturePixelLength) {
  return view.factor * picturePixelLength;
}

}  // namespace picture
