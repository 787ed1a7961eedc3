// What changed of the screen, from the drawing to the window: the areas the graphics kernel
// reports, and the window's conversion of them into its surface, scaled.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/host/headless/headless.h"
#include "platform/host/host_private.h"
#include "platform/host/window/window_frame.h"
#include "platform/host/window/window_state.h"
#include "platform/machine/graph.h"
#include "platform/machine/graphics_text.h"
#include "platform/machine/host.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/machine_reset.h"
#include "platform/machine/text_render.h"
#include "platform/machine/video.h"

namespace {

void OpenVga() {
  ResetMachine();
  SelectHeadlessDevice(HeadlessOptions{});
  HostStart(MachineConfig);
  int driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  ASSERT_EQ(GraphResult(), grOk);
}

// A w x h image of colour 15, for PutImage.
std::vector<std::uint8_t> Image(int w, int h) {
  std::vector<std::uint8_t> image(4 + static_cast<std::size_t>(w) * h, 15);
  // The header holds width - 1 and height - 1, low byte first, followed by one byte a pixel: a
  // width of 640 is stored as 639 = 0x027F, the bytes 0x7F and 0x02.
  image[0] = static_cast<std::uint8_t>((w - 1) & 0xFF);
  image[1] = static_cast<std::uint8_t>((w - 1) >> 8);
  image[2] = static_cast<std::uint8_t>((h - 1) & 0xFF);
  image[3] = static_cast<std::uint8_t>((h - 1) >> 8);
  return image;
}

// The list counts only while the changed flag is set, so clearing the flag is enough for a test to
// discard the earlier areas.
std::vector<ScreenArea> ChangedAreas() {
  if (!Video.changed) return {};
  return std::vector<ScreenArea>(Video.changedAreas, Video.changedAreas + Video.changedAreaCount);
}

// Compares the areas whatever order they were recorded in: both lists are taken by value and
// sorted by the same four edges. Equal sizes are required first, so an extra or repeated area is a
// mismatch, and std::equal never runs past the end of b.
bool SameAreas(std::vector<ScreenArea> a, std::vector<ScreenArea> b) {
  auto key = [](const ScreenArea& r) { return std::tie(r.left, r.top, r.right, r.bottom); };
  auto less = [&](const ScreenArea& x, const ScreenArea& y) { return key(x) < key(y); };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](auto& x, auto& y) { return key(x) == key(y); });
}

// Right and bottom are inclusive, so a single pixel prints as (10,20)-(10,20).
std::string Describe(const std::vector<ScreenArea>& areas) {
  std::string text;
  for (const ScreenArea& a : areas)
    text += "(" + std::to_string(a.left) + "," + std::to_string(a.top) + ")-(" +
            std::to_string(a.right) + "," + std::to_string(a.bottom) + ") ";
  return text;
}

// Each case draws on a fresh screen and names the exact rectangles expected. Too large an area
// fails as well as too small a one, since it would make the window convert more than it needs.
TEST(ChangedAreas, AreTheRectanglesTheDrawingTouched) {
  const std::vector<std::uint8_t> column = Image(1, 480), row = Image(640, 1),
                                  marker = Image(11, 11);
  struct Case {
    const char* what;
    std::function<void()> draw;
    std::vector<ScreenArea> areas;
  };
  const Case cases[] = {
      {"a pixel", [] { PutPixel(10, 20, 3); }, {{10, 20, 10, 20}}},
      {"a line's box", [] { Line(5, 30, 40, 7); }, {{5, 7, 40, 30}}},
      {"a bar", [] { Bar(30, 12, 10, 40); }, {{10, 12, 30, 40}}},
      {"an image", [&] { PutImage(100, 50, marker.data(), XORPut); }, {{100, 50, 110, 60}}},
      {"neighbouring columns join",
       [&] {
         PutImage(100, 0, column.data(), XORPut);
         PutImage(101, 0, column.data(), XORPut);
       },
       {{100, 0, 101, 479}}},
      {"columns apart stay apart",
       [&] {
         PutImage(100, 0, column.data(), XORPut);
         PutImage(140, 0, column.data(), XORPut);
       },
       {{100, 0, 100, 479}, {140, 0, 140, 479}}},
      {"a row and a column that cross stay apart",
       [&] {
         // One box around both would be the whole screen, 307200 pixels, for a cross of just 640 +
         // 480 - 1 = 1119.
         PutImage(0, 200, row.data(), XORPut);
         PutImage(300, 0, column.data(), XORPut);
       },
       {{0, 200, 639, 200}, {300, 0, 300, 479}}},
      {"a pixel inside a bar joins it",
       [] {
         Bar(10, 10, 20, 20);
         PutPixel(15, 15, 1);
       },
       {{10, 10, 20, 20}}},
      {"text cells in a row join",
       [] {
         // Cells are 8 x 16 pixels, so columns 3 to 5 of row 2 span x 24 to 47 and y 32 to 47.
         for (int c = 3; c < 6; ++c) DrawGlyphCell(c, 2, 'A', 15, 0);
       },
       {{24, 32, 47, 47}}},
      {"everything after a clear is in it",
       [&] {
         // The clear marks the whole screen, and later areas inside it must not add entries of
         // their own.
         ClearDevice();
         PutImage(100, 50, marker.data(), XORPut);
         PutPixel(639, 479, 2);
       },
       {{0, 0, 639, 479}}},
      {"nothing on the screen is no change",
       [] {
         // The pixel and the whole box of the line lie left of x = 0, so clipping leaves nothing
         // to mark.
         PutPixel(-1, 5, 3);
         Line(-50, -5, -1, -60);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenVga();
    // Discards whatever entering graphics marked; without this the set-up could hide the areas of
    // the case.
    Video.changed = false;
    c.draw();
    EXPECT_TRUE(SameAreas(ChangedAreas(), c.areas)) << Describe(ChangedAreas());
  }
}

// However many places change, every changed pixel is inside a reported area.
TEST(ChangedAreas, CoverEveryChangedPixel) {
  std::mt19937 random(7);
  // Gives 0 to n - 1. The generator's result is unsigned, and n is cast so that the remainder is
  // too.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::uint8_t> marker = Image(11, 11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    OpenVga();
    // A scattered background makes the XOR images and the lines meet many different colours.
    for (int i = 0; i < 200; ++i) PutPixel(pick(640), pick(480), 1 + pick(15));
    const std::vector<std::uint8_t> before = Video.pixels;
    Video.changed = false;
    const int draws = 1 + pick(30);
    for (int i = 0; i < draws; ++i) {
      switch (pick(5)) {
        case 0:
          // The range is -30 to 669 across and -30 to 509 down, so some drawing is clipped at
          // every edge.
          PutPixel(pick(700) - 30, pick(540) - 30, 1 + pick(15));
          break;
        case 1:
          Line(pick(700) - 30, pick(540) - 30, pick(700) - 30, pick(540) - 30);
          break;
        case 2:
          // The 11 x 11 marker always stays whole: its right edge is at most 628 + 10 = 638 and
          // its bottom edge 468 + 10 = 478.
          PutImage(pick(629), pick(469), marker.data(), XORPut);
          break;
        case 3:
          DrawGlyphCell(pick(80), pick(25), static_cast<std::uint8_t>('A' + pick(26)), 15, 0);
          break;
        default:
          Circle(pick(640), pick(480), pick(60));
          break;
      }
    }
    const std::vector<ScreenArea> areas = ChangedAreas();
    // The list has fixed room, so with more separate places than it holds, areas have to be merged
    // and not dropped.
    EXPECT_LE(areas.size(), static_cast<std::size_t>(kMaxChangedAreas));
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * 640 + x;
        // The check goes one way: an area may hold unchanged pixels, such as those drawn twice
        // with XOR, but no changed pixel may lie outside.
        if (Video.pixels[at] == before[at]) continue;
        const bool covered = std::any_of(areas.begin(), areas.end(), [&](const ScreenArea& a) {
          return x >= a.left && x <= a.right && y >= a.top && y <= a.bottom;
        });
        ASSERT_TRUE(covered) << x << "," << y << " in " << Describe(areas);
      }
  }
}

// The window's conversion into a surface of its own, without a window: a frame presented as
// changes equals the whole screen converted afresh.
class WindowFrame : public ::testing::Test {
 protected:
  // The fixture owns the surface. The pointer is cleared after the free so that nothing draws into
  // released memory, and the remembered frame is dropped because it described that surface.
  void TearDown() override {
    if (Win.surface != nullptr) SDL_FreeSurface(Win.surface);
    Win.surface = nullptr;
    ForgetShownFrame();
  }

  // Puts a new surface in place of the last one. The new one holds nothing yet, so the remembered
  // frame must go too, or the next present would skip pixels it believes are already there.
  void Use(int width, int height, Uint32 format) {
    if (Win.surface != nullptr) SDL_FreeSurface(Win.surface);
    Win.surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 0, format);
    ASSERT_NE(Win.surface, nullptr) << SDL_GetError();
    ForgetShownFrame();
  }

  // Returns the raw pixel value in the surface's own format, for 4-byte and 2-byte pixels. Rows
  // are found by pitch, which counts bytes and may exceed width times pixel size, and memcpy
  // avoids any demand on alignment.
  static Uint32 SurfacePixel(int x, int y) {
    const SDL_Surface* s = Win.surface;
    const int bytes = s->format->BytesPerPixel;
    const auto* at = static_cast<const std::uint8_t*>(s->pixels) +
                     static_cast<std::ptrdiff_t>(y) * s->pitch + x * bytes;
    Uint32 value = 0;
    if (bytes == 4) {
      std::memcpy(&value, at, 4);
    } else {
      Uint16 half = 0;
      std::memcpy(&half, at, 2);
      value = half;
    }
    return value;
  }

  // The screen's colour at every window pixel: (X * 640 / width, Y * 480 / height).
  static void ExpectWholeScreen() {
    const SDL_Surface* s = Win.surface;
    std::vector<std::uint8_t> text;
    if (!Video.graphics) {
      text.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
      RenderTextScreen(text.data());
    }
    int wrong = 0;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        // The division truncates: in a window 1000 wide, x = 1 shows screen column 0, x = 2 column
        // 1 and x = 999 column 639.
        const int sx = static_cast<int>(static_cast<long long>(x) * 640 / s->w);
        const int sy = static_cast<int>(static_cast<long long>(y) * 480 / s->h);
        // Black stays for the rows above and below the text picture, which is less tall than the
        // screen.
        std::uint32_t rgb = 0;
        if (Video.graphics)
          rgb = PixelColor(Video.pixels[static_cast<std::size_t>(sy) * 640 + sx]);
        else if (sy >= kTextTop && sy < kTextTop + kTextPixelHeight)
          rgb = kPalette[text[static_cast<std::size_t>(sy - kTextTop) * kTextPixelWidth + sx]];
        // SDL_MapRGB packs the colour as the surface does: opaque alpha for ARGB8888, fewer bits a
        // channel for RGB565. The comparison can therefore be exact in every format.
        const Uint32 want = SDL_MapRGB(s->format, static_cast<Uint8>(rgb >> 16),
                                       static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
        // Counts each wrong pixel but describes just the first five, so a broken conversion does
        // not flood the log.
        if (SurfacePixel(x, y) != want && ++wrong <= 5)
          ADD_FAILURE() << "window pixel " << x << "," << y << " of screen pixel " << sx << ","
                        << sy;
      }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(WindowFrame, ChangesPresentedEqualTheWholeScreenConverted) {
  struct Case {
    int width, height;
    Uint32 format;
  };
  // The scales are 1, 2 and 3, then an uneven one, 1000 / 640 = 1.5625 across and 700 / 480 =
  // 1.458 down, and last a surface of 2-byte pixels.
  const Case cases[] = {{640, 480, SDL_PIXELFORMAT_RGB888},
                        {1280, 960, SDL_PIXELFORMAT_RGB888},
                        {1920, 1440, SDL_PIXELFORMAT_ARGB8888},
                        {1000, 700, SDL_PIXELFORMAT_RGB888},
                        {1280, 960, SDL_PIXELFORMAT_RGB565}};
  const std::vector<std::uint8_t> column = Image(1, 480), row = Image(640, 1),
                                  marker = Image(11, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                 SDL_GetPixelFormatName(c.format));
    OpenVga();
    Use(c.width, c.height, c.format);
    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 300; ++i) PutPixel(pick(640), pick(480), pick(16));
    // The first present fills the empty surface; the presents after it build on this frame.
    WindowPresent();
    ExpectWholeScreen();
    // Twelve steps run each of the four kinds three times, and since nothing is cleared between
    // them, an error left by one step shows in the next check as well.
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE(step);
      switch (step % 4) {
        case 0:  // a crosshair step
          PutImage(300 + step, 0, column.data(), XORPut);
          PutImage(301 + step, 0, column.data(), XORPut);
          PutImage(0, 100 + step, row.data(), XORPut);
          break;
        case 1:  // markers and a line
          for (int i = 0; i < 20; ++i) PutImage(pick(629), pick(469), marker.data(), XORPut);
          Line(pick(640), pick(480), pick(640), pick(480));
          break;
        case 2:  // text over graphics
          for (int col = 0; col < 20; ++col) DrawGlyphCell(col, 3, 'W', 15, 0);
          break;
        default:  // a redrawn screen, mostly as it was
        {
          const std::vector<std::uint8_t> before = Video.pixels;
          // The clear marks the whole screen as changed, but the old pixels are put back, so just
          // the circle really differs from the frame shown.
          ClearDevice();
          Video.pixels = before;
          Circle(320, 240, 50 + step);
        } break;
      }
      WindowPresent();
      ExpectWholeScreen();
    }
  }
}

TEST_F(WindowFrame, TextModeIsLetterboxed) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    OpenVga();
    CloseGraph();
    Use(640 * scale, 480 * scale, SDL_PIXELFORMAT_RGB888);
    for (auto& line : TextScreen.cells)
      for (TextCell& cell : line) cell = TextCell{'#', 0x1E};
    // Writing the cells directly marks nothing, so the change has to be announced or the present
    // could miss it.
    MarkTextChanged();
    WindowPresent();
    ExpectWholeScreen();
    // The bottom right cell borders the lower black bar, where an error in the text's offset or
    // height would show.
    TextScreen.cells[24][79] = TextCell{'x', 0x4F};
    MarkTextChanged();
    WindowPresent();
    ExpectWholeScreen();
  }
}

// A screen drawn again, mostly as it was, sends just the pixels that differ: not the columns of
// 8 pixels they are found in.
TEST_F(WindowFrame, ARedrawnScreenSendsThePixelsThatDiffer) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<SDL_Rect> sent;  // window pixels, at scale 2
  };
  const std::vector<std::uint8_t> column = Image(1, 480);
  // At scale 2 every coordinate doubles. The short line covers x 6 to 9 and so crosses from one
  // 8-pixel column into the next at x = 8, yet it must go out as one rectangle, 12 to 19 in window
  // pixels.
  const Case cases[] = {
      {"a pixel", [] { PutPixel(301, 77, 14); }, {{602, 154, 2, 2}}},
      {"a line down the screen",
       [&] { PutImage(301, 0, column.data(), XORPut); },
       {{602, 0, 2, 960}}},
      {"a short line across two columns", [] { Line(6, 9, 9, 9); }, {{12, 18, 8, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenVga();
    Use(1280, 960, SDL_PIXELFORMAT_RGB888);
    // The pattern uses colours 0 to 7, so colour 14 and an XOR with 15 change whatever pixel they
    // meet.
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        Video.pixels[static_cast<std::size_t>(y) * 640 + x] = (x / 3 + y / 5) & 7;
    WindowPresent();
    const std::vector<std::uint8_t> before = Video.pixels;
    // Marks everything as changed while restoring the same pixels, so the window has to find the
    // real difference by comparing with the frame it last showed.
    ClearDevice();
    Video.pixels = before;
    c.change();
    WindowPresent();
    // The sizes must agree before the loop, which indexes both lists. The order of the rectangles
    // matters here.
    ASSERT_EQ(Win.sent.size(), c.sent.size());
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      const SDL_Rect& r = Win.sent[i];
      EXPECT_TRUE(SDL_RectEquals(&r, &c.sent[i])) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    ExpectWholeScreen();
  }
}

// One rectangle converted alone writes exactly its window pixels, as the whole conversion.
TEST_F(WindowFrame, AnAreaConvertsToItsWindowRectangle) {
  OpenVga();
  Use(1280, 960, SDL_PIXELFORMAT_RGB888);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      Video.pixels[static_cast<std::size_t>(y) * 640 + x] = (x ^ y) & 15;
  WindowPresent();
  // Overwrites the surface with a marker value, so that any pixel the conversion touches outside
  // its rectangle shows.
  SDL_FillRect(Win.surface, nullptr, 0x123456);
  // An SDL_Rect holds a position and a size, not inclusive edges: 5 columns from x = 37 become 10
  // from x = 74, and 301 rows become 602.
  const SDL_Rect area{37, 11, 5, 301};
  const SDL_Rect to = ConvertScreenArea(area);
  EXPECT_EQ(to.x, 74);
  EXPECT_EQ(to.y, 22);
  EXPECT_EQ(to.w, 10);
  EXPECT_EQ(to.h, 602);
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x) {
      const bool inside = x >= to.x && x < to.x + to.w && y >= to.y && y < to.y + to.h;
      if (!inside) {
        ASSERT_EQ(SurfacePixel(x, y), 0x123456u) << x << "," << y;
      }
    }
  // Converting the full screen has to replace every marker pixel left from the fill.
  SDL_Rect all{0, 0, 640, 480};
  ConvertScreenArea(all);
  ExpectWholeScreen();
}

}  // namespace
