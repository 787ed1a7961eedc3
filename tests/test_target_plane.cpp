// The target's plane: the projective map from a rectangle's corners, given in any order; the
// corner sets it refuses; the scale-only plane with unequal axes; a known length correcting
// the scale; the orientation as a matrix; and the sizes typed for --sheet and --calibre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "holes/calibre.h"
#include "picture/projective_map.h"
#include "plane/sheet_size.h"
#include "plane/target_plane.h"

namespace {

using picture::PicturePoint;

// A 200 x 100 mm rectangle seen at an angle: corners as shown, top-left first, clockwise.
constexpr PicturePoint kSeen[4] = {{120, 80}, {910, 130}, {860, 540}, {90, 470}};

// Where the line through corners 0 and 2 meets the line through corners 1 and 3, by determinants.
// For the square (0,0), (2,0), (2,2), (0,2), d is 8, a is 0 and b is 4, which gives (1,1). The
// corners must go round the shape in order, and d would be 0 for parallel lines.
PicturePoint DiagonalsCross(const PicturePoint q[4]) {
  const double x1 = q[0].x, y1 = q[0].y, x2 = q[2].x, y2 = q[2].y;
  const double x3 = q[1].x, y3 = q[1].y, x4 = q[3].x, y4 = q[3].y;
  const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
  const double a = x1 * y2 - y1 * x2, b = x3 * y4 - y3 * x4;
  return {(a * (x3 - x4) - (x1 - x2) * b) / d, (a * (y3 - y4) - (y1 - y2) * b) / d};
}

TEST(TargetPlane, CornersInAnyOrderGiveTheSamePlaneWithTheWidthAsShown) {
  // The order has to start ascending: next_permutation returns false after the last arrangement,
  // so only from here does the loop pass through all 24.
  int order[4] = {0, 1, 2, 3};
  do {
    const PicturePoint given[4] = {kSeen[order[0]], kSeen[order[1]], kSeen[order[2]],
                                   kSeen[order[3]]};
    plane::TargetPlane p;
    std::string reason;
    ASSERT_TRUE(plane::MakeRectanglePlane(given, 200, 100, 1000, 600, p, reason)) << reason;
    // Plane coordinates are in millimetres from the rectangle's centre with y pointing up, while
    // picture y points down. For 200 x 100 the top-left corner is therefore (-100, 50).
    const plane::PlanePoint expected[4] = {{-100, 50}, {100, 50}, {100, -50}, {-100, -50}};
    for (int i = 0; i < 4; ++i) {
      // Whatever order was given, the stored corners come back as top-left first, then clockwise.
      EXPECT_DOUBLE_EQ(p.corners[i].x, kSeen[i].x);
      const plane::PlanePoint at = plane::MapToPlane(p, kSeen[i]);
      EXPECT_NEAR(at.x, expected[i].x, 1e-9);
      EXPECT_NEAR(at.y, expected[i].y, 1e-9);
      const PicturePoint back = plane::MapToPicture(p, expected[i]);
      EXPECT_NEAR(back.x, kSeen[i].x, 1e-9);
      EXPECT_NEAR(back.y, kSeen[i].y, 1e-9);
    }
    // A projective map, not a bilinear one: the centre is where the diagonals cross.
    const PicturePoint centre = plane::MapToPicture(p, {0, 0});
    const PicturePoint cross = DiagonalsCross(kSeen);
    EXPECT_NEAR(centre.x, cross.x, 1e-9);
    EXPECT_NEAR(centre.y, cross.y, 1e-9);
  } while (std::next_permutation(order, order + 4));
}

TEST(TargetPlane, TheTopSideIsTheHighestWhateverTheTurn) {
  // A square turned by 30 degrees: its highest side is the top, its left end the top-left.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  PicturePoint turned[4];
  // Picture y grows downwards, so the corners with y = -1 are the upper ones. Turned, corner 0
  // lands near (463, 163), corner 1 near (637, 263) and corner 3 near (363, 337). The middle of
  // side 0-1 is at height 213 and that of side 3-0 at 250, so side 0-1 is the top, although corner
  // 3 lies further left than corner 0.
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i)
    turned[i] = {500 + 100 * (corners[i][0] * c - corners[i][1] * s),
                 300 + 100 * (corners[i][0] * s + corners[i][1] * c)};
  PicturePoint sorted[4];
  ASSERT_TRUE(plane::SortCorners(turned, sorted));
  EXPECT_DOUBLE_EQ(sorted[0].x, turned[0].x);
  EXPECT_DOUBLE_EQ(sorted[1].x, turned[1].x);
  EXPECT_LT(sorted[0].x, sorted[1].x);
}

TEST(TargetPlane, BadCornerSetsAreRefusedWithALine) {
  struct Case {
    const char* name;
    PicturePoint corners[4];
    double width, height;
    const char* reason;
  };
  // Several cases miss by a little, to pin the tolerances: a corner 3 pixels off a 400-pixel line
  // still counts as on it, and two corners under 4 pixels apart count as one place. The NAN height
  // matters because any ordered comparison with it is false, so a check written as height <= 0
  // would let it pass.
  const Case cases[] = {
      {"three on a line",
       {{100, 100}, {300, 100}, {500, 100}, {300, 400}},
       200,
       100,
       "three corners lie on a line"},
      {"nearly three on a line",
       {{100, 100}, {300, 103}, {500, 100}, {300, 400}},
       200,
       100,
       "three corners lie on a line"},
      {"one inside the others",
       {{100, 100}, {500, 100}, {300, 400}, {300, 200}},
       200,
       100,
       "the corners do not make a four-sided shape"},
      {"two at one place",
       {{100, 100}, {103, 102}, {500, 400}, {100, 400}},
       200,
       100,
       "two corners are at the same place"},
      {"off the picture",
       {{-5, 100}, {500, 100}, {500, 400}, {100, 400}},
       200,
       100,
       "a corner lies off the picture"},
      {"no width",
       {{100, 100}, {500, 100}, {500, 400}, {100, 400}},
       0,
       100,
       "the rectangle has no size"},
      {"not a number",
       {{100, 100}, {500, 100}, {500, 400}, {100, 400}},
       200,
       NAN,
       "the rectangle has no size"},
      {"a sliver",
       {{100, 300}, {900, 260}, {920, 300}, {900, 340}},
       200,
       100,
       "three corners lie on a line"},
  };
  for (const Case& c : cases) {
    plane::TargetPlane p;
    p.width = 7;  // untouched on refusal
    std::string reason;
    // The picture is 1000 x 600 pixels, so among these corners only the one with x = -5 lies off
    // it.
    EXPECT_FALSE(plane::MakeRectanglePlane(c.corners, c.width, c.height, 1000, 600, p, reason))
        << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_EQ(p.kind, plane::PlaneKind::None) << c.name;
    EXPECT_EQ(p.width, 7) << c.name;
  }
}

TEST(TargetPlane, AScalePlaneMayHaveUnequalAxesAndAKnownLengthCorrectsOnlyTheScale) {
  // A 600 x 300 dpi scan of 1200 x 600 pixels: 2 x 2 inches.
  plane::TargetPlane p = plane::MakeScalePlane(25.4 / 600, 25.4 / 300, 1200, 600);
  ASSERT_EQ(p.kind, plane::PlaneKind::Scale);
  // The origin is the middle of the scan, pixel (600, 300). The top-right corner is 600 pixels
  // right at 25.4/600 mm each and 300 pixels up at 25.4/300 mm each, so both coordinates are 25.4
  // mm.
  plane::PlanePoint corner = plane::MapToPlane(p, {1200, 0});
  EXPECT_NEAR(corner.x, 25.4, 1e-12);
  EXPECT_NEAR(corner.y, 25.4, 1e-12);
  EXPECT_NEAR(plane::MapToPlane(p, {600, 300}).x, 0, 1e-12);
  EXPECT_EQ(plane::DescribePlane(p), "0.04233 x 0.08467 mm a pixel");

  // The factor multiplies lengths on the plane: 25.4 mm becomes 25.654 mm. The description keeps
  // the uncorrected pixel sizes and names the factor after them, and the way back to the picture
  // must undo the factor as well.
  plane::CorrectPlaneScale(p, 1.01);
  corner = plane::MapToPlane(p, {1200, 0});
  EXPECT_NEAR(corner.x, 25.654, 1e-9);
  const PicturePoint back = plane::MapToPicture(p, corner);
  EXPECT_NEAR(back.x, 1200, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
  EXPECT_EQ(plane::DescribePlane(p), "0.04233 x 0.08467 mm a pixel (scale corrected by 1.01)");
  // A factor that is zero, negative, infinite or not a number is ignored, and the earlier 1.01
  // stays in force.
  for (double bad : {0.0, -1.0, double(INFINITY), double(NAN)}) plane::CorrectPlaneScale(p, bad);
  EXPECT_DOUBLE_EQ(p.scaleCorrection, 1.01);

  // A pixel size of zero or NAN yields a plane of kind None, so callers have to look at the kind
  // before they map anything.
  EXPECT_EQ(plane::MakeScalePlane(0, 1, 10, 10).kind, plane::PlaneKind::None);
  EXPECT_EQ(plane::MakeScalePlane(NAN, 1, 10, 10).kind, plane::PlaneKind::None);
}

TEST(TargetPlane, TheOrientationMatrixAgreesWithThePicturesOwnMapping) {
  // EXIF defines the orientations 1 to 8; from 5 on, width and height change places.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    picture::Picture picture;
    picture.storedWidth = 640, picture.storedHeight = 480, picture.orientation = orientation;
    double m[9];
    picture::OrientedToStoredMap(picture, m);
    // Each point fits both the 640 x 480 picture and its turned 480 x 640 form, so it is a valid
    // position in all eight orientations.
    for (const PicturePoint o :
         {PicturePoint{0, 0}, PicturePoint{12.25, 400.5}, PicturePoint{479, 3}}) {
      const PicturePoint expected = picture::MapOrientedToStored(picture, o);
      // The matrix is stored row by row. The first two rows are used without dividing by the
      // third, which works because turning and mirroring involve no perspective.
      EXPECT_DOUBLE_EQ(m[0] * o.x + m[1] * o.y + m[2], expected.x) << orientation;
      EXPECT_DOUBLE_EQ(m[3] * o.x + m[4] * o.y + m[5], expected.y) << orientation;
    }
  }
}

TEST(TypedSizes, SheetsAndCalibresAreReadInAnyCaseAndRefusedWithALine) {
  struct Sheet {
    const char* text;
    double width, height;  // 0: refused
    const char* name;
  };
  // Sizes are expected in millimetres, so 8.5 in becomes 215.9. The order of the sides is kept, so
  // 297x210mm stays wide, and the name is a tidied form of what was typed. A size given as numbers
  // needs two sides above zero and a unit.
  const Sheet sheets[] = {
      {"a4", 210, 297, "A4"},
      {"A4", 210, 297, "A4"},
      {"Letter", 215.9, 279.4, "letter"},
      {"210x297mm", 210, 297, "210 x 297 mm"},
      {"8.5 X 11 IN", 215.9, 279.4, "8.5 x 11 in"},
      {"297x210mm", 297, 210, "297 x 210 mm"},
      {"21x29.7cm", 210, 297, "21 x 29.7 cm"},
      {"210x297", 0, 0, ""},
      {"210mm", 0, 0, ""},
      {"0x297mm", 0, 0, ""},
      {"-210x297mm", 0, 0, ""},
      {"a4x", 0, 0, ""},
      {"", 0, 0, ""},
  };
  for (const Sheet& s : sheets) {
    plane::SheetSize size;
    std::string reason;
    const bool read = plane::ParseSheetSize(s.text, size, reason);
    EXPECT_EQ(read, s.width > 0) << s.text;
    if (!read) {
      // Finding the text at position 0 means the reason starts with it; the rest of the line is
      // left open.
      EXPECT_EQ(reason.rfind("not a sheet size", 0), 0u) << s.text;
      continue;
    }
    EXPECT_NEAR(size.width, s.width, 1e-9) << s.text;
    EXPECT_NEAR(size.height, s.height, 1e-9) << s.text;
    EXPECT_EQ(size.name, s.name) << s.text;
  }

  struct Bore {
    const char* text;
    double millimetres;  // 0: refused
    const char* reason;
  };
  // There are two kinds of refusal. Text of the wrong form, such as one with no unit, "nan" or a
  // minus sign, gets the hint on how to write it; a well-formed size outside 2 to 30 mm gets the
  // range. 2in is 50.8 mm and so is too large, while .308in is 7.8232 mm.
  const Bore bores[] = {
      {"7.62mm", 7.62, ""},
      {".308in", 7.8232, ""},
      {"6.5MM", 6.5, ""},
      {"0.22 in", 5.588, ""},
      {"7.62", 0, "not a calibre: 7.62 (say 7.62mm or .308in)"},
      {"308", 0, "not a calibre: 308 (say 7.62mm or .308in)"},
      {"1mm", 0, "not a calibre: 1mm (2 to 30 mm)"},
      {"2in", 0, "not a calibre: 2in (2 to 30 mm)"},
      {"nanmm", 0, "not a calibre: nanmm (say 7.62mm or .308in)"},
      {"-7.62mm", 0, "not a calibre: -7.62mm (say 7.62mm or .308in)"},
  };
  for (const Bore& b : bores) {
    holes::Calibre calibre;
    std::string reason;
    EXPECT_EQ(holes::ParseCalibre(b.text, calibre, reason), b.millimetres > 0) << b.text;
    if (b.millimetres > 0)
      EXPECT_NEAR(calibre.millimetres, b.millimetres, 1e-9) << b.text;
    else
      EXPECT_EQ(reason, b.reason);
  }
}

}  // namespace
