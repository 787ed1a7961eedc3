/*
 * Settles on one plane for a picture, with a text telling where it came from. ChoosePlane tries
 * its sources in falling priority, and choice.source, None until one succeeds, decides whether the
 * next is tried. A rectangle or sheet brings its own geometry and returns early, a remembered
 * length adjusting only its scale; the other sources come down to millimetres per pixel for
 * MakeScalePlane.
 */
#include "plane/plane_choice.h"

#include <charconv>
#include <cmath>

#include "common/number_text.h"
#include "plane/find_sheet.h"

namespace plane {

namespace {

constexpr double kMillimetresPerInch = 25.4;

double Millimetres(double length, picture::LengthUnit unit) {
  return unit == picture::LengthUnit::Inch ? length * kMillimetresPerInch : length;
}

const char* UnitName(picture::LengthUnit unit) {
  return unit == picture::LengthUnit::Inch ? " in" : " mm";
}

// The whole text must be the number: "300x" fails because reading stops before the end. The range
// test also turns away the "inf" and "nan" that from_chars accepts.
bool ReadPositive(std::string_view text, double& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value > 0 &&
         value < 1e6;
}

}  // namespace

double FindScaleCorrection(const TargetPlane& plane, picture::PicturePoint from,
                           picture::PicturePoint to, double length) {
  const PlanePoint a = MapToPlane(plane, from), b = MapToPlane(plane, to);
  const double onPlane = std::hypot(b.x - a.x, b.y - a.y);
  const double factor = length / onPlane;
  // Negated so that NaN is refused too; coincident points divide by 0 and end here as well. A 100
  // mm length that spans 98 on the plane gives 1.0204, one that spans 40 gives 2.5 and is refused.
  if (!(factor > 1 / kMostScaleCorrection && factor < kMostScaleCorrection)) return 0;
  return factor;
}

PlaneChoice ChoosePlane(const picture::Picture& picture, const picture::PictureMarks* marks,
                        const PlaneOptions& options) {
  PlaneChoice choice;
  if (marks != nullptr && marks->hasRectangle) {
    const picture::MarkedRectangle& r = marks->rectangle;
    std::string why;
    // A remembered rectangle that makes no plane leaves source at None, so the sheet and the later
    // sources still get their turn.
    if (MakeRectanglePlane(r.corners, Millimetres(r.width, r.unit), Millimetres(r.height, r.unit),
                           picture.width, picture.height, choice.plane, why)) {
      choice.source = PlaneSource::Rectangle;
      choice.description = "rectangle " + common::ShortestText(r.width) + " x " +
                           common::ShortestText(r.height) + UnitName(r.unit) + " marked";
    }
  }
  if (choice.source == PlaneSource::None && options.sheet != nullptr) {
    // On failure the reason stays in sheetProblem while the later sources are tried, so a choice
    // can hold both a plane and a sheet problem.
    if (FindSheet(picture, *options.sheet, choice.plane, choice.sheetProblem)) {
      choice.source = PlaneSource::Sheet;
      choice.description = "sheet " + options.sheet->name + " found";
      choice.sheetProblem.clear();
    }
  }
  if (choice.source != PlaneSource::None) {
    if (marks != nullptr && marks->hasLength) {
      const picture::MarkedLength& length = marks->length;
      const double factor = FindScaleCorrection(choice.plane, length.from, length.to,
                                                Millimetres(length.length, length.unit));
      // A factor of 0 means the length does not fit this plane, which is then kept with its own
      // scale.
      if (factor > 0) {
        CorrectPlaneScale(choice.plane, factor);
        choice.description += ", scale corrected by " + common::FixedText(factor, 4);
      }
    }
    return choice;
  }
  double mmX = 0, mmY = 0;
  if (marks != nullptr && marks->hasLength) {
    const picture::PictureScale scale = picture::ScaleFromMarkedLength(marks->length);
    if (scale.source != picture::ScaleSource::None) {
      mmX = mmY = scale.millimetresPerPixel;
      choice.source = PlaneSource::Length;
      choice.description = picture::DescribeScale(scale);
    }
  }
  if (choice.source == PlaneSource::None && options.dpiX > 0 && options.dpiY > 0) {
    mmX = kMillimetresPerInch / options.dpiX, mmY = kMillimetresPerInch / options.dpiY;
    choice.source = PlaneSource::CommandLineDpi;
    choice.description =
        "--dpi " + common::ShortestText(options.dpiX) +
        (options.dpiY != options.dpiX ? "," + common::ShortestText(options.dpiY) : "");
  }
  if (choice.source == PlaneSource::None && picture.dpiX >= picture::kTrustedFileDpi &&
      picture.dpiY >= picture::kTrustedFileDpi) {
    mmX = kMillimetresPerInch / picture.dpiX, mmY = kMillimetresPerInch / picture.dpiY;
    choice.source = PlaneSource::FileResolution;
    // Axes within 0.5 % of each other are described by one number, rounded to a tenth: 299.9994
    // reads as 300. The scale above keeps the unrounded values.
    choice.description =
        std::fabs(picture.dpiX - picture.dpiY) <= 0.005 * picture.dpiX
            ? common::ShortestText(std::round(picture.dpiX * 10) / 10) + " dpi from the file"
            : common::ShortestText(picture.dpiX) + " x " + common::ShortestText(picture.dpiY) +
                  " dpi from the file";
  }
  choice.plane = MakeScalePlane(mmX, mmY, picture.width, picture.height);
  // Resets source so that it never names an origin for a plane that has no scale.
  if (choice.plane.kind == PlaneKind::None) {
    choice.source = PlaneSource::None;
    choice.description = "no scale";
  }
  return choice;
}

// x and y are written only once everything has been read, so a refusal leaves them alone. In
// "600,300,1" the second comma falls into the second part and fails there.
bool ParseResolution(std::string_view text, double& x, double& y) {
  const std::size_t comma = text.find(',');
  double a = 0, b = 0;
  if (comma == std::string_view::npos) {
    if (!ReadPositive(text, a)) return false;
    b = a;
  } else if (!ReadPositive(text.substr(0, comma), a) || !ReadPositive(text.substr(comma + 1), b)) {
    return false;
  }
  x = a, y = b;
  return true;
}

}  // namespace plane
