// The hole and sheet finders over arbitrary small pictures: the first bytes choose the size,
// the orientation, the plane (a scale, or a rectangle whose corners the bytes place) and the
// calibre, the rest are the pixels. Each finder gives its holes or a reason, never a crash, and
// what it gives holds together: finite centres inside the region searched, shots counted
// right, confidences from 0 to 1.
#include "holes/hole_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plane/find_sheet.h"
#include "plane/sheet_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  picture::Picture picture;
  picture.storedWidth = 8 + data[0] % 120;
  picture.storedHeight = 8 + data[1] % 120;
  picture.orientation = 1 + data[2] % 8;
  const bool turned = picture.orientation >= 5;
  picture.width = turned ? picture.storedHeight : picture.storedWidth;
  picture.height = turned ? picture.storedWidth : picture.storedHeight;
  const std::size_t count = static_cast<std::size_t>(picture.storedWidth) * picture.storedHeight;
  picture.pixels = picture::NewPixels(count);
  const std::uint8_t* rest = data + 16;
  const std::size_t restSize = size - 16;
  for (std::size_t i = 0; i < count; ++i) {
    // Grey from the bytes, repeated when they run out: blobs and edges of every kind.
    const std::uint32_t g = restSize ? rest[i % restSize] : 255;
    picture::WritePixel(picture.pixels.get() + i * picture::kPixelBytes, g << 16 | g << 8 | g);
  }
  plane::TargetPlane plane;
  std::string reason;
  if (data[3] & 1) {
    picture::PicturePoint corners[4];
    for (int i = 0; i < 4; ++i)
      corners[i] = {picture.width * (data[4 + 2 * i] / 255.0),
                    picture.height * (data[5 + 2 * i] / 255.0)};
    if (!plane::MakeRectanglePlane(corners, 1 + data[12] % 64, 1 + data[13] % 64, picture.width,
                                   picture.height, plane, reason))
      plane = plane::MakeScalePlane(0.2, 0.2, picture.width, picture.height);
  } else {
    plane = plane::MakeScalePlane(0.05 + data[12] / 100.0, 0.05 + data[13] / 100.0, picture.width,
                                  picture.height);
  }
  holes::HoleSearch search;
  search.calibre = data[14] % 4 == 0 ? 0 : 2 + data[14] % 29;
  if (data[15] & 1) {
    search.wholePicture = false;
    search.region = {-(data[15] % 40) * 1.0, -(data[14] % 40) * 1.0, data[13] % 40 * 1.0,
                     data[12] % 40 * 1.0};
  }
  holes::HoleReport report;
  if (holes::FindHoles(picture, plane, search, report, reason)) {
    FuzzCheck(report.holes >= report.splitHoles, "split holes are holes");
    int holes = 0;
    for (const holes::FoundShot& shot : report.shots) {
      int same = 0;
      for (const holes::FoundShot& other : report.shots) same += other.hole == shot.hole;
      FuzzCheck(same == shot.shots, "a hole's shots say how many it holds");
      holes = std::max(holes, shot.hole);
    }
    FuzzCheck(holes == report.holes, "holes numbered 1 to holes");
    for (const holes::FoundShot& shot : report.shots) {
      FuzzCheck(std::isfinite(shot.centre.x) && std::isfinite(shot.centre.y), "finite centre");
      FuzzCheck(shot.confidence >= 0 && shot.confidence <= 1, "confidence 0..1");
      FuzzCheck(shot.shots >= 1 && shot.hole >= 1 && shot.hole <= report.holes, "shot counts");
      const double slack = holes::kMaxCalibre;  // a circle's centre may lie off its hole
      FuzzCheck(shot.centre.x >= report.region.left - slack &&
                    shot.centre.x <= report.region.right + slack &&
                    shot.centre.y >= report.region.bottom - slack &&
                    shot.centre.y <= report.region.top + slack,
                "centre near the region");
    }
  } else {
    FuzzCheck(!reason.empty() && report.shots.empty(), "a refusal gives a reason");
  }
  plane::SheetSize sheet;
  plane::ParseSheetSize("a4", sheet, reason);
  plane::TargetPlane found;
  if (!plane::FindSheet(picture, sheet, found, reason))
    FuzzCheck(!reason.empty(), "no sheet gives a reason");
  else
    FuzzCheck(found.kind == plane::PlaneKind::Rectangle, "a sheet found is a rectangle");
  return 0;
}
