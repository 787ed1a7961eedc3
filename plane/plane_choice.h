// Which plane a picture is measured in, chosen the same way by the window and by grupmark
// holes: a rectangle remembered beside the picture, the sheet found (--sheet), a remembered
// known length, --dpi, or the resolution stored in the file.
#pragma once

#include <string>
#include <string_view>

#include "picture/picture_file.h"
#include "picture/picture_scale.h"
#include "plane/sheet_size.h"
#include "plane/target_plane.h"

namespace plane {

// Where a plane came from.
enum class PlaneSource { None, Rectangle, Sheet, Length, CommandLineDpi, FileResolution };

struct PlaneOptions {
  const SheetSize* sheet = nullptr;  // --sheet; null: not given
  double dpiX = 0, dpiY = 0;         // --dpi; 0: not given
};

struct PlaneChoice {
  TargetPlane plane;  // kind None: no scale
  PlaneSource source = PlaneSource::None;
  // "rectangle 210 x 297 mm marked", "sheet A4 found", "marked 100 mm", "--dpi 300",
  // "--dpi 600,300", "600 dpi from the file", "600 x 300 dpi from the file", "no scale"; a
  // rectangle or sheet corrected by a known length adds ", scale corrected by 1.0123".
  std::string description;
  std::string sheetProblem;  // the sheet asked for and not found: why; else empty
};

// A known length laid on a plane of a rectangle corrects its scale by at most this much
// either way; beyond it the length was marked on something else.
inline constexpr double kMostScaleCorrection = 2;

// The first there is of: a rectangle remembered in marks (its corners making a plane); the
// sheet of options.sheet found in the picture; a known length remembered in marks (a scale
// alone); options' resolution; the file's when both axes give at least kTrustedFileDpi (they
// may differ). A rectangle or sheet and a remembered length: the length corrects the plane's
// scale when it is within kMostScaleCorrection of it. marks may be null: nothing remembered.
PlaneChoice ChoosePlane(const picture::Picture& picture, const picture::PictureMarks* marks,
                        const PlaneOptions& options);

// The factor that makes the length between two picture points on the plane `length`
// millimetres; 0 when the points do not lie a length apart on it or the factor is beyond
// kMostScaleCorrection.
double FindScaleCorrection(const TargetPlane& plane, picture::PicturePoint from,
                           picture::PicturePoint to, double length);

// A resolution typed: "300" or "600,300" (dots per inch across and down). False for anything
// else or a number that is not above 0.
bool ParseResolution(std::string_view text, double& x, double& y);

}  // namespace plane
