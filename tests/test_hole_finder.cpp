// The hole and sheet finders on generated targets: a table of scans and phone photos with the
// holes each must give (on white paper, on the black mark, on ring lines, across the mark's
// edge, touching and overlapping pairs, none at all), the calibre estimated when none is
// given, a view searched alone, and the sheet's corners found or refused with a line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "holes/hole_finder.h"
#include "picture/picture_file.h"
#include "plane/find_sheet.h"
#include "tests/scratch_directory.h"
#include "tests/target_photos/target_photo.h"

namespace {

using target_photos::TargetHole;

// The picture as the program reads it: written as its file and loaded.
picture::Picture Load(const target_photos::TargetPicture& target) {
  ScratchDirectory dir;
  // A dpi above 0 marks a scan and 0 a photo, here and in the helpers below. The photo goes
  // through a JPEG file, so the finders see it as read back and not as rendered.
  const std::string path = dir.path + (target.dpi > 0 ? "/scan.png" : "/photo.jpg");
  EXPECT_TRUE(target_photos::WriteTargetPicture(target, path));
  picture::Picture picture;
  std::string reason;
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. On
  // failure the test goes on with whatever LoadPicture left in the picture.
  EXPECT_TRUE(picture::LoadPicture(path, picture, reason)) << reason;
  return picture;
}

// The plane the truth gives: the scan's resolution, or the photo's true corners.
plane::TargetPlane TruePlane(const target_photos::TargetPicture& target,
                             const picture::Picture& picture) {
  // 25.4 mm to the inch over the dots per inch gives millimetres a pixel: at 150 dpi, about 0.169.
  if (target.dpi > 0)
    return plane::MakeScalePlane(25.4 / target.dpi, 25.4 / target.dpi, picture.width,
                                 picture.height);
  picture::PicturePoint corners[4];
  // The renderer's own corners are used, so the hole tests on photos do not depend on FindSheet
  // finding the sheet.
  for (int i = 0; i < 4; ++i) corners[i] = {target.corners[i][0], target.corners[i][1]};
  plane::TargetPlane plane;
  std::string reason;
  EXPECT_TRUE(plane::MakeRectanglePlane(corners, target.sheetWidth, target.sheetHeight,
                                        picture.width, picture.height, plane, reason))
      << reason;
  return plane;
}

// Every true shot found within tolerance of its centre, nothing else found, and the shots of
// one true hole found as the shots of one hole.
void ExpectShots(const std::vector<TargetHole>& truth, const holes::HoleReport& report,
                 double tolerance, const std::string& name) {
  // The sizes must agree before the matching below, which accounts for the true shots only; an
  // extra found shot would show up nowhere else. A fatal failure leaves this helper, not the test
  // that called it.
  ASSERT_EQ(report.shots.size(), truth.size()) << name;
  // For each true shot, the index of the found shot nearest to it, or -1 while none is near
  // enough.
  std::vector<int> match(truth.size(), -1);
  for (std::size_t t = 0; t < truth.size(); ++t) {
    // Starting at the tolerance means a shot farther off is never taken, and one exactly at the
    // tolerance still is.
    double best = tolerance;
    for (std::size_t f = 0; f < report.shots.size(); ++f) {
      const double d =
          std::hypot(report.shots[f].centre.x - truth[t].x, report.shots[f].centre.y - truth[t].y);
      // The commas keep both assignments under the one if, so the distance and the index change
      // together.
      if (d <= best) best = d, match[t] = static_cast<int>(f);
    }
    ASSERT_GE(match[t], 0) << name << ": no shot within " << tolerance << " mm of (" << truth[t].x
                           << ", " << truth[t].y << ")";
  }
  for (std::size_t t = 0; t < truth.size(); ++t) {
    const holes::FoundShot& shot = report.shots[static_cast<std::size_t>(match[t])];
    // Counts the true shots with the same hole number, this one included: 1 for a single hole, 2
    // for either shot of a pair.
    int together = 0;
    for (const TargetHole& other : truth) together += other.hole == truth[t].hole;
    EXPECT_EQ(shot.shots, together) << name << ": (" << truth[t].x << ", " << truth[t].y << ")";
    EXPECT_GT(shot.confidence, 0.3) << name;
    // The finder may number its holes in another order than the truth does, so the numbers
    // themselves are not compared. What must agree, for each two shots, is whether they share a
    // hole.
    for (std::size_t u = 0; u < truth.size(); ++u)
      EXPECT_EQ(truth[t].hole == truth[u].hole,
                shot.hole == report.shots[static_cast<std::size_t>(match[u])].hole)
          << name;
  }
}

target_photos::TargetPicture Render(std::vector<TargetHole> holes, double dpi, double tilt,
                                    double rotation = 3, unsigned seed = 5) {
  // The holes are the only thing changed on the blank target. Tilt and rotation count only for a
  // photo; a scan returns before they are used.
  target_photos::TargetDesign design = target_photos::BlankTarget();
  design.holes = std::move(holes);
  if (dpi > 0) return target_photos::RenderScan(design, dpi, seed);
  target_photos::PhotoSettings settings;
  settings.width = 1600, settings.height = 1200;
  settings.tilt = tilt, settings.rotation = rotation;
  return target_photos::RenderPhoto(design, settings, seed);
}

TEST(HoleFinder, EachPictureGivesItsHoles) {
  const double d = 7.62;
  struct Case {
    const char* name;
    std::vector<TargetHole> holes;
    double dpi, tilt;
  };
  // Each hole is x, y and diameter in millimetres, then the number of the hole it belongs to. The
  // pairs share a number: the first has its centres 7.45 mm apart, just under the 7.62 mm
  // diameter, and the second 5.4 mm. The two holes across the mark's edge both lie 40 mm from the
  // target's centre.
  const std::vector<Case> cases = {
      {"on white paper, a scan", {{55, 60, d, 1}, {-62, 50, d, 2}, {80, 120, d, 3}}, 150, 0},
      {"on the black mark, a photo at 20 degrees", {{12, 16, d, 1}, {-17, -10, d, 2}}, 0, 20},
      {"on a ring line and a white ring, a scan", {{48.5, 28, d, 1}, {0, -24, d, 2}}, 150, 0},
      {"across the mark's edge, a photo at 30 degrees",
       {{-37.6, -13.7, d, 1}, {20, 34.64, d, 2}},
       0,
       30},
      {"touching and overlapping pairs, a photo at 7 degrees",
       {{22, -62, d, 1}, {29.4, -61.1, d, 1}, {-8, 28, d, 2}, {-3.3, 30.7, d, 2}},
       0,
       7},
      {"4.5 mm holes, every kind, a scan", target_photos::StandardHoles(4.5), 150, 0},
      {"no holes, a photo", {}, 0, 20},
  };
  for (const Case& c : cases) {
    const target_photos::TargetPicture target = Render(c.holes, c.dpi, c.tilt);
    const picture::Picture picture = Load(target);
    holes::HoleSearch search;
    // The case without holes has no first hole to take a diameter from, and front() on an empty
    // vector is undefined, so it searches with d.
    search.calibre = c.holes.empty() ? d : c.holes.front().diameter;
    holes::HoleReport report;
    std::string reason;
    ASSERT_TRUE(holes::FindHoles(picture, TruePlane(target, picture), search, report, reason))
        << c.name << ": " << reason;
    // 0.2 mm is little more than one pixel of a 150 dpi scan; the tilted, compressed photos are
    // given 0.3.
    ExpectShots(target.holes, report, c.dpi > 0 ? 0.2 : 0.3, c.name);
    EXPECT_FALSE(report.calibreEstimated) << c.name;
  }
}

TEST(HoleFinder, WithoutACalibreItIsEstimatedFromTheCleanRoundHoles) {
  const target_photos::TargetPicture target = Render(target_photos::StandardHoles(5.6), 150, 0);
  const picture::Picture picture = Load(target);
  holes::HoleReport report;
  std::string reason;
  // The empty braces are a default search: the whole picture and no calibre.
  ASSERT_TRUE(holes::FindHoles(picture, TruePlane(target, picture), {}, report, reason)) << reason;
  EXPECT_TRUE(report.calibreEstimated);
  EXPECT_NEAR(report.calibre, 5.6, 0.3);
  ExpectShots(target.holes, report, 0.2, "estimated calibre");
  EXPECT_EQ(report.splitHoles, 3);
}

TEST(HoleFinder, AViewIsSearchedAloneAndAHoleItCutsIsLeftOut) {
  // On the mark: (12, 16) inside the view, (0, -24) cut by its lower edge, (55, 60) outside.
  const target_photos::TargetPicture target =
      Render({{12, 16, 7.62, 1}, {0, -24, 7.62, 2}, {55, 60, 7.62, 3}}, 0, 20);
  const picture::Picture picture = Load(target);
  holes::HoleSearch search;
  search.wholePicture = false;
  // In millimetres on the target, like the holes. With a radius of 3.81 the hole at (0, -24)
  // reaches from y -27.81 to -20.19, across the edge at -22.5, while the one at (12, 16) ends at y
  // 19.81, inside the top edge at 22.5.
  search.region = {-30, -22.5, 30, 22.5};
  search.calibre = 7.62;
  holes::HoleReport report;
  std::string reason;
  ASSERT_TRUE(holes::FindHoles(picture, TruePlane(target, picture), search, report, reason));
  ExpectShots({{12, 16, 7.62, 1}}, report, 0.3, "view");
  EXPECT_EQ(report.region.left, -30);
}

TEST(HoleFinder, WhatCannotBeSearchedIsRefusedWithALine) {
  const target_photos::TargetPicture target = Render({}, 150, 0);
  const picture::Picture picture = Load(target);
  const plane::TargetPlane plane = TruePlane(target, picture);
  struct Case {
    const char* name;
    plane::TargetPlane plane;
    holes::HoleSearch search;
    const char* reason;
  };
  // Each search breaks one rule. The calibres 1 and 31 lie just outside the limits of 2 and 30,
  // and the last region has its left and right both at 10, so it has no width.
  holes::HoleSearch tiny, wide, off, nowhere;
  tiny.calibre = 1;
  wide.calibre = 31;
  off.wholePicture = false, off.region = {1000, 1000, 1100, 1100};
  nowhere.wholePicture = false, nowhere.region = {10, 10, 10, 20};
  const Case cases[] = {
      {"no plane", plane::TargetPlane{}, {}, "no plane"},
      {"a calibre too small", plane, tiny, "the calibre must be 2 to 30 mm"},
      {"a calibre too large", plane, wide, "the calibre must be 2 to 30 mm"},
      {"off the picture", plane, off, "the region lies off the picture"},
      {"an empty region", plane, nowhere, "the region is empty"},
  };
  for (const Case& c : cases) {
    holes::HoleReport report;
    // A stale count, so that the 0 expected below shows FindHoles clearing the report when it
    // refuses. A fresh report could not show that.
    report.holes = 5;
    std::string reason;
    EXPECT_FALSE(holes::FindHoles(picture, c.plane, c.search, report, reason)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_EQ(report.holes, 0) << c.name;
  }
}

// The corners found against the truth, both sorted as shown.
double WorstCornerError(const plane::TargetPlane& found, const target_photos::TargetPicture& t) {
  picture::PicturePoint truth[4], shown[4];
  for (int i = 0; i < 4; ++i) truth[i] = {t.corners[i][0], t.corners[i][1]};
  // Corners are compared index by index, so the truth is put in the order that SortCorners gives,
  // the one the found plane uses.
  EXPECT_TRUE(plane::SortCorners(truth, shown));
  double worst = 0;
  for (int i = 0; i < 4; ++i)
    worst = std::max(worst,
                     std::hypot(found.corners[i].x - shown[i].x, found.corners[i].y - shown[i].y));
  return worst;
}

TEST(SheetFinder, TheSheetIsFoundAsItLiesAtEveryTilt) {
  struct Case {
    double tilt, rotation;
    bool letter;
    double width, height;  // as shown
  };
  // The last case turns an A4 sheet by 88 degrees, so its long side lies across the picture and
  // the plane must come out 297 wide and 210 high, though the size asked for is still a4.
  const Case cases[] = {{0, 2, false, 210, 297},
                        {20, -4, false, 210, 297},
                        {30, 6, true, 215.9, 279.4},
                        {20, 88, false, 297, 210}};  // lying across the picture
  for (const Case& c : cases) {
    target_photos::TargetDesign design = target_photos::BlankTarget(c.letter);
    target_photos::PhotoSettings settings;
    settings.width = 1600, settings.height = 1200;
    settings.tilt = c.tilt, settings.rotation = c.rotation;
    settings.fill = 0.7;
    const target_photos::TargetPicture target = target_photos::RenderPhoto(design, settings, 9);
    const picture::Picture picture = Load(target);
    plane::SheetSize size;
    std::string reason;
    ASSERT_TRUE(plane::ParseSheetSize(c.letter ? "letter" : "a4", size, reason));
    plane::TargetPlane found;
    ASSERT_TRUE(plane::FindSheet(picture, size, found, reason)) << c.tilt << ": " << reason;
    // The corners are compared in picture pixels, so the worst may be off by less than one.
    EXPECT_LT(WorstCornerError(found, target), 1.0) << c.tilt;
    // So narrow a margin holds only if the plane takes the named paper's size, turned as it lies,
    // and not a size measured from the picture.
    EXPECT_NEAR(found.width, c.width, 1e-9) << c.tilt;
    EXPECT_NEAR(found.height, c.height, 1e-9) << c.tilt;
  }
}

TEST(SheetFinder, WhenItCannotItSaysWhyInALine) {
  target_photos::PhotoSettings settings;
  settings.width = 1200, settings.height = 900;
  const target_photos::TargetDesign design = target_photos::BlankTarget();
  // A table and nothing on it: the sheet drawn off the picture.
  target_photos::TargetPicture table = target_photos::RenderPhoto(design, settings, 3);
  // Keeps the low four bits of each colour as grain over one brown. White, 0xFFFFFF, becomes
  // 0x6F4F3F and black 0x604030, so the sheet's contrast is gone. No colour can carry into the
  // next, as 0x60 + 0x0F is 0x6F.
  for (std::uint32_t& p : table.image.pixels) p = 0x604030 + (p & 0x0F0F0F);
  target_photos::PhotoSettings close = settings;
  close.fill = 1.3;
  struct Case {
    const char* name;
    target_photos::TargetPicture target;
    const char* size;
    const char* reason;
  };
  // The last case sets the sheet's true shape, 297 / 210 = 1.41, against an asked 300 / 100 = 3.
  const Case cases[] = {
      {"a bare table", table, "a4", "no sheet found"},
      {"too close", target_photos::RenderPhoto(design, close, 3), "a4",
       "the sheet is cut by the picture's edge"},
      {"another size", target_photos::RenderPhoto(design, settings, 3), "100x300mm",
       "the sheet found is 1 : 1.41, not 100 x 300 mm"},
  };
  for (const Case& c : cases) {
    const picture::Picture picture = Load(c.target);
    plane::SheetSize size;
    std::string reason;
    ASSERT_TRUE(plane::ParseSheetSize(c.size, size, reason));
    plane::TargetPlane found;
    EXPECT_FALSE(plane::FindSheet(picture, size, found, reason)) << c.name;
    // Only the start of the line is compared, so a reason may go on after the words given here.
    EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason) << c.name;
    EXPECT_EQ(found.kind, plane::PlaneKind::None) << c.name;
  }
}

}  // namespace
