// The view between the 640 x 480 screen and the picture: the fit, zooming about a screen
// pixel, and the mappings between them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "picture/picture_view.h"

namespace {

// Checks the linear map between screen pixels and picture points, in which a picture coordinate is
// the origin plus the screen coordinate times the factor, so the factor is picture pixels per
// screen pixel. A view starts at the fit, is changed in place by zoom calls whose result tells
// whether anything moved, and is then read through the two mappings and the pixel lookup. The
// tests share no state, as each one builds its own views.
TEST(PictureView, FitShowsTheWholePictureCentred) {
  struct Case {
    int width, height;
    double factor;
  };
  // The factor is the larger of width / 640 and height / 480, so that both sides fit: 6000 x 4000
  // gives max(9.375, 8.33) = 9.375.
  for (const Case& c : {Case{640, 480, 1}, Case{1280, 960, 2}, Case{6000, 4000, 9.375},
                        Case{4000, 6000, 12.5}, Case{100, 30, 0.15625}, Case{32768, 1, 51.2}}) {
    const picture::PictureView view = picture::FitView(c.width, c.height);
    EXPECT_DOUBLE_EQ(view.factor, c.factor) << c.width << " x " << c.height;
    EXPECT_EQ(view.zoomSteps, 0);
    // Centred: the screen's centre is the picture's, and the picture lies within the screen,
    // touching two opposite edges.
    EXPECT_DOUBLE_EQ(view.originX + 320 * view.factor, c.width / 2.0);
    EXPECT_DOUBLE_EQ(view.originY + 240 * view.factor, c.height / 2.0);
    // The side with room to spare has a negative origin: for 6000 x 4000, originY is 2000 - 240 *
    // 9.375 = -250 while originX is 0.
    EXPECT_LE(view.originX, 1e-9);
    EXPECT_LE(view.originY, 1e-9);
    EXPECT_TRUE(std::fabs(view.originX) < 1e-9 || std::fabs(view.originY) < 1e-9);
  }
}

TEST(PictureView, ZoomKeepsThePointUnderThePixelCentre) {
  // The fixed seed makes the walk repeat exactly, so a reported step can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> x(0, picture::kScreenWidth - 1),
      y(0, picture::kScreenHeight - 1);
  picture::PictureView view = picture::FitView(6000, 4000);
  for (int step = 0; step < 40; ++step) {
    const int cx = x(random), cy = y(random);
    // Zooming in is twice as likely as zooming out, so the walk drifts towards the inner limit and
    // meets refusals there.
    const picture::ZoomDirection direction =
        random() % 3 == 0 ? picture::ZoomDirection::Out : picture::ZoomDirection::In;
    const picture::PicturePoint before = picture::MapScreenToPicture(view, cx, cy);
    const picture::PictureView old = view;
    // A refused zoom has to leave the view as it was, bit for bit, hence the exact comparisons.
    if (!picture::ZoomView(view, direction, cx, cy)) {
      EXPECT_EQ(view.factor, old.factor);
      EXPECT_EQ(view.originX, old.originX);
      continue;
    }
    const picture::PicturePoint after = picture::MapScreenToPicture(view, cx, cy);
    EXPECT_NEAR(after.x, before.x, 1e-9 * 6000) << step;
    EXPECT_NEAR(after.y, before.y, 1e-9 * 6000) << step;
    EXPECT_NEAR(view.factor, view.fitFactor * std::pow(picture::kZoomStep, -view.zoomSteps), 1e-12);
  }
}

TEST(PictureView, ZoomStopsAtSixteenScreenPixelsAPicturePixelAndAtTheFit) {
  picture::PictureView view = picture::FitView(6000, 4000);
  EXPECT_FALSE(picture::ZoomView(view, picture::ZoomDirection::Out, 320, 240));
  int steps = 0;
  while (picture::ZoomView(view, picture::ZoomDirection::In, 100, 50)) ++steps;
  // 9.375 / sqrt(2)^14 = 0.0732 >= 1/16; one step more would be 0.0518.
  EXPECT_EQ(steps, 14);
  // At the limit the factor is about 0.0732, and 0.0732 * 16 = 1.17, still at least one.
  EXPECT_GE(view.factor * picture::kMaxScreenPixelsPerPicturePixel, 1.0);
  const picture::PictureView limit = view;
  EXPECT_FALSE(picture::ZoomView(view, picture::ZoomDirection::In, 100, 50));
  EXPECT_EQ(view.factor, limit.factor);
  EXPECT_EQ(view.originX, limit.originX);
  EXPECT_EQ(view.zoomSteps, limit.zoomSteps);
  while (picture::ZoomView(view, picture::ZoomDirection::Out, 600, 400)) --steps;
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(view.factor, view.fitFactor);  // exactly: the factor follows the step count
  // Two steps double the detail.
  ASSERT_TRUE(picture::ZoomView(view, picture::ZoomDirection::In, 0, 0));
  ASSERT_TRUE(picture::ZoomView(view, picture::ZoomDirection::In, 0, 0));
  EXPECT_DOUBLE_EQ(view.factor, view.fitFactor / 2);
  // A picture already shown at 16 screen pixels a pixel does not zoom in.
  picture::PictureView tiny = picture::FitView(40, 30);
  // 40 / 640 is exactly 1/16, so the fit is already the limit.
  EXPECT_FALSE(picture::ZoomView(tiny, picture::ZoomDirection::In, 320, 240));
}

TEST(PictureView, ScreenPixelsAndPicturePointsMapBothWays) {
  picture::PictureView view = picture::FitView(3000, 2000);
  // Two zooms about different pixels give a view that is neither centred nor at the fit.
  picture::ZoomView(view, picture::ZoomDirection::In, 200, 300);
  picture::ZoomView(view, picture::ZoomDirection::In, 500, 100);
  for (int sy : {0, 1, 239, 479}) {
    for (int sx : {0, 319, 638, 639}) {
      const picture::PicturePoint point = picture::MapScreenToPicture(view, sx, sy);
      const picture::PicturePoint screen = picture::MapPictureToScreen(view, point);
      // A pixel maps to the picture point under its centre, so the way back ends half a pixel past
      // its index.
      EXPECT_NEAR(screen.x, sx + 0.5, 1e-9);
      EXPECT_NEAR(screen.y, sy + 0.5, 1e-9);
      int x = -1, y = -1;
      ASSERT_TRUE(picture::FindScreenPixel(view, point, x, y));
      EXPECT_EQ(x, sx);
      EXPECT_EQ(y, sy);
    }
  }
  int x = 0, y = 0;
  // The corner is the centre of pixel 0, so the next two points lie at screen x -0.5 and 640.5,
  // just off either side.
  const picture::PicturePoint corner = picture::MapScreenToPicture(view, 0, 0);
  EXPECT_FALSE(picture::FindScreenPixel(view, {corner.x - view.factor, corner.y}, x, y));
  EXPECT_FALSE(picture::FindScreenPixel(view, {corner.x + 640 * view.factor, corner.y}, x, y));
  // NaN and values beyond the range of int must be turned down before any conversion, which C++
  // leaves undefined for them.
  EXPECT_FALSE(picture::FindScreenPixel(view, {std::nan(""), corner.y}, x, y));
  EXPECT_FALSE(picture::FindScreenPixel(view, {1e300, -1e300}, x, y));
}

}  // namespace
