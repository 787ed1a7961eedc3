// Sprites, redraw and crosshair moves, checked pixel by pixel on the headless screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "analysis/hit_recording.h"
#include "mouse/mouse.h"
#include "platform/machine/graph.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/mouse_driver.h"
#include "platform/machine/video.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"
#include "shell/graphics_startup.h"
#include "tests/headless_fixture.h"

namespace {

// The screen, the hit list and the mouse are globals that outlive a test, so each test starts with
// fresh graphics, no hits and a blank screen. Crosshair and AimPoint are not reset here; a test
// that depends on them must set them first.
class TargetScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGraphics();
    MachineConfig.mouseVector = MouseVector::Driver;
    MouseReset();
    HitList.count = 0;
    ClearDevice();
  }
};

// Counts pixels of any colour but 0, over the whole screen.
int CountLit() {
  int lit = 0;
  for (std::uint8_t p : Video.pixels) lit += p != 0;
  return lit;
}

}  // namespace

TEST_F(TargetScreen, HitMarkerIsTheCentreAndTwoCircles) {
  DrawHitMarker(100, 100);
  EXPECT_NE(GetPixel(100, 100), 0);
  for (int r : {3, 5}) {
    EXPECT_NE(GetPixel(100 + r, 100), 0) << r;
    EXPECT_NE(GetPixel(100 - r, 100), 0) << r;
    EXPECT_NE(GetPixel(100, 100 + r), 0) << r;
    EXPECT_NE(GetPixel(100, 100 - r), 0) << r;
  }
  for (int d : {1, 2, 4, 6}) EXPECT_EQ(GetPixel(100 + d, 100), 0) << d;
  // Everything lit lies within the 11 x 11 image, symmetric about its centre.
  for (int y = 0; y < Video.height; ++y)
    for (int x = 0; x < Video.width; ++x)
      if (GetPixel(x, y) != 0) {
        EXPECT_LE(std::abs(x - 100), 5);
        EXPECT_LE(std::abs(y - 100), 5);
        // 200 - x is the mirror image of x about the centre at 100.
        EXPECT_NE(GetPixel(200 - x, y), 0);
        EXPECT_NE(GetPixel(x, 200 - y), 0);
      }
  // Markers are put with XOR, so drawing the same one again at the same place erases it.
  DrawHitMarker(100, 100);
  EXPECT_EQ(CountLit(), 0);
}

TEST_F(TargetScreen, AimMarkerIsTheFourDiamonds) {
  AimPoint = {200, 150};
  // The image is 11 x 11, so its top-left corner goes 5 pixels up and left of the point it marks.
  PutImage(AimPoint.x - 5, AimPoint.y - 5, AimMarker, XORPut);
  // A diamond at distance d from the centre has 4d pixels, so distances 2 to 5 give 8 + 12 + 16 +
  // 20 = 56.
  EXPECT_EQ(CountLit(), 56);
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx) {
      const int d = std::abs(dx) + std::abs(dy);
      EXPECT_EQ(GetPixel(200 + dx, 150 + dy) != 0, d >= 2 && d <= 5) << dx << "," << dy;
    }
}

TEST_F(TargetScreen, RedrawWithNoHitsShowsLinesWithAGapAndTheAimMarker) {
  Crosshair = {100, 200};
  AimPoint = {300, 300};
  RedrawTarget();
  EXPECT_EQ(GetPixel(100, 200), 0);
  for (int x = 0; x < 640; ++x)
    if (x != 100) {
      ASSERT_NE(GetPixel(x, 200), 0) << x;
    }
  for (int y = 0; y < 480; ++y)
    if (y != 200) {
      ASSERT_NE(GetPixel(100, y), 0) << y;
    }
  // The horizontal line without its gap has 639 pixels, the vertical one 479, and the aim marker
  // 56. The sum holds only because the marker at (300, 300) touches neither line.
  EXPECT_EQ(CountLit(), 639 + 479 + 56);

  // A hit at the intersection lights the gap.
  HitList.count = 1;
  HitList.hitX[1] = 100;
  HitList.hitY[1] = 200;
  RedrawTarget();
  EXPECT_NE(GetPixel(100, 200), 0);
}

TEST_F(TargetScreen, HitsOnOnePixelCancelInPairs) {
  Crosshair = {50, 50};
  AimPoint = {320, 240};
  RedrawTarget();
  const std::vector<std::uint8_t> empty = Video.pixels;
  HitList.count = 0;
  for (int n = 1; n <= 3; ++n) {
    // The marker is drawn and the hit then entered by hand, so the redraw, which works from the
    // list, must arrive at the same picture. By XOR, one and three markers on a pixel show and two
    // vanish.
    DrawHitMarker(400, 300);
    HitList.hitX[n] = 400;
    HitList.hitY[n] = 300;
    HitList.count = static_cast<std::int16_t>(n);
    const std::vector<std::uint8_t> marked = Video.pixels;
    EXPECT_EQ(marked == empty, n % 2 == 0) << n;
    RedrawTarget();
    EXPECT_EQ(Video.pixels, marked) << "redraw after " << n;
  }
}

TEST_F(TargetScreen, MarkersNearAnEdge) {
  struct Case {
    int x, y;
    bool shown;
  };
  // A marker reaches 5 pixels each way. On a 640-pixel row, x = 634 ends at 639 and is shown, but
  // 635 would end at 640 and nothing is drawn; on the left and at the top, 4 is already too close.
  // The bottom differs: at y = 477 or 479 the image runs past the last row and still shows.
  const std::vector<Case> cases = {{4, 100, false}, {100, 4, false},  {635, 100, false},
                                   {5, 5, true},    {634, 100, true}, {100, 477, true},
                                   {100, 479, true}};
  for (const Case& c : cases) {
    ClearDevice();
    DrawHitMarker(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
    EXPECT_EQ(CountLit() != 0, c.shown) << c.x << "," << c.y;
    if (c.shown) {
      EXPECT_NE(GetPixel(c.x, c.y), 0);
    }
    // The same put again restores the screen: the pairs stay balanced.
    DrawHitMarker(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
    EXPECT_EQ(CountLit(), 0) << c.x << "," << c.y;
  }
  // The image would start at (-2, -2), so nothing of it is drawn.
  AimPoint = {3, 3};
  PutImage(AimPoint.x - 5, AimPoint.y - 5, AimMarker, XORPut);
  EXPECT_EQ(CountLit(), 0);
}

TEST_F(TargetScreen, KeyboardMovesWrapToTheOppositeEdge) {
  struct Case {
    bool vertical;
    int from, step, to;
  };
  // A step past an edge lands exactly on the opposite edge and the overshoot is dropped: 470 + 30
  // gives 0, not 20, and 3 - 30 gives 479.
  const std::vector<Case> cases = {
      {true, 0, -1, 479},  {true, 3, -30, 479},  {true, 479, 1, 0},
      {true, 470, 30, 0},  {true, 10, -30, 479}, {false, 620, 40, 0},
      {false, 639, 40, 0}, {false, 0, -40, 639}, {false, 300, 40, 340}};
  for (const Case& c : cases) {
    Crosshair = {320, 240};
    if (c.vertical)
      Crosshair.y = static_cast<std::int16_t>(c.from);
    else
      Crosshair.x = static_cast<std::int16_t>(c.from);
    AimPoint = {320, 240};
    RedrawTarget();
    if (c.vertical)
      MoveCrosshairY(static_cast<std::int16_t>(c.step));
    else
      MoveCrosshairX(static_cast<std::int16_t>(c.step));
    const int now = c.vertical ? Crosshair.y : Crosshair.x;
    EXPECT_EQ(now, c.to) << c.from << " by " << c.step;
    // The line is drawn where the crosshair now is, and the mouse followed.
    if (c.vertical) {
      EXPECT_NE(GetPixel(0, c.to), 0);
      EXPECT_EQ(MouseY, c.to);
    } else {
      EXPECT_NE(GetPixel(c.to, 0), 0);
      EXPECT_EQ(MouseX, c.to);
    }
    std::vector<std::uint8_t> moved = Video.pixels;
    // Moves change the lines on screen piecemeal, and a leftover or doubled XOR would show up as a
    // difference from the full redraw.
    RedrawTarget();
    EXPECT_EQ(Video.pixels, moved) << "picture after the move equals a fresh redraw";
  }
}

TEST_F(TargetScreen, AimPointAndZeroBringTheCrosshairsAndTheMouseBack) {
  Crosshair = {320, 240};
  AimPoint = {320, 240};
  RedrawTarget();
  MoveCrosshairX(-40);
  MoveCrosshairY(30);
  SetAimPoint();
  // 320 - 40 is 280 and 240 + 30 is 270. The later moves take the crosshair to (380, 170), and
  // zeroing must return it to the aim point.
  EXPECT_EQ(AimPoint.x, 280);
  EXPECT_EQ(AimPoint.y, 270);
  MoveCrosshairX(100);
  MoveCrosshairY(-100);
  ZeroCrosshairs();
  EXPECT_EQ(Crosshair.x, 280);
  EXPECT_EQ(Crosshair.y, 270);
  EXPECT_EQ(MouseX, 280);
  EXPECT_EQ(MouseY, 270);
  // The driver's own position has to follow too, not just the program's copy in MouseX and MouseY.
  EXPECT_EQ(MouseDriver.x, 280);
  EXPECT_EQ(MouseDriver.y, 270);
  std::vector<std::uint8_t> picture = Video.pixels;
  RedrawTarget();
  EXPECT_EQ(Video.pixels, picture);
  // Steps of zero change nothing.
  ZeroCrosshairs();
  SetAimPoint();
  SetAimPoint();
  EXPECT_EQ(Video.pixels, picture);
}

TEST_F(TargetScreen, MouseTrackingHasNoBoundsAndDoesNotMoveTheMouse) {
  Crosshair = {320, 240};
  AimPoint = {320, 240};
  RedrawTarget();
  MouseMoveTo(10, 10);
  TrackCrosshairX(330);
  // 320 + 330 is 650, past the last column 639, and it is kept without wrapping or clamping. That
  // lets the opposite step return to exactly 320 and leave the picture as a redraw would draw it.
  EXPECT_EQ(Crosshair.x, 650);
  EXPECT_EQ(MouseX, 10);
  TrackCrosshairX(-330);
  std::vector<std::uint8_t> picture = Video.pixels;
  RedrawTarget();
  EXPECT_EQ(Video.pixels, picture);
}
