// The picture drawn at the window's resolution: box filter and bilinear samples, orientation,
// the loupe, and the screen composed over the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture/picture_render.h"
#include "picture/projective_map.h"

namespace {

// A picture held in memory as LoadPicture would give it.
picture::Picture MakePicture(int width, int height, int orientation = 1) {
  picture::Picture picture;
  picture.storedWidth = width;
  picture.storedHeight = height;
  picture.orientation = orientation;
  const bool transposed = orientation >= 5;
  picture.width = transposed ? height : width;
  picture.height = transposed ? width : height;
  picture.pixels = picture::NewPixels(static_cast<std::size_t>(width) * height);
  std::fill_n(picture.pixels.get(), static_cast<std::size_t>(width) * height * picture::kPixelBytes,
              std::uint8_t{0});
  return picture;
}

// Stored pixel number i.
void SetPixel(picture::Picture& picture, std::size_t i, std::uint32_t rgb) {
  picture::WritePixel(picture.pixels.get() + i * picture::kPixelBytes, rgb);
}
std::uint32_t PixelNumber(const picture::Picture& picture, std::size_t i) {
  return picture::ReadPixel(picture.pixels.get() + i * picture::kPixelBytes);
}

void FillRandom(picture::Picture& picture, unsigned seed) {
  std::mt19937 random(seed);
  for (int i = 0; i < picture.storedWidth * picture.storedHeight; ++i)
    SetPixel(picture, static_cast<std::size_t>(i), random() & 0xFFFFFF);
}

// The same oriented picture, stored upright.
picture::Picture Upright(const picture::Picture& turned) {
  picture::Picture upright = MakePicture(turned.width, turned.height);
  for (int y = 0; y < turned.height; ++y)
    for (int x = 0; x < turned.width; ++x)
      SetPixel(upright, static_cast<std::size_t>(y) * turned.width + x,
               picture::ReadOrientedPixel(turned, x, y));
  return upright;
}

struct Window {
  int width, height;
  std::vector<std::uint32_t> pixels;
  explicit Window(int scale, std::uint32_t fill = 0x123456)
      : width(picture::kScreenWidth * scale),
        height(picture::kScreenHeight * scale),
        pixels(static_cast<std::size_t>(width) * height, fill) {}
  picture::PixelBuffer Buffer() {
    return {pixels.data(), width, height, static_cast<std::ptrdiff_t>(width) * 4};
  }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// "none", or how many pixels differ and where the first one is.
std::string CountDifferences(const Window& a, const Window& b) {
  long count = 0;
  std::string first;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y) && count++ == 0)
        first = std::to_string(x) + "," + std::to_string(y);
  return count == 0 ? "none" : std::to_string(count) + " from " + first;
}

picture::WindowRect WholeWindow(int scale) {
  return {0, 0, picture::kScreenWidth * scale, picture::kScreenHeight * scale};
}

int Channel(std::uint32_t p, int shift) {
  return static_cast<int>(p >> shift & 255);
}

// The mean of the pixels whose centres lie in [x0, x1) x [y0, y1), rounded, per channel.
std::uint32_t BoxMean(const picture::Picture& picture, double x0, double x1, double y0, double y1) {
  long sums[3] = {}, count = 0;
  for (int y = 0; y < picture.height; ++y) {
    if (!(y + 0.5 >= y0 && y + 0.5 < y1)) continue;
    for (int x = 0; x < picture.width; ++x) {
      if (!(x + 0.5 >= x0 && x + 0.5 < x1)) continue;
      const std::uint32_t p = picture::ReadOrientedPixel(picture, x, y);
      for (int c = 0; c < 3; ++c) sums[c] += Channel(p, 8 * c);
      ++count;
    }
  }
  if (count == 0) return 0;
  std::uint32_t mean = 0;
  for (int c = 0; c < 3; ++c)
    mean |= static_cast<std::uint32_t>((sums[c] + count / 2) / count) << (8 * c);
  return mean;
}

int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
  return most;
}

TEST(PictureRender, WindowPixelsAverageThePicturePixelsTheyCover) {
  picture::Picture picture = MakePicture(1200, 900);  // fits at 1.875 pixels a screen pixel
  FillRandom(picture, 1);
  const picture::PictureView view = picture::FitView(picture.width, picture.height);
  for (int scale : {1}) {
    Window window(scale);
    picture::RenderView(picture, view, scale, window.Buffer(), WholeWindow(scale));
    const double step = view.factor / scale;
    for (int y : {0, 1, 200, window.height - 1}) {
      for (int x : {0, 3, 500, window.width - 1}) {
        const std::uint32_t expected =
            BoxMean(picture, view.originX + x * step, view.originX + (x + 1) * step,
                    view.originY + y * step, view.originY + (y + 1) * step);
        EXPECT_LE(Difference(window.at(x, y), expected), 1) << scale << ": " << x << "," << y;
      }
    }
  }
}

// A view through a tilted rectangle's plane: the rectangle (400 x 300 view units about the
// origin) lies in the picture as a trapezium, farther side shorter; the horizon lies above it,
// beyond the picture.
picture::PictureView TiltedView(const picture::Picture& shown, double least) {
  // The unit square's corners go to the trapezium's, as the plane's closed form has it.
  const double w = shown.width, h = shown.height;
  const picture::PicturePoint q[4] = {
      {0.3 * w, 0.2 * h}, {0.7 * w, 0.2 * h}, {0.95 * w, 0.9 * h}, {0.05 * w, 0.9 * h}};
  const double sx = q[0].x - q[1].x + q[2].x - q[3].x, sy = q[0].y - q[1].y + q[2].y - q[3].y;
  const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x;
  const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
  const double det = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / det, k = (dx1 * sy - sx * dy1) / det;
  const double square[9] = {q[1].x - q[0].x + g * q[1].x,
                            q[3].x - q[0].x + k * q[3].x,
                            q[0].x,
                            q[1].y - q[0].y + g * q[1].y,
                            q[3].y - q[0].y + k * q[3].y,
                            q[0].y,
                            g,
                            k,
                            1};
  const double fromView[9] = {1 / 400.0, 0, 0.5, 0, 1 / 300.0, 0.5, 0, 0, 1};
  double toPicture[9];
  picture::MultiplyMaps(square, fromView, toPicture);
  picture::PictureView view;
  EXPECT_TRUE(picture::MakeView(toPicture, {-300, -250, 300, 250}, least, view));
  return view;
}

TEST(PictureRender, MinifiedPicturesShowTheMeanOfWhatTheyCoverWithoutAliasing) {
  // A checkerboard of single pixels, shown at 2 to 6 of its pixels a window pixel: sampled
  // point by point it would come out black and white in patterns; through the reduced copies
  // every window pixel is the grey of its mean, both keeping the axes and through a plane
  // (where it shows more than 2.2 pixels a window pixel; nearer the plane's horizon, less
  // than 2, no sampler keeps a single pixel's pattern apart).
  picture::Picture board = MakePicture(3000, 2250);
  for (int y = 0; y < 2250; ++y)
    for (int x = 0; x < 3000; ++x)
      SetPixel(board, static_cast<std::size_t>(y) * 3000 + x, (x + y) % 2 == 0 ? 0xFFFFFF : 0);
  struct Case {
    const char* name;
    picture::PictureView view;
    int scale;
  };
  const std::vector<Case> cases = {
      {"fitted, 4.7 pixels a window pixel", picture::FitView(3000, 2250), 1},
      {"through a plane", TiltedView(board, 0.01), 1},
  };
  for (const Case& c : cases) {
    Window window(c.scale, 0x123456);
    picture::PictureLevels levels;
    picture::RenderView(board, levels, c.view, c.scale, window.Buffer(), WholeWindow(c.scale));
    int worst = 0, covered = 0;
    const auto step = [&](int x, int y) {
      const picture::PicturePoint a = picture::MapScreenToPicture(c.view, x, y);
      const picture::PicturePoint b = picture::MapScreenToPicture(c.view, x + 1, y);
      const picture::PicturePoint d = picture::MapScreenToPicture(c.view, x, y + 1);
      return std::max(std::hypot(b.x - a.x, b.y - a.y), std::hypot(d.x - a.x, d.y - a.y)) / c.scale;
    };
    for (int y = 0; y < window.height; ++y) {
      for (int x = 0; x < window.width; ++x) {
        const std::uint32_t p = window.at(x, y);
        const picture::PicturePoint under =
            picture::MapScreenToPicture(c.view, x / c.scale, y / c.scale);
        const bool inside = under.x >= 2 && under.x < 2998 && under.y >= 2 && under.y < 2248;
        if (!inside || step(x / c.scale, y / c.scale) < 2.2) continue;
        ++covered;
        worst = std::max(worst, std::abs(Channel(p, 8) - 128));
      }
    }
    EXPECT_GT(covered, window.width * window.height / 4) << c.name;
    EXPECT_LE(worst, 8) << c.name;
  }
}

TEST(PictureRender, ThroughAPlaneEachWindowPixelShowsThePictureUnderIt) {
  // Ramps (red along x, green along y, a level every 8 pixels) survive interpolation and
  // averaging alike: each window pixel shows the ramps' value at the picture point under its
  // centre, magnified or minified, turned by EXIF or not. Beyond the horizon it is black.
  for (int orientation : {1, 6}) {
    picture::Picture ramp = MakePicture(2048, 1536, orientation);
    for (int y = 0; y < ramp.height; ++y) {
      for (int x = 0; x < ramp.width; ++x) {
        const picture::PicturePoint stored = picture::MapOrientedToStored(ramp, {x + 0.5, y + 0.5});
        SetPixel(ramp,
                 static_cast<std::size_t>(stored.y) * ramp.storedWidth +
                     static_cast<std::size_t>(stored.x),
                 static_cast<std::uint32_t>(x / 8 << 16 | y / 8 << 8));
      }
    }
    picture::PictureView view = TiltedView(ramp, 0.001);
    for (int zoom : {0, 6}) {
      for (int i = 0; i < zoom; ++i) picture::ZoomView(view, picture::ZoomDirection::In, 320, 300);
      Window window(1, 0x123456);
      picture::PictureLevels levels;
      picture::RenderView(ramp, levels, view, 1, window.Buffer(), WholeWindow(1));
      for (int sy : {10, 200, 300, 470}) {
        for (int sx : {5, 320, 600}) {
          const picture::PicturePoint p = picture::MapScreenToPicture(view, sx, sy);
          const std::uint32_t shown = window.at(sx, sy);
          if (!(p.x >= 4 && p.x < ramp.width - 4 && p.y >= 4 && p.y < ramp.height - 4)) continue;
          EXPECT_NEAR(Channel(shown, 16), (p.x - 4) / 8, 1.5)
              << orientation << " zoom " << zoom << " at " << sx << "," << sy;
          EXPECT_NEAR(Channel(shown, 8), (p.y - 4) / 8, 1.5)
              << orientation << " zoom " << zoom << " at " << sx << "," << sy;
        }
      }
    }
    // Zoomed out to show the horizon, which the tilt puts above the trapezium's far side.
    picture::PictureView wide = view;
    picture::MakeView(view.toPicture, {-3000, -3000, 3000, 3000}, 0.001, wide);
    Window far(1, 0x123456);
    picture::RenderView(ramp, wide, 1, far.Buffer(), WholeWindow(1));
    EXPECT_EQ(far.at(320, 0), 0u) << orientation;
  }
}

TEST(PictureRender, AWindowAtScaleTwoShowsTwiceTheDetail) {
  picture::Picture picture = MakePicture(1280, 960);
  FillRandom(picture, 2);
  const picture::PictureView view = picture::FitView(1280, 960);
  Window large(2), small(1);
  picture::RenderView(picture, view, 2, large.Buffer(), WholeWindow(2));
  picture::RenderView(picture, view, 1, small.Buffer(), WholeWindow(1));
  long differences = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x)
      differences += large.at(x, y) != PixelNumber(picture, static_cast<std::size_t>(y) * 1280 + x);
  EXPECT_EQ(differences, 0);  // every picture pixel, unchanged
  for (int y = 0; y < 480; y += 37)
    for (int x = 0; x < 640; x += 41)
      EXPECT_EQ(small.at(x, y), BoxMean(picture, 2 * x, 2 * x + 2, 2 * y, 2 * y + 2));
}

TEST(PictureRender, MagnifiedPixelsAreBilinearBetweenPixelCentres) {
  // R rises by one a pixel along x, G along y: bilinear reproduces a ramp exactly.
  picture::Picture picture = MakePicture(256, 192);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      SetPixel(picture, static_cast<std::size_t>(y) * 256 + x,
               static_cast<std::uint32_t>(x << 16 | y << 8 | 0x40));
  picture::PictureView view = picture::FitView(256, 192);  // 0.4 picture pixels a screen pixel
  picture::ZoomView(view, picture::ZoomDirection::In, 300, 200);
  for (int scale : {1, 3}) {
    Window window(scale);
    picture::RenderView(picture, view, scale, window.Buffer(), WholeWindow(scale));
    const double step = view.factor / scale;
    for (int y = 0; y < window.height; y += 7) {
      for (int x = 0; x < window.width; x += 5) {
        const double px = view.originX + (x + 0.5) * step, py = view.originY + (y + 0.5) * step;
        const std::uint32_t got = window.at(x, y);
        if (px < 0 || px >= 256 || py < 0 || py >= 192) {
          EXPECT_EQ(got, 0u) << x << "," << y;
          continue;
        }
        const double r = std::clamp(px - 0.5, 0.0, 255.0), g = std::clamp(py - 0.5, 0.0, 191.0);
        EXPECT_NEAR(Channel(got, 16), r, 1.0) << scale << ": " << x << "," << y;
        EXPECT_NEAR(Channel(got, 8), g, 1.0) << scale << ": " << x << "," << y;
        EXPECT_EQ(Channel(got, 0), 0x40);
      }
    }
  }
}

TEST(PictureRender, BlackWhereNoPictureLies) {
  picture::Picture picture = MakePicture(640, 240);
  for (int i = 0; i < 640 * 240; ++i) SetPixel(picture, static_cast<std::size_t>(i), 0xFFFFFF);
  Window window(1);
  picture::RenderView(picture, picture::FitView(640, 240), 1, window.Buffer(), WholeWindow(1));
  for (int y : {0, 119, 120, 359, 360, 479}) {
    const std::uint32_t expected = y >= 120 && y < 360 ? 0xFFFFFF : 0;
    for (int x : {0, 320, 639}) EXPECT_EQ(window.at(x, y), expected) << x << "," << y;
  }
}

// Drawing a turned picture gives what drawing it stored upright gives, shrunk and magnified,
// whole and by parts; a part touches nothing outside itself.
TEST(PictureRender, EveryOrientationDrawsAsThePictureStoredUpright) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    picture::Picture turned = MakePicture(900, 500, orientation);
    FillRandom(turned, static_cast<unsigned>(orientation));
    const picture::Picture upright = Upright(turned);
    picture::PictureView view = picture::FitView(turned.width, turned.height);
    for (int zoom = 0; zoom < 2; ++zoom) {
      for (int scale : {1, 2}) {
        Window fromTurned(scale), fromUpright(scale);
        picture::RenderView(turned, view, scale, fromTurned.Buffer(), WholeWindow(scale));
        picture::RenderView(upright, view, scale, fromUpright.Buffer(), WholeWindow(scale));
        EXPECT_EQ(CountDifferences(fromTurned, fromUpright), "none")
            << orientation << " zoom " << zoom << " scale " << scale;
        Window part(scale, 0xABCDEF);
        const picture::WindowRect rect{37 * scale, 101 * scale, 211 * scale, 3 * scale};
        picture::RenderView(turned, view, scale, part.Buffer(), rect);
        for (int y = 0; y < part.height; ++y) {
          for (int x = 0; x < part.width; ++x) {
            const bool inside =
                x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            ASSERT_EQ(part.at(x, y), inside ? fromTurned.at(x, y) : 0xABCDEFu)
                << orientation << ": " << x << "," << y;
          }
        }
      }
      // Magnified past one picture pixel a window pixel.
      for (int i = 0; i < 5; ++i) picture::ZoomView(view, picture::ZoomDirection::In, 123, 321);
    }
  }
}

TEST(PictureRender, EachBandIsToldOfOnceWhenItIsDrawn) {
  // The window composes each band as it is told of it, on the thread that drew it: every pixel
  // must be in one band alone and drawn by then, as a draw without bands draws it.
  picture::Picture shown = MakePicture(3000, 2250);
  FillRandom(shown, 7);
  picture::Picture turned = MakePicture(2250, 3000, 6);
  FillRandom(turned, 8);
  picture::PictureView zoomed = picture::FitView(shown.width, shown.height);
  for (int i = 0; i < 6; ++i) picture::ZoomView(zoomed, picture::ZoomDirection::In, 300, 200);
  struct Case {
    const char* name;
    const picture::Picture* picture;
    picture::PictureView view;
  };
  const Case cases[] = {
      {"fitted, a box a pixel", &shown, picture::FitView(shown.width, shown.height)},
      {"magnified, bilinear", &shown, zoomed},
      {"turned by EXIF 6", &turned, picture::FitView(turned.width, turned.height)},
      {"through a plane", &shown, TiltedView(shown, 1 / 16.0)},
  };
  const int scale = 2;
  for (const Case& c : cases) {
    Window whole(scale), banded(scale);
    picture::RenderView(*c.picture, c.view, scale, whole.Buffer(), WholeWindow(scale));
    std::vector<unsigned char> told(banded.pixels.size(), 0);
    std::atomic<long> early{0};
    std::atomic<int> bands{0};
    picture::PictureLevels levels;
    picture::RenderView(*c.picture, levels, c.view, scale, banded.Buffer(), WholeWindow(scale),
                        [&](const picture::WindowRect& band) {
                          ++bands;
                          for (int y = band.y; y < band.y + band.height; ++y) {
                            for (int x = band.x; x < band.x + band.width; ++x) {
                              ++told[static_cast<std::size_t>(y) * banded.width + x];
                              if (banded.at(x, y) != whole.at(x, y)) ++early;
                            }
                          }
                        });
    EXPECT_GT(bands.load(), 1) << c.name;
    EXPECT_EQ(early.load(), 0) << c.name;
    EXPECT_EQ(std::count(told.begin(), told.end(), 1), static_cast<long>(told.size())) << c.name;
    EXPECT_EQ(CountDifferences(banded, whole), "none") << c.name;
  }
}

TEST(PictureRender, LoupeGoesToTheCornerFarthestFromTheIntersection) {
  struct Case {
    int cx, cy;
    int x, y;  // screen pixels, at scale 1
  };
  for (const Case& c : {Case{10, 10, 552, 392}, Case{630, 470, 8, 8}, Case{630, 10, 8, 392},
                        Case{10, 470, 552, 8}, Case{319, 239, 552, 392}, Case{320, 240, 8, 8}}) {
    for (int scale : {1, 2, 3}) {
      const picture::WindowRect rect = picture::PlaceLoupe(scale, c.cx, c.cy);
      EXPECT_EQ(rect.x, c.x * scale) << c.cx << "," << c.cy;
      EXPECT_EQ(rect.y, c.y * scale) << c.cx << "," << c.cy;
      EXPECT_EQ(rect.width, picture::kLoupeSize * scale);
      EXPECT_EQ(rect.height, picture::kLoupeSize * scale);
    }
  }
}

TEST(PictureRender, LoupeLeavesTheTextAlone) {
  // Text in a corner (the hit count at the top left, the analysis panel down the left, a prompt
  // across the bottom): the loupe takes the farthest corner that covers none of it nor the
  // intersection; with text in every corner, the farthest.
  struct Text {
    int firstRow, lastRow, lastColumn;  // from column 0
  };
  struct Case {
    const char* name;
    std::vector<Text> text;
    int cx, cy;
    int x, y;  // screen pixels
  };
  const std::vector<Case> cases = {
      {"the hit count", {{0, 0, 1}}, 600, 450, 8, 392},
      {"the analysis panel", {{0, 12, 18}}, 600, 450, 8, 392},
      {"a prompt and the count", {{0, 0, 1}, {24, 24, 78}}, 600, 100, 552, 8},
      {"every corner", {{0, 0, 79}, {24, 24, 79}}, 600, 450, 8, 8},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> cells(80 * 30, 0);
    for (const Text& t : c.text)
      for (int row = t.firstRow; row <= t.lastRow; ++row)
        for (int column = 0; column <= t.lastColumn; ++column) cells[row * 80 + column] = 1;
    const picture::ScreenLayer layer{nullptr, cells.data(), 16};
    const picture::WindowRect rect = picture::PlaceLoupe(2, c.cx, c.cy, &layer);
    EXPECT_EQ(rect.x, c.x * 2) << c.name;
    EXPECT_EQ(rect.y, c.y * 2) << c.name;
  }
}

TEST(PictureRender, LoupeMagnifiesThePictureAroundTheIntersection) {
  // White paper with a red band three picture pixels wide, centred under the intersection.
  picture::Picture picture = MakePicture(640, 480);
  for (int i = 0; i < 640 * 480; ++i)
    SetPixel(picture, static_cast<std::size_t>(i),
             std::abs(i % 640 - 100) <= 1 ? 0xFF0000 : 0xFFFFFF);
  const picture::PictureView view = picture::FitView(640, 480);
  const int scale = 2;
  Window window(scale, 0x00FF00);
  picture::RenderLoupe(picture, view, scale, 100, 240, window.Buffer());
  const picture::WindowRect rect = picture::PlaceLoupe(scale, 100, 240);  // top right
  EXPECT_EQ(window.at(rect.x, rect.y + 40), 0u);                          // frame, black outside
  EXPECT_EQ(window.at(rect.x + 1, rect.y + 40), 0xFFFFFFu);               // and white inside
  EXPECT_EQ(window.at(rect.x - 1, rect.y + 40), 0x00FF00u);  // nothing outside the loupe
  // A picture pixel is 2 window pixels in the view and 8 in the loupe: the band is red from
  // one red pixel centre to the other, 16 window pixels, and white two pixels from its middle.
  const int mid = rect.x + rect.width / 2;
  const int row = rect.y + 20;  // away from the cross
  for (int x = mid - 8; x < mid + 8; ++x) EXPECT_EQ(window.at(x, row), 0xFF0000u) << x - mid;
  EXPECT_NE(window.at(mid - 9, row), 0xFF0000u);
  EXPECT_NE(window.at(mid + 8, row), 0xFF0000u);
  EXPECT_EQ(window.at(mid - 17, row), 0xFFFFFFu);
  EXPECT_EQ(window.at(mid + 16, row), 0xFFFFFFu);
  // The cross shows as the pushed inverse of what lies under it; its gap leaves the centre.
  const int midY = rect.y + rect.height / 2;
  EXPECT_EQ(window.at(mid - 22, midY), picture::InvertPushed(0xFFFFFF));
  EXPECT_EQ(window.at(mid - 1, midY - 10), picture::InvertPushed(0xFF0000));
  EXPECT_EQ(window.at(mid, midY), 0xFF0000u);
  EXPECT_EQ(window.at(mid - 1, midY - 1), 0xFF0000u);
}

TEST(PictureRender, KeptLoupeShowsWhatAFreshOneShows) {
  // Steps, jumps, a jump farther than the loupe, the loupe changing corner, a zoom and another
  // picture: the loupe drawn through what it kept is the one drawn afresh.
  for (int orientation : {1, 6}) {
    picture::Picture picture = MakePicture(2400, 1800, orientation);
    FillRandom(picture, 7);
    picture::Picture other = MakePicture(2400, 1800, orientation);
    FillRandom(other, 8);
    const picture::PictureView fit = picture::FitView(picture.width, picture.height);
    picture::PictureView zoomed = fit;
    ASSERT_TRUE(picture::ZoomView(zoomed, picture::ZoomDirection::In, 300, 200));
    struct Step {
      int cx, cy;
      const picture::PictureView* view;
      const picture::Picture* shown;
    };
    const std::vector<Step> steps = {
        {300, 200, &fit, &picture},  {301, 200, &fit, &picture},    {301, 199, &fit, &picture},
        {290, 210, &fit, &picture},  {350, 150, &fit, &picture},    {310, 200, &fit, &picture},
        {330, 260, &fit, &picture},  {331, 261, &zoomed, &picture}, {330, 261, &zoomed, &picture},
        {330, 261, &zoomed, &other}, {329, 262, &zoomed, &other}};
    picture::LoupeImage kept;
    picture::PictureLevels levels;
    for (int scale : {1, 2}) {
      for (const Step& step : steps) {
        Window fresh(scale), drawn(scale);
        picture::RenderLoupe(*step.shown, *step.view, scale, step.cx, step.cy, fresh.Buffer());
        picture::RenderLoupe(*step.shown, levels, *step.view, scale, step.cx, step.cy,
                             picture::kLoupeMagnification,
                             picture::PlaceLoupe(scale, step.cx, step.cy), kept, drawn.Buffer());
        EXPECT_EQ(CountDifferences(drawn, fresh), "none")
            << orientation << " " << scale << " " << step.cx << "," << step.cy;
      }
    }
  }
}

TEST(PictureRender, DrawnPixelsStayVisibleOnAnyPicture) {
  for (std::uint32_t grey = 0; grey < 256; ++grey) {
    const std::uint32_t picture = grey * 0x010101;
    EXPECT_GE(Difference(picture::InvertPushed(picture), picture), 65) << grey;
    EXPECT_GE(Difference(picture::kTextColour, picture::DimForText(picture)), 192) << grey;
  }
  std::mt19937 random(3);
  for (int i = 0; i < 10000; ++i) {
    const std::uint32_t picture = random() & 0xFFFFFF;
    const std::uint32_t drawn = picture::InvertPushed(picture);
    for (int shift : {0, 8, 16}) {
      EXPECT_GE(std::abs(Channel(drawn, shift) - Channel(picture, shift)), 65);
      // Still the inverse: the channel lies on the far side of mid-grey.
      EXPECT_EQ(Channel(drawn, shift) >= 128, Channel(picture, shift) < 128);
    }
  }
  EXPECT_EQ(picture::InvertPushed(0x000000), 0xFFFFFFu);
  EXPECT_EQ(picture::InvertPushed(0xFFFFFF), 0x000000u);
}

TEST(PictureRender, ComposeShowsThePictureTheInverseAndReadableText) {
  const int scale = 2;
  Window view(scale);
  std::mt19937 random(4);
  for (std::uint32_t& p : view.pixels) p = random() & 0xFFFFFF;
  std::vector<std::uint8_t> indices(picture::kScreenWidth * picture::kScreenHeight, 0);
  const auto screen = [&](int x, int y) -> std::uint8_t& {
    return indices[static_cast<std::size_t>(y) * picture::kScreenWidth + x];
  };
  for (int x = 0; x < picture::kScreenWidth; ++x) screen(x, 100) = 15;  // a crosshair line
  screen(20, 3) = 7;  // a glyph pixel in cell (2, 0)
  std::vector<std::uint8_t> cells(80 * 30, 0);
  cells[2] = 1;
  const picture::ScreenLayer layer{indices.data(), cells.data(), 16};
  Window out(scale, 0xABCDEF);
  const picture::WindowRect rect{0, 0, 1280, 400};
  picture::ComposeScreen(view.Buffer(), layer, scale, out.Buffer(), rect);
  struct Sample {
    int x, y;
    std::uint32_t expected;
  };
  const Sample samples[] = {
      {0, 0, view.at(0, 0)},                                   // background: the picture
      {1279, 399, view.at(1279, 399)},                         //
      {77, 200, picture::InvertPushed(view.at(77, 200))},      // the line, both window rows
      {1279, 201, picture::InvertPushed(view.at(1279, 201))},  //
      {40, 6, picture::kTextColour},                           // glyph pixel
      {41, 7, picture::kTextColour},                           //
      {32, 0, picture::DimForText(view.at(32, 0))},  // its cell's background (screen 16..23, 0..15)
      {47, 31, picture::DimForText(view.at(47, 31))},  //
      {31, 0, view.at(31, 0)},                         // the cells either side hold no text
      {48, 0, view.at(48, 0)},                         //
      {0, 400, 0xABCDEF},                              // outside the rect: untouched
  };
  for (const Sample& s : samples) EXPECT_EQ(out.at(s.x, s.y), s.expected) << s.x << "," << s.y;
  // Without text cells a drawn pixel anywhere is the inverse.
  picture::ComposeScreen(view.Buffer(), {indices.data(), nullptr, 16}, scale, out.Buffer(), rect);
  EXPECT_EQ(out.at(40, 6), picture::InvertPushed(view.at(40, 6)));
  EXPECT_EQ(out.at(32, 0), view.at(32, 0));
}

}  // namespace
