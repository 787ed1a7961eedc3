// The sheet finder: the sheet's outline on a reduced copy (Otsu's threshold, the largest
// outer contour, a four-cornered polygon), then each side found again at full resolution
// along its normal, a line fitted to it and the lines intersected.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "picture/projective_map.h"
#include "plane/find_sheet.h"

namespace plane {

namespace {

// The reduced copy's longer side, in pixels: enough to see the sheet's outline.
constexpr int kReducedSide = 1000;
// Points sampled along each side, and how far in from its ends.
constexpr int kSamples = 80;
constexpr double kSideMargin = 0.08;
// The sheet's aspect may differ this much (as a ratio) from the size given.
constexpr double kAspectTolerance = 1.08;

struct Point {
  double x = 0, y = 0;
};

// Grey of the stored pixel (x, y), clamped to the picture.
double StoredGrey(const picture::Picture& picture, int x, int y) {
  x = std::clamp(x, 0, picture.storedWidth - 1);
  y = std::clamp(y, 0, picture.storedHeight - 1);
  const std::uint32_t p = picture::StoredPixel(picture, x, y);
  return (77.0 * (p >> 16 & 255) + 150.0 * (p >> 8 & 255) + 29.0 * (p & 255)) / 256;
}

// Bilinear grey at a stored picture point (pixel centres at half-integers).
double GreyAt(const picture::Picture& picture, double x, double y) {
  const double fx = x - 0.5, fy = y - 0.5;
  if (!(fx > -1e6 && fx < 1e6 && fy > -1e6 && fy < 1e6)) return 0;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const double tx = fx - ix, ty = fy - iy;
  const double top = StoredGrey(picture, ix, iy) * (1 - tx) + StoredGrey(picture, ix + 1, iy) * tx;
  const double bottom =
      StoredGrey(picture, ix, iy + 1) * (1 - tx) + StoredGrey(picture, ix + 1, iy + 1) * tx;
  return top * (1 - ty) + bottom * ty;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// A line through point along a unit direction.
struct Line {
  Point point, direction;
};

// Total least squares, with points farther than 2.5 spreads (at least a pixel) dropped twice.
bool FitLine(std::vector<Point> points, Line& line) {
  for (int pass = 0; pass < 3; ++pass) {
    if (points.size() < 8) return false;
    Point mean;
    for (const Point& p : points) mean.x += p.x, mean.y += p.y;
    mean.x /= static_cast<double>(points.size()), mean.y /= static_cast<double>(points.size());
    double sxx = 0, sxy = 0, syy = 0;
    for (const Point& p : points) {
      const double dx = p.x - mean.x, dy = p.y - mean.y;
      sxx += dx * dx, sxy += dx * dy, syy += dy * dy;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    line = {mean, {std::cos(angle), std::sin(angle)}};
    std::vector<double> residuals;
    for (const Point& p : points)
      residuals.push_back(
          std::fabs((p.x - mean.x) * line.direction.y - (p.y - mean.y) * line.direction.x));
    double spread = 0;
    for (double r : residuals) spread += r * r;
    spread = std::sqrt(spread / static_cast<double>(residuals.size()));
    const double limit = std::max(1.0, 2.5 * spread);
    std::vector<Point> kept;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (residuals[i] <= limit) kept.push_back(points[i]);
    if (kept.size() == points.size()) break;
    points = std::move(kept);
  }
  return true;
}

bool Intersect(const Line& a, const Line& b, Point& at) {
  const double det = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
  if (std::fabs(det) < 1e-6) return false;
  const double t =
      ((b.point.x - a.point.x) * b.direction.y - (b.point.y - a.point.y) * b.direction.x) / det;
  at = {a.point.x + t * a.direction.x, a.point.y + t * a.direction.y};
  return std::isfinite(at.x) && std::isfinite(at.y);
}

// The side from a to b found again in the full picture: at each sample, the grey profile
// across the side, and where it crosses half-way between what lies outside and the sheet.
bool RefineSide(const picture::Picture& picture, Point a, Point b, Point inside, double reach,
                Line& line) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (length < 4) return false;
  const Point along = {(b.x - a.x) / length, (b.y - a.y) / length};
  Point normal = {-along.y, along.x};
  const Point middle = {(a.x + b.x) / 2, (a.y + b.y) / 2};
  if ((inside.x - middle.x) * normal.x + (inside.y - middle.y) * normal.y < 0)
    normal = {-normal.x, -normal.y};
  const int steps = static_cast<int>(std::ceil(reach * 2));  // half a pixel apart
  std::vector<Point> found;
  std::vector<double> profile(static_cast<std::size_t>(2 * steps + 1));
  for (int s = 0; s < kSamples; ++s) {
    const double t = kSideMargin + (1 - 2 * kSideMargin) * (s + 0.5) / kSamples;
    const Point base = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    for (int i = -steps; i <= steps; ++i) {
      const double d = i * 0.5;
      profile[static_cast<std::size_t>(i + steps)] =
          GreyAt(picture, base.x + normal.x * d, base.y + normal.y * d);
    }
    const std::size_t quarter = profile.size() / 4;
    const double outside = Median({profile.begin(), profile.begin() + quarter});
    const double sheet = Median({profile.end() - quarter, profile.end()});
    if (sheet - outside < 16) continue;
    const double half = (outside + sheet) / 2;
    // The crossing nearest the middle of the profile.
    double best = 1e9;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
      if (profile[i] < half && profile[i + 1] >= half) {
        const double at =
            (static_cast<double>(i) + (half - profile[i]) / (profile[i + 1] - profile[i])) * 0.5 -
            steps * 0.5;
        if (std::fabs(at) < std::fabs(best)) best = at;
      }
    }
    if (best < 1e8) found.push_back({base.x + normal.x * best, base.y + normal.y * best});
  }
  if (found.size() < kSamples / 3) return false;
  return FitLine(std::move(found), line);
}

// The aspect (width : height as shown) of the rectangle whose corners (as shown) are given, for
// a camera with square pixels and its axis through the picture's centre: the focal length
// from the two vanishing directions being at right angles, where they tell it.
double ShownAspect(const picture::PicturePoint corners[4], double centreX, double centreY,
                   double side) {
  std::vector<cv::Point2f> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<cv::Point2f> quad;
  for (int i = 0; i < 4; ++i)
    quad.push_back(
        {static_cast<float>(corners[i].x - centreX), static_cast<float>(corners[i].y - centreY)});
  const cv::Mat h = cv::getPerspectiveTransform(square, quad);
  const double a1 = h.at<double>(0, 0), b1 = h.at<double>(1, 0), g1 = h.at<double>(2, 0);
  const double a2 = h.at<double>(0, 1), b2 = h.at<double>(1, 1), g2 = h.at<double>(2, 1);
  double f2 = -(a1 * a2 + b1 * b2) / (g1 * g2);
  // Where the sides are too nearly parallel in the picture, a phone's usual focal length.
  if (!(f2 > 0.09 * side * side && f2 < 9 * side * side) || std::fabs(g1 * g2) < 1e-12)
    f2 = 0.64 * side * side;
  const double w2 = (a1 * a1 + b1 * b1) / f2 + g1 * g1;
  const double h2 = (a2 * a2 + b2 * b2) / f2 + g2 * g2;
  return std::sqrt(w2 / h2);
}

std::string Ratio(double aspect) {
  char text[48];
  if (aspect >= 1)
    std::snprintf(text, sizeof text, "%.2f : 1", aspect);
  else
    std::snprintf(text, sizeof text, "1 : %.2f", 1 / aspect);
  return text;
}

}  // namespace

bool DetectSheet(const picture::Picture& picture, const SheetSize& size, TargetPlane& plane,
                 std::string& reason) {
  const int sw = picture.storedWidth, sh = picture.storedHeight;
  if (picture.pixels == nullptr || sw < 16 || sh < 16) {
    reason = "no sheet found (the picture is too small)";
    return false;
  }
  const cv::Mat stored(sh, sw, CV_8UC3, picture.pixels.get());
  const double factor = std::max(1.0, static_cast<double>(std::max(sw, sh)) / kReducedSide);
  cv::Mat reduced, grey;
  cv::resize(stored, reduced,
             cv::Size(std::max(1, static_cast<int>(sw / factor)),
                      std::max(1, static_cast<int>(sh / factor))),
             0, 0, cv::INTER_AREA);
  cv::cvtColor(reduced, grey, cv::COLOR_BGR2GRAY);
  cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
  cv::Mat bright;
  cv::threshold(grey, bright, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  cv::morphologyEx(bright, bright, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(bright, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  double largest = 0;
  const std::vector<cv::Point>* outline = nullptr;
  for (const auto& contour : contours) {
    const double area = cv::contourArea(contour);
    if (area > largest) largest = area, outline = &contour;
  }
  if (outline == nullptr || largest < 0.02 * static_cast<double>(grey.total())) {
    reason = "no sheet found";
    return false;
  }
  for (const cv::Point& p : *outline)
    if (p.x <= 1 || p.y <= 1 || p.x >= grey.cols - 2 || p.y >= grey.rows - 2) {
      reason = "the sheet is cut by the picture's edge";
      return false;
    }
  std::vector<cv::Point> hull, quad;
  cv::convexHull(*outline, hull);
  const double perimeter = cv::arcLength(hull, true);
  for (double epsilon = 0.01; epsilon <= 0.1 && quad.size() != 4; epsilon += 0.005)
    cv::approxPolyDP(hull, quad, epsilon * perimeter, true);
  if (quad.size() != 4 || cv::contourArea(hull) > 1.12 * cv::contourArea(quad)) {
    reason = "no sheet found (no four-cornered light shape)";
    return false;
  }
  // In stored picture coordinates (pixel (i, j) covers [i, i+1) x [j, j+1)).
  const double scaleX = static_cast<double>(sw) / grey.cols,
               scaleY = static_cast<double>(sh) / grey.rows;
  Point rough[4], centre;
  for (int i = 0; i < 4; ++i) {
    rough[i] = {(quad[i].x + 0.5) * scaleX, (quad[i].y + 0.5) * scaleY};
    centre.x += rough[i].x / 4, centre.y += rough[i].y / 4;
  }
  const double reach = 3 * std::max(scaleX, scaleY) + 6;
  Line sides[4];
  for (int i = 0; i < 4; ++i)
    if (!RefineSide(picture, rough[i], rough[(i + 1) % 4], centre, reach, sides[i])) {
      reason = "no sheet found (its edges are not clear)";
      return false;
    }
  cv::Matx33d toStored;
  picture::OrientedToStoredMap(picture, toStored.val);
  const cv::Matx33d toOriented = toStored.inv();
  picture::PicturePoint corners[4];
  for (int i = 0; i < 4; ++i) {
    Point at;
    if (!Intersect(sides[(i + 3) % 4], sides[i], at)) {
      reason = "no sheet found (its edges do not meet)";
      return false;
    }
    if (at.x < 0 || at.y < 0 || at.x > sw || at.y > sh) {
      reason = "the sheet is cut by the picture's edge";
      return false;
    }
    const cv::Vec3d o = toOriented * cv::Vec3d(at.x, at.y, 1);
    corners[i] = {o[0] / o[2], o[1] / o[2]};
  }
  picture::PicturePoint shown[4];
  if (!SortCorners(corners, shown)) {
    reason = "no sheet found (no four-cornered light shape)";
    return false;
  }
  const double aspect =
      ShownAspect(shown, picture.width / 2.0, picture.height / 2.0, std::max(sw, sh));
  const double portrait = size.width / size.height;
  const bool turned =
      std::fabs(std::log(aspect * portrait)) < std::fabs(std::log(aspect / portrait));
  const double expected = turned ? 1 / portrait : portrait;
  if (std::fabs(std::log(aspect / expected)) > std::log(kAspectTolerance)) {
    reason = "the sheet found is " + Ratio(aspect) + ", not " + size.name;
    return false;
  }
  const double width = turned ? size.height : size.width;
  const double height = turned ? size.width : size.height;
  return MakeRectanglePlane(shown, width, height, picture.width, picture.height, plane, reason);
}

}  // namespace plane
