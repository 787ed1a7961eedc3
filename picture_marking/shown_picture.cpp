/*
 * Holds the one shown picture and keeps its plane, view and calibre in step with what the host
 * draws. Opening loads the file, chooses a plane, makes a view through it and ends in
 * HandShownPictureToHost, which copies the state into picture::Display. The host gets pointers to
 * the picture and its levels but copies of the rest, so changes to the rest reach it only through
 * another hand-over.
 */
#include "picture_marking/shown_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "analysis/calibration.h"
#include "picture/picture_display.h"
#include "picture/picture_loading.h"
#include "picture/projective_map.h"
#include "plane/plane_view.h"

ShownPictureRecord ShownPicture;

namespace {

constexpr double kMillimetresPerInch = 25.4;

// The view through the picture's plane, fitted to its rectangle when it has one.
picture::PictureView ViewOfPlane(const plane::TargetPlane& p, const picture::Picture& shown) {
  picture::PictureView view = plane::MakePlaneView(p, shown.width, shown.height);
  if (p.kind == plane::PlaneKind::Rectangle) picture::FitRegion(view, plane::RectangleRegion(p));
  return view;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The picture just read as the shown one: its plane (plane::ChoosePlane) and the view through
// it.
void TakePicture(const std::string& path) {
  const picture::Picture& loaded = ShownPicture.picture;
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
  ShownPicture.path = path;
  ShownPicture.shown = true;
  // The command line's calibre wins over the remembered one, and 0 stands for neither.
  ShownPicture.calibre = ShownPicture.commandLineCalibre > 0 ? ShownPicture.commandLineCalibre
                         : remembered && marks.hasCalibre    ? marks.calibre.millimetres
                                                             : 0;
  ShownPicture.calibreEstimated = false;
  // Comes last because it hands over to the host, which needs the path, the shown flag and the
  // calibre for the title and the circle.
  TakePlane(choice);
}

}  // namespace

// Loads straight into ShownPicture.picture, so a failure has already cost the old picture and it
// must be read from its file again. If that fails too, nothing is shown. On success TakePicture
// replaces plane, view and calibre.
bool OpenShownPicture(const std::string& path, std::string& reason) {
  // One picture in memory at a time: the shown one goes, with its reduced copies, before the
  // new one is read (which lets go of what it is read into first), and is read again when the
  // new one cannot be used.
  picture::Display.picture = nullptr;
  ShownPicture.levels = picture::PictureLevels{};
  // Kept from before the load overwrites the picture, to tell below whether the file read again
  // still has the same size.
  const int width = ShownPicture.picture.width, height = ShownPicture.picture.height;
  if (!picture::StartLoadingPicture(path, ShownPicture.picture, ShownPicture.levels, reason)) {
    std::string again;
    if (ShownPicture.shown &&
        !picture::LoadPicture(ShownPicture.path, ShownPicture.picture, again)) {
      std::fprintf(stderr, "grupmark: %s: %s\n", ShownPicture.path.c_str(), again.c_str());
      ShownPicture.shown = false;
    }
    // Read again as it was, it keeps its view and plane; changed meanwhile, it is taken anew.
    if (ShownPicture.shown &&
        (ShownPicture.picture.width != width || ShownPicture.picture.height != height))
      TakePicture(ShownPicture.path);
    // Needed even when the old picture is back unchanged, because Display.picture was set to null
    // above.
    HandShownPictureToHost();
    return false;
  }
  TakePicture(path);
  return true;
}

void TakePlane(const plane::PlaneChoice& plane) {
  ShownPicture.plane = plane;
  ShownPicture.view = ViewOfPlane(plane.plane, ShownPicture.picture);
  HandShownPictureToHost();
}

// Remembers the picture point at the middle of the screen, since view coordinates mean something
// else under a new plane. The new view starts from the whole picture, is zoomed in as many steps
// as before, say 3, or until the range ends, and then has that point put back in the middle.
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

// Only planes of a single scale qualify. A picture marked as a camera's counts even with a high
// resolution in its file; without that mark, both dpiX and dpiY must reach kTrustedFileDpi for it
// to pass as scanned.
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

double GivenCalibre() {
  return ShownPicture.shown && !ShownPicture.calibreEstimated ? ShownPicture.calibre : 0;
}

// The view's factor is in millimetres per screen pixel, so 0.254 gives 0.254 in metric and 0.01 in
// inches.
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
  // Through the plane a screen pixel is view.factor millimetres everywhere on the screen.
  const bool measured = ShownPicture.plane.plane.kind != plane::PlaneKind::None;
  // Half the calibre in screen pixels: 7.62 mm at 0.1 mm a pixel gives 38.1. A factor of zero
  // makes this infinite or NaN, which the isfinite test below turns into 0, as it does for a
  // picture without a scale or calibre.
  const double radius = ShownPicture.calibre / 2 / ShownPicture.view.factor;
  picture::Display.calibreRadius =
      measured && ShownPicture.calibre > 0 && std::isfinite(radius) ? radius : 0;
  // Goes up at every hand-over, whether or not a value differs from the last.
  ++picture::Display.changes;
}
