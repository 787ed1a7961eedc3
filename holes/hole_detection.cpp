// The hole finder. Everything happens in the target's plane, rectified, so that holes are
// round whatever the camera's tilt: a coarse copy of the region (5 px/mm) finds the
// candidates, a fine patch of each (20 px/mm) measures it. A hole shows what lies behind the
// target (a table, a backing card): darker than the paper, lighter than the black mark, so it
// is the middle band of grey once the uneven light is divided out.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "holes/hole_finder.h"
#include "picture/projective_map.h"

namespace holes {

namespace {

constexpr double kCoarse = 5;             // pixels a millimetre to look for holes
constexpr double kFine = 20;              // pixels a millimetre to measure them
constexpr double kMaxCoarsePixels = 8e6;  // a larger region is looked at more coarsely
// The grey band of what shows through a hole, as a fraction of the paper's brightness.
constexpr double kBandLow = 0.22, kBandHigh = 0.72;
// Measuring, the band's top is lower: a grey wipe ring shows on the paper but not on the black
// mark, so the less of it taken for the hole, the less a hole across the mark's edge is drawn
// towards the paper.
constexpr double kMeasuredBandHigh = 0.62;
constexpr double kLightBlock = 8;      // millimetres: blocks whose bright pixels give the light
constexpr double kOpening = 1.0;       // millimetres: thinner grey (ring lines, edges) is dropped
constexpr double kMinHoleShare = 0.3;  // of one hole's area, for a candidate
constexpr int kMaxShotsInHole = 12;
// The choice of how many shots a hole holds: the fit's roughness against this share of the
// radius, its radius against the calibre's, the overlap of circles and hole, and a cost of
// each shot more.
constexpr double kRoughness = 0.04, kRadiusSpread = 0.1, kOverlapSpread = 0.04, kShotCost = 3;

using Matrix = cv::Matx33d;

// A plane region's rectified image at `perMm` pixels a millimetre: its pixel (u, v), with
// OpenCV's whole-number centres, is the plane point below.
struct Raster {
  double left = 0, top = 0, perMm = 1;
  int width = 0, height = 0;
};

Matrix RasterToPlane(const Raster& r) {
  return {1 / r.perMm, 0, r.left + 0.5 / r.perMm, 0, -1 / r.perMm, r.top - 0.5 / r.perMm, 0, 0, 1};
}

cv::Point2d RasterPointToPlane(const Raster& r, double u, double v) {
  return {r.left + (u + 0.5) / r.perMm, r.top - (v + 0.5) / r.perMm};
}

Matrix OrientedToStored(const picture::Picture& picture) {
  Matrix m;
  picture::OrientedToStoredMap(picture, m.val);
  return m;
}

// The grey picture the rasters are taken from: a part of the stored picture, maybe reduced.
struct Source {
  cv::Mat grey;
  double offsetX = 0, offsetY = 0;        // stored picture point of the part's corner
  double reductionX = 1, reductionY = 1;  // stored pixels a source pixel
};

// Plane point to source pixel (OpenCV centres).
Matrix PlaneToSource(const picture::Picture& picture, const plane::TargetPlane& plane,
                     const Source& s) {
  const Matrix toPicture(plane.toPicture);
  const Matrix toSource = {1 / s.reductionX,
                           0,
                           -s.offsetX / s.reductionX - 0.5,
                           0,
                           1 / s.reductionY,
                           -s.offsetY / s.reductionY - 0.5,
                           0,
                           0,
                           1};
  return toSource * OrientedToStored(picture) * toPicture;
}

void Rasterise(const picture::Picture& picture, const plane::TargetPlane& plane,
               const Source& source, const Raster& raster, cv::Mat& grey, cv::Mat* valid) {
  const Matrix map = PlaneToSource(picture, plane, source) * RasterToPlane(raster);
  const cv::Size size(raster.width, raster.height);
  cv::warpPerspective(source.grey, grey, cv::Mat(map), size,
                      cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, 0);
  if (valid != nullptr) {
    const cv::Mat ones(source.grey.size(), CV_8U, cv::Scalar(255));
    cv::warpPerspective(ones, *valid, cv::Mat(map), size, cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, 0);
  }
}

// The paper's brightness over the plane: a quadratic in x and y fitted to the bright pixels of
// blocks, blocks much darker than the fit (the black mark) left out.
struct Light {
  double centreX = 0, centreY = 0, span = 1;
  double c[6] = {200, 0, 0, 0, 0, 0};
};

double LightAt(const Light& light, double x, double y) {
  const double a = (x - light.centreX) / light.span, b = (y - light.centreY) / light.span;
  const double value = light.c[0] + light.c[1] * a + light.c[2] * b + light.c[3] * a * a +
                       light.c[4] * a * b + light.c[5] * b * b;
  return std::max(value, 1.0);
}

Light FitLight(const cv::Mat& grey, const cv::Mat& valid, const Raster& raster) {
  Light light;
  light.centreX = raster.left + raster.width / raster.perMm / 2;
  light.centreY = raster.top - raster.height / raster.perMm / 2;
  light.span = std::max(raster.width, raster.height) / raster.perMm / 2;
  const int block = std::max(4, static_cast<int>(kLightBlock * raster.perMm));
  struct Sample {
    double x, y, value;
  };
  std::vector<Sample> samples;
  std::vector<std::uint8_t> values;
  for (int by = 0; by + block / 2 <= grey.rows; by += block) {
    for (int bx = 0; bx + block / 2 <= grey.cols; bx += block) {
      values.clear();
      const int y1 = std::min(grey.rows, by + block), x1 = std::min(grey.cols, bx + block);
      for (int y = by; y < y1; ++y) {
        const std::uint8_t* g = grey.ptr<std::uint8_t>(y);
        const std::uint8_t* v = valid.ptr<std::uint8_t>(y);
        for (int x = bx; x < x1; ++x)
          if (v[x]) values.push_back(g[x]);
      }
      if (values.size() * 2 < static_cast<std::size_t>((y1 - by) * (x1 - bx))) continue;
      const std::size_t at = values.size() * 9 / 10;
      std::nth_element(values.begin(), values.begin() + at, values.end());
      const cv::Point2d p =
          RasterPointToPlane(raster, (bx + x1) / 2.0 - 0.5, (by + y1) / 2.0 - 0.5);
      samples.push_back({p.x, p.y, static_cast<double>(values[at])});
    }
  }
  if (samples.empty()) return light;
  std::vector<double> all;
  for (const Sample& s : samples) all.push_back(s.value);
  std::nth_element(all.begin(), all.begin() + all.size() * 3 / 4, all.end());
  light.c[0] = std::max(1.0, all[all.size() * 3 / 4]);
  std::vector<bool> used(samples.size(), true);
  for (int pass = 0; pass < 5; ++pass) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double fit = LightAt(light, samples[i].x, samples[i].y);
      used[i] = samples[i].value > 0.8 * fit && samples[i].value < 1.25 * fit;
    }
    const long count = std::count(used.begin(), used.end(), true);
    if (count < 12) break;
    cv::Mat a(static_cast<int>(count), 6, CV_64F), b(static_cast<int>(count), 1, CV_64F);
    int row = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (!used[i]) continue;
      const double x = (samples[i].x - light.centreX) / light.span;
      const double y = (samples[i].y - light.centreY) / light.span;
      const double terms[6] = {1, x, y, x * x, x * y, y * y};
      for (int k = 0; k < 6; ++k) a.at<double>(row, k) = terms[k];
      b.at<double>(row, 0) = samples[i].value;
      ++row;
    }
    cv::Mat c;
    if (!cv::solve(a, b, c, cv::DECOMP_SVD)) break;
    for (int k = 0; k < 6; ++k) light.c[k] = c.at<double>(k, 0);
  }
  return light;
}

// What shows through a hole: the middle band of grey once the light is divided out, with what
// is thinner than kOpening dropped.
cv::Mat HoleBand(const cv::Mat& grey, const cv::Mat& valid, const Raster& raster,
                 const Light& light, double high) {
  cv::Mat band(grey.size(), CV_8U);
  for (int v = 0; v < grey.rows; ++v) {
    const std::uint8_t* g = grey.ptr<std::uint8_t>(v);
    const std::uint8_t* ok = valid.empty() ? nullptr : valid.ptr<std::uint8_t>(v);
    std::uint8_t* out = band.ptr<std::uint8_t>(v);
    for (int u = 0; u < grey.cols; ++u) {
      const cv::Point2d p = RasterPointToPlane(raster, u, v);
      const double level = g[u] / LightAt(light, p.x, p.y);
      out[u] = (ok == nullptr || ok[u]) && level > kBandLow && level < high ? 255 : 0;
    }
  }
  const int size = std::max(3, static_cast<int>(std::lround(kOpening * raster.perMm)) | 1);
  cv::morphologyEx(band, band, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
  return band;
}

// n circles of one radius fitted to a hole's outline: each outline point belongs to the circle
// it lies nearest, and Gauss-Newton steps with Huber's weights move centres and radius.
struct CircleFit {
  std::vector<cv::Point2d> centres;  // pixels of the patch
  double radius = 0;
  double roughness = 0;  // RMS distance of the outline from the circles, its worst tenth left out
  double overlap = 0;    // intersection over union of the circles and the hole
  bool ok = false;
};

bool SolveLinear(std::vector<double>& a, std::vector<double>& b, int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
    if (std::fabs(a[pivot * n + col]) < 1e-12) return false;
    if (pivot != col) {
      for (int k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
      std::swap(b[col], b[pivot]);
    }
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      for (int k = col; k < n; ++k) a[r * n + k] -= f * a[col * n + k];
      b[r] -= f * b[col];
    }
  }
  for (int col = n - 1; col >= 0; --col) {
    double sum = b[col];
    for (int k = col + 1; k < n; ++k) sum -= a[col * n + k] * b[k];
    b[col] = sum / a[col * n + col];
  }
  return true;
}

CircleFit FitCircles(const std::vector<cv::Point>& outline, const cv::Mat& filled,
                     const std::vector<cv::Point2f>& inside, int n, double radius) {
  CircleFit fit;
  if (inside.size() < static_cast<std::size_t>(4 * n)) return fit;
  cv::Mat labels, centres;
  cv::theRNG().state = 0x5EED;  // the same start, the same shots, every time
  cv::kmeans(inside, n, labels,
             cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 30, 0.1), 3,
             cv::KMEANS_PP_CENTERS, centres);
  for (int k = 0; k < n; ++k)
    fit.centres.push_back({centres.at<float>(k, 0), centres.at<float>(k, 1)});
  fit.radius = radius;
  const int unknowns = 2 * n + 1;
  std::vector<int> owner(outline.size());
  std::vector<double> residual(outline.size());
  for (int iteration = 0; iteration < 25; ++iteration) {
    std::vector<int> count(static_cast<std::size_t>(n), 0);
    for (std::size_t i = 0; i < outline.size(); ++i) {
      double best = std::numeric_limits<double>::max();
      for (int k = 0; k < n; ++k) {
        const double d =
            std::hypot(outline[i].x - fit.centres[k].x, outline[i].y - fit.centres[k].y);
        if (std::fabs(d - fit.radius) < std::fabs(best)) best = d - fit.radius, owner[i] = k;
      }
      residual[i] = best;
      ++count[static_cast<std::size_t>(owner[i])];
    }
    for (int k = 0; k < n; ++k)
      if (count[static_cast<std::size_t>(k)] < 12) return fit;
    std::vector<double> magnitudes(residual.size());
    for (std::size_t i = 0; i < residual.size(); ++i) magnitudes[i] = std::fabs(residual[i]);
    std::nth_element(magnitudes.begin(), magnitudes.begin() + magnitudes.size() / 2,
                     magnitudes.end());
    const double huber = std::max(1.0, 1.5 * 1.4826 * magnitudes[magnitudes.size() / 2]);
    std::vector<double> a(static_cast<std::size_t>(unknowns * unknowns), 0),
        b(static_cast<std::size_t>(unknowns), 0);
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const int k = owner[i];
      const double dx = outline[i].x - fit.centres[k].x, dy = outline[i].y - fit.centres[k].y;
      const double d = std::max(1e-9, std::hypot(dx, dy));
      const double w = std::fabs(residual[i]) <= huber ? 1 : huber / std::fabs(residual[i]);
      // d(residual)/d(cx, cy, r) = (-dx/d, -dy/d, -1).
      const int index[3] = {2 * k, 2 * k + 1, unknowns - 1};
      const double j[3] = {-dx / d, -dy / d, -1};
      for (int p = 0; p < 3; ++p) {
        b[static_cast<std::size_t>(index[p])] -= w * j[p] * residual[i];
        for (int q = 0; q < 3; ++q)
          a[static_cast<std::size_t>(index[p] * unknowns + index[q])] += w * j[p] * j[q];
      }
    }
    if (!SolveLinear(a, b, unknowns)) return fit;
    double moved = 0;
    for (int k = 0; k < n; ++k) {
      fit.centres[k].x += b[static_cast<std::size_t>(2 * k)];
      fit.centres[k].y += b[static_cast<std::size_t>(2 * k + 1)];
      moved = std::max(moved, std::hypot(b[static_cast<std::size_t>(2 * k)],
                                         b[static_cast<std::size_t>(2 * k + 1)]));
    }
    fit.radius += b[static_cast<std::size_t>(unknowns - 1)];
    // Circles that run away from the hole's patch fit nothing.
    const double reach = filled.cols + filled.rows;
    if (!(fit.radius > 2 && fit.radius < reach) || !std::isfinite(moved)) return fit;
    for (const cv::Point2d& c : fit.centres)
      if (!(std::fabs(c.x) < reach && std::fabs(c.y) < reach)) return fit;
    if (moved < 0.01) break;
  }
  std::vector<double> squares;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    double best = std::numeric_limits<double>::max();
    for (const cv::Point2d& c : fit.centres)
      best = std::min(best,
                      std::fabs(std::hypot(outline[i].x - c.x, outline[i].y - c.y) - fit.radius));
    squares.push_back(best * best);
  }
  std::sort(squares.begin(), squares.end());
  squares.resize(squares.size() * 9 / 10 + 1);
  double sum = 0;
  for (double s : squares) sum += s;
  fit.roughness = std::sqrt(sum / static_cast<double>(squares.size()));
  // Circles that lie inside one another count once; every one must reach the outline.
  cv::Mat circles = cv::Mat::zeros(filled.size(), CV_8U);
  for (const cv::Point2d& c : fit.centres)
    cv::circle(
        circles,
        cv::Point(static_cast<int>(std::lround(c.x * 16)), static_cast<int>(std::lround(c.y * 16))),
        static_cast<int>(std::lround(fit.radius * 16)), cv::Scalar(255), cv::FILLED, cv::LINE_8, 4);
  cv::Mat both, either;
  cv::bitwise_and(circles, filled, both);
  cv::bitwise_or(circles, filled, either);
  const double union_ = cv::countNonZero(either);
  fit.overlap = union_ > 0 ? cv::countNonZero(both) / union_ : 0;
  for (int k = 0; k < n; ++k)
    for (int m = k + 1; m < n; ++m)
      if (std::hypot(fit.centres[k].x - fit.centres[m].x, fit.centres[k].y - fit.centres[m].y) <
          0.25 * fit.radius)
        return fit;
  fit.ok = true;
  return fit;
}

// A hole as the coarse look found it, and as the fine look measured it.
struct Candidate {
  cv::Rect box;          // coarse pixels
  cv::Point2d centroid;  // coarse pixels
  double area = 0;       // square millimetres, coarse
  // Fine:
  Raster patch;
  std::vector<cv::Point> outline;
  cv::Mat filled;
  std::vector<cv::Point2f> inside;
  double fineArea = 0;  // square millimetres
  CircleFit single;
  bool measured = false;
};

double Cost(const CircleFit& fit, double referenceRadius, int n) {
  if (!fit.ok) return std::numeric_limits<double>::infinity();
  const double rough = fit.roughness / std::max(kRoughness * referenceRadius, 1.5);
  const double radius = (fit.radius - referenceRadius) / (kRadiusSpread * referenceRadius);
  const double overlap = (1 - fit.overlap) / kOverlapSpread;
  return rough * rough + radius * radius + overlap * overlap + kShotCost * (n - 1);
}

bool Measure(const picture::Picture& picture, const plane::TargetPlane& plane, const Source& source,
             const Raster& coarse, const Light& light, Candidate& c) {
  for (double margin = 2; margin <= 8; margin *= 2) {
    const cv::Point2d topLeft = RasterPointToPlane(coarse, c.box.x - 0.5, c.box.y - 0.5);
    c.patch.perMm = kFine;
    c.patch.left = topLeft.x - margin;
    c.patch.top = topLeft.y + margin;
    c.patch.width = static_cast<int>(std::ceil((c.box.width / coarse.perMm + 2 * margin) * kFine));
    c.patch.height =
        static_cast<int>(std::ceil((c.box.height / coarse.perMm + 2 * margin) * kFine));
    // Off the picture is black: not the band.
    cv::Mat grey;
    Rasterise(picture, plane, source, c.patch, grey, nullptr);
    const cv::Mat band = HoleBand(grey, cv::Mat(), c.patch, light, kMeasuredBandHigh);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(band, labels, stats, centroids, 8, CV_32S);
    // The component under the coarse centroid, else the largest one near it.
    const cv::Point2d centre = RasterPointToPlane(coarse, c.centroid.x, c.centroid.y);
    const int cu = static_cast<int>(std::lround((centre.x - c.patch.left) * kFine - 0.5));
    const int cv_ = static_cast<int>(std::lround((c.patch.top - centre.y) * kFine - 0.5));
    int chosen = 0;
    if (cu >= 0 && cv_ >= 0 && cu < labels.cols && cv_ < labels.rows)
      chosen = labels.at<int>(cv_, cu);
    if (chosen == 0) {
      int best = 0;
      for (int i = 1; i < count; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) > best)
          best = stats.at<int>(i, cv::CC_STAT_AREA), chosen = i;
    }
    if (chosen == 0) return false;
    const int x = stats.at<int>(chosen, cv::CC_STAT_LEFT),
              y = stats.at<int>(chosen, cv::CC_STAT_TOP);
    const int w = stats.at<int>(chosen, cv::CC_STAT_WIDTH),
              h = stats.at<int>(chosen, cv::CC_STAT_HEIGHT);
    const bool cut = x == 0 || y == 0 || x + w == labels.cols || y + h == labels.rows;
    if (cut && margin < 8) continue;
    if (cut) return false;
    cv::Mat mask = labels == chosen;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.empty()) return false;
    std::size_t longest = 0;
    for (std::size_t i = 1; i < contours.size(); ++i)
      if (contours[i].size() > contours[longest].size()) longest = i;
    c.outline = contours[longest];
    c.filled = cv::Mat::zeros(mask.size(), CV_8U);
    cv::drawContours(c.filled, contours, static_cast<int>(longest), cv::Scalar(255), cv::FILLED);
    const int filledPixels = cv::countNonZero(c.filled);
    c.fineArea = filledPixels / (kFine * kFine);
    // Some thousands of the hole's pixels are enough to place the first circles.
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(filledPixels / 3000.0))));
    c.inside.clear();
    for (int v = 0; v < c.filled.rows; v += step) {
      const std::uint8_t* row = c.filled.ptr<std::uint8_t>(v);
      for (int u = 0; u < c.filled.cols; u += step)
        if (row[u]) c.inside.push_back({static_cast<float>(u), static_cast<float>(v)});
    }
    c.measured = true;
    return true;
  }
  return false;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The whole picture's region: for a rectangle the rectangle (what lies beyond a sheet is the
// table), for a scale the picture.
PlaneRegion WholeRegion(const picture::Picture& picture, const plane::TargetPlane& plane) {
  if (plane.kind == plane::PlaneKind::Rectangle) {
    const double w = plane.width / 2 * plane.scaleCorrection;
    const double h = plane.height / 2 * plane.scaleCorrection;
    return {-w, -h, w, h};
  }
  const plane::PlanePoint a = plane::MapToPlane(plane, {0, 0});
  const plane::PlanePoint b =
      plane::MapToPlane(plane, {double(picture.width), double(picture.height)});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The whole factor at or below `factor` to reduce the image by (1: not reduced), keeping at
// least 8 pixels a side.
double ReductionFor(double factor, const cv::Mat& image) {
  const double most = std::max(1, std::min(image.cols, image.rows) / 8);
  return std::isfinite(factor) ? std::clamp(std::floor(factor), 1.0, most) : 1;
}

// The light over the whole picture's region, from a copy reduced to about 2 pixels a
// millimetre, so that a small region (a view on the black mark) is lit as the whole is.
Light FitWholeLight(const picture::Picture& picture, const plane::TargetPlane& plane,
                    const cv::Mat& stored, const PlaneRegion& whole, double pixelsPerMm) {
  Source source;
  const double reduction = ReductionFor(pixelsPerMm / 2, stored);
  cv::Mat small;
  if (reduction >= 2)
    cv::resize(stored, small, cv::Size(), 1 / reduction, 1 / reduction, cv::INTER_AREA);
  else
    small = stored;
  cv::cvtColor(small, source.grey, cv::COLOR_BGR2GRAY);
  source.reductionX = static_cast<double>(stored.cols) / source.grey.cols;
  source.reductionY = static_cast<double>(stored.rows) / source.grey.rows;
  Raster raster;
  const double width = whole.right - whole.left, height = whole.top - whole.bottom;
  raster.perMm = std::min(1.0, std::sqrt(4e6 / (width * height)));
  raster.left = whole.left, raster.top = whole.top;
  raster.width = std::max(1, static_cast<int>(std::ceil(width * raster.perMm)));
  raster.height = std::max(1, static_cast<int>(std::ceil(height * raster.perMm)));
  cv::Mat grey, valid;
  Rasterise(picture, plane, source, raster, grey, &valid);
  return FitLight(grey, valid, raster);
}

bool Finite(const plane::PlanePoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

bool DetectHoles(const picture::Picture& picture, const plane::TargetPlane& plane,
                 const HoleSearch& search, HoleReport& report, std::string& reason) {
  report = HoleReport{};
  if (plane.kind == plane::PlaneKind::None) {
    reason = "no plane";
    return false;
  }
  if (search.calibre != 0 && !(search.calibre >= kMinCalibre && search.calibre <= kMaxCalibre)) {
    reason = "the calibre must be 2 to 30 mm";
    return false;
  }
  if (picture.pixels == nullptr || picture.width < 1 || picture.height < 1) {
    reason = "no picture";
    return false;
  }
  const PlaneRegion whole = WholeRegion(picture, plane);
  const PlaneRegion region = search.wholePicture ? whole : search.region;
  const double regionWidth = region.right - region.left, regionHeight = region.top - region.bottom;
  if (!(regionWidth > 0.5 && regionHeight > 0.5 && regionWidth < 1e5 && regionHeight < 1e5)) {
    reason = "the region is empty";
    return false;
  }
  // The part of the stored picture under the region, and its resolution there.
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  const Matrix toStored = OrientedToStored(picture);
  const plane::PlanePoint corners[4] = {{region.left, region.top},
                                        {region.right, region.top},
                                        {region.right, region.bottom},
                                        {region.left, region.bottom}};
  for (const plane::PlanePoint& corner : corners) {
    const picture::PicturePoint p = plane::MapToPicture(plane, corner);
    const cv::Vec3d s = toStored * cv::Vec3d(p.x, p.y, 1);
    if (!std::isfinite(s[0]) || !std::isfinite(s[1])) continue;
    x0 = std::min(x0, s[0]), x1 = std::max(x1, s[0]), y0 = std::min(y0, s[1]),
    y1 = std::max(y1, s[1]);
  }
  const int left =
      static_cast<int>(std::clamp(std::floor(x0) - 2, 0.0, double(picture.storedWidth)));
  const int top =
      static_cast<int>(std::clamp(std::floor(y0) - 2, 0.0, double(picture.storedHeight)));
  const int right =
      static_cast<int>(std::clamp(std::ceil(x1) + 2, 0.0, double(picture.storedWidth)));
  const int bottom =
      static_cast<int>(std::clamp(std::ceil(y1) + 2, 0.0, double(picture.storedHeight)));
  if (right - left < 2 || bottom - top < 2) {
    reason = "the region lies off the picture";
    return false;
  }
  const cv::Mat stored(picture.storedHeight, picture.storedWidth, CV_8UC3, picture.pixels.get());
  Source fine;
  cv::cvtColor(stored(cv::Rect(left, top, right - left, bottom - top)), fine.grey,
               cv::COLOR_BGR2GRAY);
  fine.offsetX = left, fine.offsetY = top;
  const picture::PicturePoint middle = plane::MapToPicture(
      plane, {(region.left + region.right) / 2, (region.top + region.bottom) / 2});
  const double pixelsPerMm = 1 / plane::MillimetresPerPixelAt(plane, middle);

  Raster coarse;
  coarse.perMm = std::min(kCoarse, std::sqrt(kMaxCoarsePixels / (regionWidth * regionHeight)));
  coarse.left = region.left, coarse.top = region.top;
  coarse.width = std::max(1, static_cast<int>(std::ceil(regionWidth * coarse.perMm)));
  coarse.height = std::max(1, static_cast<int>(std::ceil(regionHeight * coarse.perMm)));
  // The coarse look reads a copy reduced to about twice its resolution, so that it averages
  // rather than picks pixels.
  Source reduced;
  const double reduction = ReductionFor(pixelsPerMm / (2 * coarse.perMm), fine.grey);
  if (reduction >= 2) {
    cv::resize(fine.grey, reduced.grey, cv::Size(), 1 / reduction, 1 / reduction, cv::INTER_AREA);
    reduced.reductionX = static_cast<double>(fine.grey.cols) / reduced.grey.cols;
    reduced.reductionY = static_cast<double>(fine.grey.rows) / reduced.grey.rows;
    reduced.offsetX = left, reduced.offsetY = top;
  } else {
    reduced = fine;
  }
  cv::Mat grey, valid;
  Rasterise(picture, plane, reduced, coarse, grey, &valid);
  // A pixel next to what lies off the picture is not looked at.
  cv::erode(valid, valid, cv::Mat(), cv::Point(-1, -1), 2, cv::BORDER_CONSTANT, 0);
  const Light light = FitWholeLight(picture, plane, stored, whole, pixelsPerMm);
  const cv::Mat band = HoleBand(grey, valid, coarse, light, kBandHigh);

  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(band, labels, stats, centroids, 8, CV_32S);
  const double smallest = search.calibre > 0 ? search.calibre : 4.5;
  const double largest = search.calibre > 0 ? search.calibre : 9;
  const double holeArea = std::numbers::pi / 4;  // of a diameter of 1
  std::vector<Candidate> candidates;
  for (int i = 1; i < count; ++i) {
    Candidate c;
    c.box = {stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
             stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)};
    c.area = stats.at<int>(i, cv::CC_STAT_AREA) / (coarse.perMm * coarse.perMm);
    c.centroid = {centroids.at<double>(i, 0), centroids.at<double>(i, 1)};
    if (c.area < kMinHoleShare * holeArea * smallest * smallest) continue;
    if (c.area > kMaxShotsInHole * holeArea * largest * largest) continue;
    // Cut by the region's edge or by what lies off the picture.
    cv::Rect grown(c.box.x - 1, c.box.y - 1, c.box.width + 2, c.box.height + 2);
    if (grown.x < 0 || grown.y < 0 || grown.x + grown.width > valid.cols ||
        grown.y + grown.height > valid.rows)
      continue;
    cv::Mat blob = labels(grown) == i;
    cv::dilate(blob, blob, cv::Mat());
    if (cv::countNonZero(blob & (valid(grown) == 0)) > 0) continue;
    candidates.push_back(c);
  }
  for (Candidate& c : candidates) {
    if (!Measure(picture, plane, fine, coarse, light, c)) continue;
    c.single = FitCircles(c.outline, c.filled, c.inside, 1,
                          std::sqrt(c.fineArea / std::numbers::pi) * kFine);
  }
  // The radius of one hole: from the clean round ones (a single circle explains them well).
  std::vector<double> clean;
  for (const Candidate& c : candidates) {
    if (!c.measured || !c.single.ok) continue;
    const double r = c.single.radius / kFine;
    if (c.single.roughness / kFine < 0.06 * r && c.single.overlap > 0.9 && r >= kMinCalibre / 2 &&
        r <= kMaxCalibre / 2)
      clean.push_back(r);
  }
  double radius = search.calibre / 2;
  if (search.calibre > 0) {
    // The calibre as the holes show it (the paper closes a little, a wipe ring widens).
    if (clean.size() >= 2) {
      const double seen = Median(clean);
      if (std::fabs(seen / radius - 1) < 0.25) radius = seen;
    }
    report.calibre = search.calibre;
  } else {
    if (!clean.empty()) {
      radius = Median(clean);
    } else {
      std::vector<double> sizes;
      for (const Candidate& c : candidates)
        if (c.measured) sizes.push_back(std::sqrt(c.fineArea / std::numbers::pi));
      if (!sizes.empty()) radius = *std::min_element(sizes.begin(), sizes.end());
    }
    report.calibre = 2 * radius;
    report.calibreEstimated = true;
  }

  struct Hole {
    std::vector<plane::PlanePoint> centres;
    double confidence = 0;
  };
  std::vector<Hole> found;
  if (radius > 0) {
    for (Candidate& c : candidates) {
      if (!c.measured) continue;
      if (c.fineArea < kMinHoleShare * holeArea * 4 * radius * radius) continue;
      const double reference = radius * kFine;
      const double shots = c.fineArea / (std::numbers::pi * radius * radius);
      const int most = std::min(kMaxShotsInHole, static_cast<int>(std::ceil(shots * 1.3)) + 1);
      CircleFit best = c.single;
      double bestCost = Cost(c.single, reference, 1);
      int bestCount = 1;
      for (int n = 2; n <= most; ++n) {
        const CircleFit fit = FitCircles(c.outline, c.filled, c.inside, n, reference);
        const double cost = Cost(fit, reference, n);
        if (cost < bestCost) best = fit, bestCost = cost, bestCount = n;
      }
      if (!best.ok) continue;
      Hole hole;
      hole.confidence =
          std::exp(-(bestCost - kShotCost * (bestCount - 1)) / 12) * (bestCount > 1 ? 0.9 : 1);
      for (const cv::Point2d& centre : best.centres) {
        const cv::Point2d p = RasterPointToPlane(c.patch, centre.x, centre.y);
        hole.centres.push_back({p.x, p.y});
      }
      found.push_back(hole);
    }
  }
  std::sort(found.begin(), found.end(), [](const Hole& a, const Hole& b) {
    const plane::PlanePoint pa = a.centres.front(), pb = b.centres.front();
    return pa.y != pb.y ? pa.y > pb.y : pa.x < pb.x;
  });
  for (const Hole& hole : found) {
    ++report.holes;
    if (hole.centres.size() > 1) ++report.splitHoles;
    for (const plane::PlanePoint& centre : hole.centres) {
      if (!Finite(centre)) continue;
      FoundShot shot;
      shot.centre = centre;
      shot.hole = report.holes;
      shot.shots = static_cast<int>(hole.centres.size());
      shot.confidence = std::clamp(hole.confidence, 0.0, 1.0);
      report.shots.push_back(shot);
    }
  }
  report.region = region;
  return true;
}

}  // namespace holes
