/*
 * Turns two picture points and the length between them into the scale of the shown picture. A
 * plane from a rectangle or sheet has its scale corrected; with anything else a new plane of one
 * scale is made. The new plane goes in through TakePlaneKeepingView, then the marks are placed
 * again. Saving comes last, so a failure there leaves the new scale in use.
 */
#include "picture_marking/known_length.h"

#include <cstdio>
#include <string>

#include "analysis/calibration.h"
#include "common/number_text.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr char kCorrected[] = ", scale corrected by ";

}  // namespace

bool SetKnownLength(picture::PicturePoint from, picture::PicturePoint to, double length,
                    std::string& unsaved) {
  unsaved.clear();
  const bool metric = Calibration.system == Metric;
  const picture::MarkedLength marked{
      from, to, length, metric ? picture::LengthUnit::Millimetre : picture::LengthUnit::Inch};
  plane::PlaneChoice& current = ShownPicture.plane;
  const plane::PlaneSource source = current.source;
  if (source == plane::PlaneSource::Rectangle || source == plane::PlaneSource::Sheet) {
    const double factor = plane::FindScaleCorrection(
        current.plane, marked.from, marked.to, metric ? length : length * kMillimetresPerInch);
    // Written as a negated comparison so that a NaN factor is refused too. Nothing has been
    // changed yet, so the old scale stands.
    if (!(factor > 0) ||
        picture::ScaleFromMarkedLength(marked).source == picture::ScaleSource::None)
      return false;
    plane::PlaneChoice corrected = current;
    plane::CorrectPlaneScale(corrected.plane, factor);
    // Cuts off the suffix of an earlier correction first, so that repeated corrections do not pile
    // up in the text. Without one, find gives npos and substr keeps it all.
    corrected.description =
        corrected.description.substr(0, corrected.description.find(kCorrected)) + kCorrected +
        common::FixedText(corrected.plane.scaleCorrection, 4);
    TakePlaneKeepingView(corrected);
  } else {
    const picture::PictureScale scale = picture::ScaleFromMarkedLength(marked);
    if (scale.source == picture::ScaleSource::None) return false;
    plane::PlaneChoice made;
    made.plane = plane::MakeScalePlane(scale.millimetresPerPixel, scale.millimetresPerPixel,
                                       ShownPicture.picture.width, ShownPicture.picture.height);
    made.source = plane::PlaneSource::Length;
    made.description = picture::DescribeScale(scale);
    TakePlaneKeepingView(made);
  }
  ShowWhereTheyLie();
  ShowScreen();  // before the disk's flush
  if (!picture::SaveMarkedLength(ShownPicture.path, ShownPicture.picture, marked, unsaved))
    std::fprintf(stderr, "grupmark: the known length is not remembered: %s\n", unsaved.c_str());
  return true;
}
