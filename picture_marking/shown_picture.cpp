#include "picture_marking/shown_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "analysis/calibration.h"
#include "picture/picture_display.h"
#include "picture/projective_map.h"

ShownPictureRecord ShownPicture;

namespace {

constexpr double kMillimetresPerInch = 25.4;
// Around a rectangle fitted on the screen, this much of its size on each side.
constexpr double kRectangleMargin = 0.04;
// What lies farther from a rectangle than this many times its size is stretched out of use by
// the tilt (the far edge of the table), and left out of the whole picture.
constexpr double kFarthestFromRectangle = 3;

// View space for a plane: its millimetres with y down, so that the screen's axes are the
// target's.
constexpr double kFlip[9] = {1, 0, 0, 0, -1, 0, 0, 0, 1};

// The part of the view space the picture covers: its outline through the plane, held to
// within kFarthestFromRectangle of a rectangle.
picture::ViewRegion WholeInPlane(const plane::TargetPlane& p, int width, int height) {
  double toView[9];
  picture::MultiplyMaps(kFlip, p.toPlane, toView);
  picture::ViewRegion r{1e300, 1e300, -1e300, -1e300};
  // The side of the horizon the plane's origin lies on: points beyond it map behind.
  const picture::PicturePoint origin = plane::MapToPicture(p, {0, 0});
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
  if (p.kind == plane::PlaneKind::Rectangle) {
    const double reach = kFarthestFromRectangle * std::max(p.width, p.height);
    r.left = std::max(r.left, -reach), r.right = std::min(r.right, reach);
    r.top = std::max(r.top, -reach), r.bottom = std::min(r.bottom, reach);
  }
  return r;
}

// The view through the picture's plane, or the picture as it is without one.
picture::PictureView ViewOfPlane(const plane::TargetPlane& p, const picture::Picture& shown) {
  if (p.kind == plane::PlaneKind::None) return picture::FitView(shown.width, shown.height);
  double toPicture[9];
  picture::MultiplyMaps(p.toPicture, kFlip, toPicture);
  // A picture pixel covers 16 screen pixels where a zoom stops, measured at the plane's origin.
  const double least = plane::MillimetresPerPixelAt(p, plane::MapToPicture(p, {0, 0})) /
                       picture::kMaxScreenPixelsPerPicturePixel;
  picture::PictureView view;
  if (!picture::MakeView(toPicture, WholeInPlane(p, shown.width, shown.height), least, view))
    return picture::FitView(shown.width, shown.height);
  if (p.kind == plane::PlaneKind::Rectangle) {
    const double mx = (0.5 + kRectangleMargin) * p.width, my = (0.5 + kRectangleMargin) * p.height;
    picture::FitRegion(view, {-mx, -my, mx, my});
  }
  return view;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool OpenShownPicture(const std::string& path, std::string& reason) {
  picture::Picture loaded;
  if (!picture::LoadPicture(path, loaded, reason)) return false;
  picture::PictureMarks marks;
  const bool remembered = picture::LoadPictureMarks(path, loaded, marks);
  plane::PlaneOptions options;
  options.sheet = ShownPicture.hasSheet ? &ShownPicture.sheet : nullptr;
  options.dpiX = ShownPicture.commandLineDpiX;
  options.dpiY = ShownPicture.commandLineDpiY;
  const plane::PlaneChoice choice =
      plane::ChoosePlane(loaded, remembered ? &marks : nullptr, options);
  if (!choice.sheetProblem.empty())
    std::fprintf(stderr, "grupmark: %s: --sheet %s: %s (P marks its corners)\n", path.c_str(),
                 ShownPicture.sheet.name.c_str(), choice.sheetProblem.c_str());
  ShownPicture.levels = picture::PictureLevels{};
  ShownPicture.picture = std::move(loaded);
  ShownPicture.path = path;
  ShownPicture.shown = true;
  TakePlane(choice);
  return true;
}

void TakePlane(const plane::PlaneChoice& plane) {
  ShownPicture.plane = plane;
  ShownPicture.view = ViewOfPlane(plane.plane, ShownPicture.picture);
  HandShownPictureToHost();
}

void TakePlaneKeepingView(const plane::PlaneChoice& plane) {
  const picture::PictureView before = ShownPicture.view;
  const int cx = picture::kScreenWidth / 2, cy = picture::kScreenHeight / 2;
  const picture::PicturePoint centre = picture::MapScreenToPicture(before, cx, cy);
  picture::PictureView view = ViewOfPlane(plane.plane, ShownPicture.picture);
  picture::FitWholeView(view);
  for (int i = 0; i < before.zoomSteps; ++i)
    if (!picture::ZoomView(view, picture::ZoomDirection::In, cx, cy)) break;
  picture::PlaceViewPoint(view, picture::ApplyMap(view.fromPicture, centre), cx, cy);
  ShownPicture.plane = plane;
  ShownPicture.view = view;
  HandShownPictureToHost();
}

bool TiltUncorrected() {
  const plane::PlaneSource source = ShownPicture.plane.source;
  const picture::Picture& p = ShownPicture.picture;
  const bool scanned = p.dpiX >= picture::kTrustedFileDpi && p.dpiY >= picture::kTrustedFileDpi;
  return (source == plane::PlaneSource::Length || source == plane::PlaneSource::FileResolution) &&
         (p.camera || !scanned);
}

std::string DescribeShownPicture() {
  if (!ShownPicture.shown) return {};
  std::string text = FileName(ShownPicture.path) + " - " + ShownPicture.plane.description;
  if (TiltUncorrected()) text += " - tilt not corrected: P or --sheet does it";
  return text;
}

double MeasureScreenPixel() {
  if (ShownPicture.plane.plane.kind == plane::PlaneKind::None) return 0;
  const double millimetres = ShownPicture.view.factor;
  return Calibration.system == Metric ? millimetres : millimetres / kMillimetresPerInch;
}

void HandShownPictureToHost() {
  picture::Display.picture = ShownPicture.shown ? &ShownPicture.picture : nullptr;
  picture::Display.levels = &ShownPicture.levels;
  picture::Display.view = ShownPicture.view;
  picture::Display.loupe = ShownPicture.loupe;
  picture::Display.loupeMagnification = ShownPicture.loupeMagnification;
  picture::Display.description = DescribeShownPicture();
  ++picture::Display.changes;
}
