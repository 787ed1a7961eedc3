/*
 * Builds and applies the pair of 3 x 3 maps that tie picture pixels to millimetres on the target.
 * MakeRectanglePlane checks four corners, orders them with SortCorners and chains two maps through
 * the unit square, while MakeScalePlane writes both maps straight from the pixel size. The mapping
 * functions apply the stored arrays without looking at the kind, so toPlane and toPicture must
 * stay inverse to each other. CorrectPlaneScale therefore changes both together.
 */
#include "plane/target_plane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "picture/projective_map.h"

namespace plane {

namespace {

// Twice the signed area of the triangle o, a, b. With y pointing down, a positive value is a
// clockwise turn on the screen: (0,0), (1,0), (1,1) gives 1 * 1 - 0 * 1 = 1.
double Cross(picture::PicturePoint o, picture::PicturePoint a, picture::PicturePoint b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The map taking the unit square's corners (0,0), (1,0), (1,1), (0,1) to the four points, in
// that order: the square-to-quadrilateral projective map in closed form.
bool SquareToQuadrilateral(const picture::PicturePoint q[4], double m[9]) {
  // Both sums are 0 for a parallelogram, which makes g and h 0 and the map affine; otherwise they
  // carry the perspective.
  const double sx = q[0].x - q[1].x + q[2].x - q[3].x;
  const double sy = q[0].y - q[1].y + q[2].y - q[3].y;
  const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x;
  const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
  const double det = dx1 * dy2 - dx2 * dy1;
  // det is the cross product of the two sides meeting at q[2], so it is 0 when q[1], q[2] and q[3]
  // lie on one line. m is then left unwritten.
  if (!std::isfinite(det) || det == 0) return false;
  const double g = (sx * dy2 - dx2 * sy) / det;
  const double h = (dx1 * sy - sx * dy1) / det;
  const double result[9] = {q[1].x - q[0].x + g * q[1].x,
                            q[3].x - q[0].x + h * q[3].x,
                            q[0].x,
                            q[1].y - q[0].y + g * q[1].y,
                            q[3].y - q[0].y + h * q[3].y,
                            q[0].y,
                            g,
                            h,
                            1};
  std::copy(result, result + 9, m);
  return true;
}

std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // Zeros are stripped only when there is a decimal point: 210.00 becomes 210, while 100 printed
  // with no decimals keeps its zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace

bool SortCorners(const picture::PicturePoint given[4], picture::PicturePoint sorted[4]) {
  picture::PicturePoint centre;
  // The mean of the corners lies inside a convex shape, so sorting by angle around it walks the
  // outline.
  for (int i = 0; i < 4; ++i) centre.x += given[i].x / 4, centre.y += given[i].y / 4;
  picture::PicturePoint p[4] = {given[0], given[1], given[2], given[3]};
  // Clockwise as seen on the screen (y down) is increasing angle.
  std::sort(p, p + 4, [centre](picture::PicturePoint a, picture::PicturePoint b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  // Every turn along the outline must be clockwise; a straight or inward corner gives 0 or less.
  for (int i = 0; i < 4; ++i)
    if (!(Cross(p[i], p[(i + 1) % 4], p[(i + 2) % 4]) > 0)) return false;
  int top = 0;
  // Compares sums of y, twice the height of each side's middle. For (0,0), (10,0), (10,10), (0,10)
  // the sums are 0, 10, 20, 10, so side 0 is the top. On a tie the earlier side stays.
  for (int i = 1; i < 4; ++i)
    if (p[i].y + p[(i + 1) % 4].y < p[top].y + p[(top + 1) % 4].y) top = i;
  // The top side runs from p[top] to p[top + 1], left to right when clockwise.
  for (int i = 0; i < 4; ++i) sorted[i] = p[(top + i) % 4];
  return true;
}

bool MakeRectanglePlane(const picture::PicturePoint given[4], double width, double height,
                        int pictureWidth, int pictureHeight, TargetPlane& plane,
                        std::string& reason) {
  // Written as a negated "all hold" so that a NaN size is refused too.
  if (!(width > 0 && height > 0 && width <= kMaxRectangleMillimetres &&
        height <= kMaxRectangleMillimetres)) {
    reason = "the rectangle has no size";
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    const picture::PicturePoint c = given[i];
    if (!(c.x >= 0 && c.x <= pictureWidth && c.y >= 0 && c.y <= pictureHeight)) {
      reason = "a corner lies off the picture";
      return false;
    }
  }
  // Covers the diagonals as well as the sides. It must come before the line test, which divides by
  // a distance between corners.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (std::hypot(given[i].x - given[j].x, given[i].y - given[j].y) < kMinCornerGap) {
        reason = "two corners are at the same place";
        return false;
      }
  // Any three within a few pixels of one line, whatever the order they were given in.
  for (int i = 0; i < 4; ++i) {
    const picture::PicturePoint a = given[(i + 1) % 4], b = given[(i + 2) % 4],
                                c = given[(i + 3) % 4];
    const double longest =
        std::max({std::hypot(a.x - b.x, a.y - b.y), std::hypot(b.x - c.x, b.y - c.y),
                  std::hypot(c.x - a.x, c.y - a.y)});
    // Area over the longest side is the triangle's height in pixels, refused below 4. (0,0),
    // (100,0), (50,3) gives 300 / 100 = 3 and fails.
    if (std::fabs(Cross(a, b, c)) / longest < kMinCornerGap / 2) {
      reason = "three corners lie on a line";
      return false;
    }
  }
  picture::PicturePoint sorted[4];
  if (!SortCorners(given, sorted)) {
    reason = "the corners do not make a four-sided shape";
    return false;
  }
  // The sine is small near 0 as well as near 180 degrees, so interior angles under 10 and over 170
  // degrees are both refused.
  const double limit = std::sin(kMinCornerAngle * std::numbers::pi / 180);
  for (int i = 0; i < 4; ++i) {
    const picture::PicturePoint o = sorted[i], a = sorted[(i + 1) % 4], b = sorted[(i + 3) % 4];
    const double sine =
        Cross(o, a, b) / (std::hypot(a.x - o.x, a.y - o.y) * std::hypot(b.x - o.x, b.y - o.y));
    if (std::fabs(sine) < limit) {
      reason = "three corners lie on a line";
      return false;
    }
  }
  // Unit square to picture, then the plane's rectangle (origin at its centre, y up) to the
  // unit square.
  double square[9];
  if (!SquareToQuadrilateral(sorted, square)) {
    reason = "three corners lie on a line";
    return false;
  }
  // Flips y while moving the origin: for 210 x 297, the plane's top-left (-105, 148.5) goes to (0,
  // 0) of the unit square.
  const double fromPlane[9] = {1 / width, 0, 0.5, 0, -1 / height, 0.5, 0, 0, 1};
  // Filled in a local and assigned at the end, so a failed inversion leaves the caller's plane as
  // it was.
  TargetPlane made;
  made.kind = PlaneKind::Rectangle;
  picture::MultiplyMaps(square, fromPlane, made.toPicture);
  if (!picture::InvertMap(made.toPicture, made.toPlane)) {
    reason = "three corners lie on a line";
    return false;
  }
  std::copy(sorted, sorted + 4, made.corners);
  made.width = width;
  made.height = height;
  plane = made;
  return true;
}

TargetPlane MakeScalePlane(double mmPerPixelX, double mmPerPixelY, int pictureWidth,
                           int pictureHeight) {
  TargetPlane plane;
  if (!(mmPerPixelX > 0 && mmPerPixelY > 0 && std::isfinite(mmPerPixelX) &&
        std::isfinite(mmPerPixelY)))
    return plane;
  plane.kind = PlaneKind::Scale;
  plane.millimetresPerPixelX = mmPerPixelX;
  plane.millimetresPerPixelY = mmPerPixelY;
  const double cx = pictureWidth / 2.0, cy = pictureHeight / 2.0;
  // Shifts the picture's centre to 0 and flips y. In a 200 x 100 picture at 0.5 mm a pixel, pixel
  // (0, 0) maps to (-50, 25).
  const double toPlane[9] = {
      mmPerPixelX, 0, -cx * mmPerPixelX, 0, -mmPerPixelY, cy * mmPerPixelY, 0, 0, 1};
  const double toPicture[9] = {1 / mmPerPixelX, 0, cx, 0, -1 / mmPerPixelY, cy, 0, 0, 1};
  std::copy(toPlane, toPlane + 9, plane.toPlane);
  std::copy(toPicture, toPicture + 9, plane.toPicture);
  return plane;
}

PlanePoint MapToPlane(const TargetPlane& plane, picture::PicturePoint point) {
  const picture::PicturePoint result = picture::ApplyMap(plane.toPlane, point);
  return {result.x, result.y};
}

picture::PicturePoint MapToPicture(const TargetPlane& plane, PlanePoint point) {
  return picture::ApplyMap(plane.toPicture, {point.x, point.y});
}

void CorrectPlaneScale(TargetPlane& plane, double factor) {
  if (!(factor > 0 && std::isfinite(factor)) || plane.kind == PlaneKind::None) return;
  // Growing comes after toPlane and shrinking before toPicture, which keeps the two maps inverse.
  // Each call passes one array as both operand and result.
  const double grow[9] = {factor, 0, 0, 0, factor, 0, 0, 0, 1};
  const double shrink[9] = {1 / factor, 0, 0, 0, 1 / factor, 0, 0, 0, 1};
  picture::MultiplyMaps(grow, plane.toPlane, plane.toPlane);
  picture::MultiplyMaps(plane.toPicture, shrink, plane.toPicture);
  // Corrections multiply up: 1.1 twice records 1.21. The stored width, height and pixel sizes stay
  // as given, and DescribePlane prints them with this factor beside them.
  plane.scaleCorrection *= factor;
}

// Steps one pixel right and one down and averages the two distances. On a scale plane of 0.04 x
// 0.08 mm this gives 0.06 everywhere; under perspective it varies with the point.
double MillimetresPerPixelAt(const TargetPlane& plane, picture::PicturePoint point) {
  const PlanePoint o = MapToPlane(plane, point);
  const PlanePoint right = MapToPlane(plane, {point.x + 1, point.y});
  const PlanePoint down = MapToPlane(plane, {point.x, point.y + 1});
  return (std::hypot(right.x - o.x, right.y - o.y) + std::hypot(down.x - o.x, down.y - o.y)) / 2;
}

std::string DescribePlane(const TargetPlane& plane) {
  std::string text;
  switch (plane.kind) {
    case PlaneKind::None:
      return "none";
    case PlaneKind::Rectangle:
      text = "rectangle " + Number(plane.width, 2) + " x " + Number(plane.height, 2) + " mm";
      break;
    case PlaneKind::Scale:
      text = plane.millimetresPerPixelX == plane.millimetresPerPixelY
                 ? Number(plane.millimetresPerPixelX, 5) + " mm a pixel"
                 : Number(plane.millimetresPerPixelX, 5) + " x " +
                       Number(plane.millimetresPerPixelY, 5) + " mm a pixel";
      break;
  }
  if (plane.scaleCorrection != 1)
    text += " (scale corrected by " + Number(plane.scaleCorrection, 5) + ")";
  return text;
}

}  // namespace plane
