#include "picture_marking/target_rectangle.h"

#include <algorithm>
#include <cstdio>

#include "analysis/calibration.h"
#include "common/number_text.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

}  // namespace

bool SetTargetRectangle(const picture::PicturePoint corners[4], double width, double height,
                        std::string& refusal, std::string& unsaved) {
  unsaved.clear();
  const bool metric = Calibration.system == Metric;
  const double perUnit = metric ? 1 : kMillimetresPerInch;
  picture::MarkedRectangle marked;
  std::copy(corners, corners + 4, marked.corners);
  marked.width = width;
  marked.height = height;
  marked.unit = metric ? picture::LengthUnit::Millimetre : picture::LengthUnit::Inch;
  plane::PlaneChoice made;
  const picture::Picture& shown = ShownPicture.picture;
  if (!plane::MakeRectanglePlane(marked.corners, width * perUnit, height * perUnit, shown.width,
                                 shown.height, made.plane, refusal))
    return false;
  made.source = plane::PlaneSource::Rectangle;
  made.description = "rectangle " + common::ShortestText(width) + " x " +
                     common::ShortestText(height) + (metric ? " mm" : " in") + " marked";
  TakePlane(made);
  ShowWhereTheyLie();
  // Remembered as shown: the corners sorted, so that the width stays left to right.
  std::copy(made.plane.corners, made.plane.corners + 4, marked.corners);
  // In place of a length marked before it; a calibre stays.
  picture::PictureMarks marks, before;
  if (picture::LoadPictureMarks(ShownPicture.path, shown, before) && before.hasCalibre) {
    marks.hasCalibre = true;
    marks.calibre = before.calibre;
  }
  marks.hasRectangle = true;
  marks.rectangle = marked;
  // The rectified picture is on the screen before the disk's flush, which may take milliseconds.
  ShowScreen();
  if (!picture::SavePictureMarks(ShownPicture.path, shown, marks, unsaved))
    std::fprintf(stderr, "grupmark: the rectangle is not remembered: %s\n", unsaved.c_str());
  return true;
}
