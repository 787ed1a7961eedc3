// The graphics kernel on the headless device's framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/host/headless/headless.h"
#include "platform/host/host_private.h"
#include "platform/machine/adapters.h"
#include "platform/machine/glyphs.h"
#include "platform/machine/graph.h"
#include "platform/machine/graphics_text.h"
#include "platform/machine/host.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/machine_reset.h"
#include "platform/machine/video.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// A fresh machine on the headless device.
void StartHeadless(const HeadlessOptions& options) {
  // Selecting the device comes before HostStart, so the host starts on the adapter chosen in the
  // options. A test can call this again while graphics are still open, as those that switch
  // adapter halfway do, and gets a new screen.
  ResetMachine();
  SelectHeadlessDevice(options);
  HostStart(MachineConfig);
}

// Opens graphics by detection and hands back the result code. GraphResult clears the code as it
// reads it, so the returned value is the one chance to see why opening failed; a second
// GraphResult would give grOk.
int OpenGraphics(Adapter adapter, int failingDriver = -1) {
  HeadlessOptions options;
  options.adapter = adapter;
  options.failingDriver = failingDriver;
  StartHeadless(options);
  int driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  return GraphResult();
}

// Every nonzero pixel of the screen.
PixelSet Lit() {
  // The framebuffer holds one byte per pixel, row after row with no padding, so a single pointer
  // keeps pace with the loops as long as x is the inner one.
  PixelSet lit;
  const std::uint8_t* p = Video.pixels.data();
  for (int y = 0; y < Video.height; ++y)
    for (int x = 0; x < Video.width; ++x)
      if (*p++ != 0) lit.insert({x, y});
  return lit;
}

// Moves the pixels so that (cx, cy) becomes (0, 0), which lets shapes be compared by their
// offsets. y still grows downwards, so a pixel above the centre has a negative second value.
PixelSet Relative(const PixelSet& pixels, int cx, int cy) {
  PixelSet out;
  for (auto [x, y] : pixels) out.insert({x - cx, y - cy});
  return out;
}

// Fixture for the drawing tests: each begins on a freshly opened VGA screen, 640 by 480 with
// colours 0 to 15, and may call Open to go on with another adapter.
class Graph : public ::testing::Test {
 protected:
  // ASSERT_EQ works only in a void function and leaves just that function. When SetUp fails here
  // gtest skips the test body, but a body that calls Open itself runs on after a failure.
  void Open(Adapter adapter) { ASSERT_EQ(OpenGraphics(adapter), grOk); }
  void SetUp() override { Open(Adapter::Vga); }
  void TearDown() override {
    CloseGraph();
    // Reading the result drops a code left by the test or by CloseGraph, so that it isn't still
    // pending afterwards.
    GraphResult();
  }
};

}  // namespace

TEST(GraphErrors, MessageTable) {
  // Codes without a text of their own, such as -15, -17, positive ones and -1000, fall back to the
  // general message with the number in it. -18 lies beyond that gap and does have its own text.
  const std::pair<int, const char*> cases[] = {
      {0, "No error"},
      {-1, "(BGI) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-3, "Device driver file not found ()"},
      {-4, "Invalid device driver file ()"},
      {-5, "Not enough memory to load driver"},
      {-6, "Out of memory in scan fill"},
      {-7, "Out of memory in flood fill"},
      {-8, "Font file not found ()"},
      {-9, "Not enough memory to load font"},
      {-10, "Invalid graphics mode for selected driver"},
      {-11, "Graphics error"},
      {-12, "Graphics I/O error"},
      {-13, "Invalid font file ()"},
      {-14, "Invalid font number"},
      {-18, "Invalid version"},
      {-15, "Graphics error (-15)"},
      {-17, "Graphics error (-17)"},
      {1, "Graphics error (1)"},
      {-1000, "Graphics error (-1000)"},
  };
  for (auto [code, text] : cases) EXPECT_EQ(GraphErrorMsg(code), text) << code;
}

TEST(GraphInit, NoAdapterIsNotDetectedAndChangesNothing) {
  HeadlessOptions options;
  options.adapter = Adapter::None;
  StartHeadless(options);
  // 7 is an arbitrary mark: a failed InitGraph must leave both variables as the caller set them,
  // and a mode that started at 0 could hide a write of 0.
  int driver = Detect, mode = 7;
  InitGraph(driver, mode, "");
  EXPECT_EQ(GraphResult(), grNotDetected);
  EXPECT_EQ(GraphResult(), grOk);  // read once, then reset
  EXPECT_EQ(driver, Detect);
  EXPECT_EQ(mode, 7);
  EXPECT_FALSE(Video.graphics);
  EXPECT_EQ(Video.biosMode, kTextModeByte);
  EXPECT_TRUE(Video.pixels.empty());
}

TEST(GraphInit, EachAdapterOpensItsMode) {
  struct Case {
    Adapter adapter;
    int width, height, maxColor, driver, mode;
    std::uint8_t biosMode;
    int cellHeight;
  };
  // Each row gives the size in pixels, the highest colour, the driver and mode numbers that
  // detection must report, the BIOS mode byte and the height of a text cell. The cell height sets
  // how many text rows fit: 480 / 16 is 30 on VGA, 200 / 8 is 25 on CGA.
  const Case cases[] = {
      {Adapter::Vga, 640, 480, 15, VGA, 2, 0x12, 16},
      {Adapter::Ega, 640, 350, 15, EGA, 1, 0x10, 14},
      {Adapter::Cga, 640, 200, 1, CGA, 4, 0x06, 8},
      {Adapter::Herc, 720, 348, 1, HercMono, 0, 0x07, 14},
      {Adapter::Att, 640, 400, 1, ATT400, 5, 0x40, 16},
      {Adapter::Pc3270, 720, 350, 1, PC3270, 0, 0x40, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AdapterData(c.adapter).name);
    HeadlessOptions options;
    options.adapter = c.adapter;
    StartHeadless(options);
    // Mode starts at -1 because 0 is a right answer for two of the adapters, and a start of 0
    // would not show that InitGraph had written it.
    int driver = Detect, mode = -1;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(mode, c.mode);
    EXPECT_TRUE(Video.graphics);
    EXPECT_EQ(Video.biosMode, c.biosMode);
    EXPECT_EQ(Video.mode->cellHeight, c.cellHeight);
    EXPECT_EQ(GetMaxX(), c.width - 1);
    EXPECT_EQ(GetMaxY(), c.height - 1);
    EXPECT_EQ(GetMaxColor(), c.maxColor);
    // Two-colour adapters use a whole byte per pixel as well, so the size is width times height
    // for all six: 640 * 200 = 128000 on CGA.
    ASSERT_EQ(Video.pixels.size(), static_cast<std::size_t>(c.width * c.height));
    EXPECT_TRUE(std::all_of(Video.pixels.begin(), Video.pixels.end(),
                            [](std::uint8_t p) { return p == 0; }));
    // The drawing colour starts at the highest colour.
    Line(0, 0, 0, 0);
    // A line whose two ends are equal still draws its one pixel, which makes it a short way to
    // read the current drawing colour.
    EXPECT_EQ(GetPixel(0, 0), c.maxColor);
    CloseGraph();
    EXPECT_EQ(GraphResult(), grOk);
    EXPECT_FALSE(Video.graphics);
    EXPECT_EQ(Video.mode, nullptr);
    EXPECT_EQ(Video.biosMode, kTextModeByte);
    EXPECT_TRUE(Video.pixels.empty());
  }
}

TEST(GraphInit, OperationsWithoutGraphicsReportNoInitGraph) {
  HeadlessOptions options;
  // The machine is started but InitGraph isn't called, so each operation below meets a host
  // without a graphics screen.
  StartHeadless(options);
  CloseGraph();
  EXPECT_EQ(GraphResult(), grNoInitGraph);
  // The result is read after each call, since reading clears it; otherwise an old code could pass
  // for one set by the next operation.
  PutPixel(1, 1, 15);
  EXPECT_EQ(GraphResult(), grNoInitGraph);
  // GetPixel has no way to fail through its value: it gives 0, the same as a black pixel, and only
  // the result code tells the two apart.
  EXPECT_EQ(GetPixel(1, 1), 0);
  EXPECT_EQ(GraphResult(), grNoInitGraph);
  Line(0, 0, 10, 10);
  EXPECT_EQ(GraphResult(), grNoInitGraph);
  EXPECT_TRUE(Video.pixels.empty());

  // Closing puts things back to the state before InitGraph: the first CloseGraph succeeds and the
  // second reports the same error as one with nothing opened.
  ASSERT_EQ(OpenGraphics(Adapter::Vga), grOk);
  CloseGraph();
  EXPECT_EQ(GraphResult(), grOk);
  CloseGraph();
  EXPECT_EQ(GraphResult(), grNoInitGraph);
}

TEST(GraphInit, RegistrationFailureIsNegative) {
  HeadlessOptions options;
  // The option takes the driver's number as a plain int. Only that driver's registration fails;
  // the two registered before it still return positive values.
  options.failingDriver = static_cast<int>(LinkedDriver::Herc);
  StartHeadless(options);
  EXPECT_GT(RegisterBGIdriver(LinkedDriver::EgaVga), 0);
  EXPECT_GT(RegisterBGIdriver(LinkedDriver::Cga), 0);
  EXPECT_LT(RegisterBGIdriver(LinkedDriver::Herc), 0);
}

TEST_F(Graph, ChangedRowsAreReported) {
  // Drawing sets the flag but the test has to clear it, so each part starts from false and sees
  // only its own rows. Top and bottom are both inclusive.
  Video.changed = false;
  PutPixel(10, 20, 3);
  EXPECT_TRUE(Video.changed);
  EXPECT_EQ(Video.changedTop, 20);
  EXPECT_EQ(Video.changedBottom, 20);
  Video.changed = false;
  // The first end is the lower one, yet the range comes out in order, 7 to 30.
  Line(5, 30, 40, 7);
  EXPECT_EQ(Video.changedTop, 7);
  EXPECT_EQ(Video.changedBottom, 30);
  Video.changed = false;
  // A pixel and a line wholly off the screen touch no row, so they must not ask for a redraw.
  PutPixel(-1, 5, 3);
  Line(-50, -5, -1, -60);
  EXPECT_FALSE(Video.changed);
}

TEST_F(Graph, PixelsAreMaskedAndClipped) {
  // On 16 colours only the low four bits are kept: 0x1C & 0x0F = 0x0C.
  PutPixel(3, 4, 0x1C);
  EXPECT_EQ(GetPixel(3, 4), 0x0C);
  PutPixel(-1, 0, 15);
  PutPixel(640, 0, 15);
  PutPixel(0, 480, 15);
  EXPECT_EQ(GetPixel(-1, 0), 0);
  EXPECT_EQ(GetPixel(640, 479), 0);
  // Only the pixel at (3, 4) is lit. Without a check on x, column 640 of row 0 would land on the
  // first pixel of row 1 in the linear buffer and raise this count.
  EXPECT_EQ(Lit().size(), 1u);
  ClearDevice();
  EXPECT_TRUE(Lit().empty());

  Open(Adapter::Cga);
  PutPixel(1, 1, 2);  // even values must not vanish on a monochrome screen
  PutPixel(2, 1, -1);
  EXPECT_EQ(GetPixel(1, 1), 1);
  EXPECT_EQ(GetPixel(2, 1), 1);
}

TEST_F(Graph, LinePatterns) {
  struct Case {
    int style;
    std::uint16_t bits;
  };
  // Each pattern is 16 bits read from the highest down, one bit per pixel. 0xCCCC is 1100 four
  // times, so two pixels on and two off; 0xF8F8 is five on and three off, twice.
  const Case cases[] = {
      {SolidLn, 0xFFFF}, {DottedLn, 0xCCCC}, {CenterLn, 0xFC78}, {DashedLn, 0xF8F8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    SetLineStyle(c.style, 0, 1);
    ASSERT_EQ(GraphResult(), grOk);
    for (bool backwards : {false, true}) {
      ClearDevice();
      // 40 pixels: the pattern wraps and restarts at the first end given.
      if (backwards)
        Line(49, 10, 10, 10);
      else
        Line(10, 10, 49, 10);
      // i counts steps from the first end given, not from the left. Pixel 18 of the dotted line
      // uses bit 15 - 18 % 16 = 13, which is 0 in 0xCCCC, so it stays dark in both directions.
      for (int i = 0; i < 40; ++i) {
        int x = backwards ? 49 - i : 10 + i;
        bool on = ((c.bits >> (15 - i % 16)) & 1) != 0;
        EXPECT_EQ(GetPixel(x, 10), on ? 15 : 0) << "pixel " << i << (backwards ? " back" : "");
      }
      EXPECT_EQ(GetPixel(9, 10), 0);
      EXPECT_EQ(GetPixel(50, 10), 0);
    }
  }
  // A pattern restarts with each line, and steps along the major axis of a steep line.
  SetLineStyle(DottedLn, 0, 1);
  ClearDevice();
  // The first line has two pixels and uses up the two lit bits. If the pattern ran on, the next
  // line would begin with two dark pixels.
  Line(100, 100, 100, 101);
  Line(100, 102, 101, 110);
  // The second line has steps 0 to 8 down y, lit at 0, 1, 4, 5 and 8, which gives rows 102, 103,
  // 106, 107 and 110. Its x moves from 100 to 101 halfway, and the tie at step 4 goes to 101.
  PixelSet expected = {{100, 100}, {100, 101}, {100, 102}, {100, 103},
                       {101, 106}, {101, 107}, {101, 110}};
  EXPECT_EQ(Lit(), expected);
  SetLineStyle(SolidLn, 0, 1);
}

TEST_F(Graph, LinePixelsDoNotDependOnDirection) {
  // The fixed seed makes a run repeatable. Ends may lie some 40 pixels outside the screen, so both
  // clipped and whole lines come up.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> x(-40, 680), y(-40, 520);
  for (int n = 0; n < 200; ++n) {
    int x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
    SCOPED_TRACE(::testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2);
    ClearDevice();
    Line(x1, y1, x2, y2);
    // A copy is needed here, because the clear and the second line overwrite the framebuffer it is
    // compared with.
    const std::vector<std::uint8_t> drawn = Video.pixels;
    ClearDevice();
    Line(x2, y2, x1, y1);
    ASSERT_EQ(Video.pixels, drawn);
    // Wholly on screen: one pixel per step of the longer axis, both ends, 8-connected.
    if (x1 >= 0 && x1 < 640 && x2 >= 0 && x2 < 640 && y1 >= 0 && y1 < 480 && y2 >= 0 && y2 < 480) {
      const PixelSet forward = Lit();
      // From (0, 0) to (5, 3) this gives max(5, 3) + 1 = 6 pixels: the longer axis takes one pixel
      // per step, and the 1 counts the starting end.
      EXPECT_EQ(forward.size(),
                static_cast<std::size_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
      EXPECT_TRUE(forward.count({x1, y1}) && forward.count({x2, y2}));
      for (auto [px, py] : forward) {
        // The last end is left out because a line of a single point has no neighbour to find.
        if (px == x2 && py == y2) continue;
        bool neighbour = false;
        for (int ny = py - 1; ny <= py + 1; ++ny)
          for (int nx = px - 1; nx <= px + 1; ++nx)
            if ((nx != px || ny != py) && forward.count({nx, ny})) neighbour = true;
        EXPECT_TRUE(neighbour) << px << "," << py;
      }
    }
  }
}

TEST_F(Graph, LineIsClippedPerPixel) {
  Line(-100, 5, 100, 5);
  PixelSet expected;
  for (int x = 0; x <= 100; ++x) expected.insert({x, 5});
  EXPECT_EQ(Lit(), expected);
  ClearDevice();
  // The visible part must be the pixels of the whole line, not of a new line begun at the screen's
  // edge.
  Line(-5, -5, 5, 5);
  expected.clear();
  for (int i = 0; i <= 5; ++i) expected.insert({i, i});
  EXPECT_EQ(Lit(), expected);
  ClearDevice();
  // The ends are 4000000000 apart, more than a 32-bit int can hold, so the length has to be worked
  // out in something wider.
  Line(-2000000000, 479, 2000000000, 479);  // far ends: still the visible row only
  EXPECT_EQ(Lit().size(), 640u);
}

TEST_F(Graph, BarFillsTheNormalisedRectangle) {
  // The corners come in the wrong order on both axes. Both edges belong to the bar, so it covers
  // 11 columns by 4 rows.
  Bar(20, 15, 10, 12);
  PixelSet expected;
  for (int y = 12; y <= 15; ++y)
    for (int x = 10; x <= 20; ++x) expected.insert({x, y});
  EXPECT_EQ(Lit(), expected);
  ClearDevice();
  Bar(630, 470, 700, 500);
  // What remains on the screen is columns 630 to 639 and rows 470 to 479, 10 by 10.
  EXPECT_EQ(Lit().size(), 100u);
}

TEST_F(Graph, CircleIsEightFoldSymmetricWithTheRadius) {
  // Radius 0 is included: the circle is then just its centre pixel, which passes the same checks.
  for (int r : {0, 1, 2, 5, 50, 200}) {
    SCOPED_TRACE(r);
    ClearDevice();
    Circle(320, 240, r);
    PixelSet outline = Relative(Lit(), 320, 240);
    for (auto [dx, dy] : outline) {
      // Mirrors across the two axes and the two diagonals; together they make up the eightfold
      // symmetry. The diagonals hold only where the y radius equals the x radius, as on VGA.
      for (std::pair<int, int> p :
           std::initializer_list<std::pair<int, int>>{{-dx, dy}, {dx, -dy}, {dy, dx}, {-dy, -dx}})
        EXPECT_TRUE(outline.count(p)) << dx << "," << dy;
      EXPECT_NEAR(std::hypot(dx, dy), r, 0.75);
    }
    EXPECT_TRUE(outline.count({r, 0}) && outline.count({0, -r}));
    int top = 0, left = 0;
    for (auto [dx, dy] : outline) {
      top = std::min(top, dy);
      left = std::min(left, dx);
    }
    EXPECT_EQ(top, -r);
    EXPECT_EQ(left, -r);
  }
  ClearDevice();
  // A negative radius draws the same circle as its absolute value.
  Circle(320, 240, -50);
  PixelSet negative = Lit();
  ClearDevice();
  Circle(320, 240, 50);
  EXPECT_EQ(Lit(), negative);
}

TEST_F(Graph, CircleUsesTheAspectRatio) {
  struct Case {
    Adapter adapter;
    int r, ry;
  };
  // y radius = r * aspect rounded: EGA 100 * 0.7292, CGA 10 * 0.4167, Herc 30 * 0.6444.
  const Case cases[] = {{Adapter::Ega, 100, 73}, {Adapter::Cga, 10, 4}, {Adapter::Herc, 30, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(AdapterData(c.adapter).name);
    Open(c.adapter);
    Circle(300, 100, c.r);
    PixelSet outline = Relative(Lit(), 300, 100);
    int maxDx = 0, maxDy = 0;
    for (auto [dx, dy] : outline) {
      // Only the two axis mirrors are checked, since with unequal radii swapping dx and dy no
      // longer gives an outline pixel.
      EXPECT_TRUE(outline.count({-dx, dy}) && outline.count({dx, -dy})) << dx << "," << dy;
      maxDx = std::max(maxDx, dx);
      maxDy = std::max(maxDy, dy);
    }
    EXPECT_EQ(maxDx, c.r);
    EXPECT_EQ(maxDy, c.ry);
    EXPECT_TRUE(outline.count({c.r, 0}) && outline.count({0, c.ry}));
    // The full ellipse of the same radii is the same outline.
    ClearDevice();
    // Ellipse takes both radii in pixels and applies no aspect ratio, so the already scaled y
    // radius is passed to match what Circle drew.
    Ellipse(300, 100, 0, 360, c.r, c.ry);
    EXPECT_EQ(Relative(Lit(), 300, 100), outline);
  }
}

TEST_F(Graph, FullArcIsTheOutline) {
  ClearDevice();
  Circle(320, 240, 77);
  PixelSet circle = Lit();
  ClearDevice();
  Ellipse(320, 240, 0, 360, 77, 77);
  EXPECT_EQ(Lit(), circle);
  ClearDevice();
  Ellipse(320, 240, 0, 360, -77, -77);
  EXPECT_EQ(Lit(), circle);
  // A flat ellipse reaches its ends without gaps.
  ClearDevice();
  Ellipse(320, 240, 0, 360, 200, 2);
  PixelSet flat = Relative(Lit(), 320, 240);
  // The outline is only five rows high but 401 columns wide. Stepping along y alone would leave
  // columns empty near the top and bottom, so each column must hold at least one pixel.
  for (int dx = -200; dx <= 200; ++dx) {
    bool column = false;
    for (int dy = -2; dy <= 2; ++dy) column = column || flat.count({dx, dy}) > 0;
    EXPECT_TRUE(column) << dx;
  }
  EXPECT_TRUE(flat.count({200, 0}) && flat.count({-200, 0}) && flat.count({0, 2}));
}

TEST_F(Graph, DegenerateRadii) {
  Ellipse(100, 100, 0, 360, 0, 0);
  EXPECT_EQ(Lit(), (PixelSet{{100, 100}}));
  ClearDevice();
  // With no width the ellipse becomes a vertical line through the centre, from 100 - 3 to 100 + 3.
  Ellipse(100, 100, 0, 360, 0, 3);
  EXPECT_EQ(
      Lit(),
      (PixelSet{{100, 97}, {100, 98}, {100, 99}, {100, 100}, {100, 101}, {100, 102}, {100, 103}}));
  ClearDevice();
  Ellipse(100, 100, 0, 90, 0, 3);  // the upper half and the centre
  EXPECT_EQ(Lit(), (PixelSet{{100, 97}, {100, 98}, {100, 99}, {100, 100}}));
  ClearDevice();
  // The left half of a flat ellipse without its centre. Together with the 0 to 90 case above,
  // which does hold the centre, this fits a centre pixel that counts as lying at angle 0.
  Ellipse(100, 100, 170, 190, 2, 0);
  EXPECT_EQ(Lit(), (PixelSet{{98, 100}, {99, 100}}));
}

TEST_F(Graph, ArcAnglesAreNormalised) {
  const int rx = 60, ry = 40;
  // The left pair is what a caller passes, the right one an equal arc. Whole turns are added or
  // taken away, and an end at or before the start moves on until it lies after it: for {0, -400},
  // -400 + 720 = 320. {0, 720} stays a full outline and doesn't shrink to nothing.
  const std::pair<std::pair<int, int>, std::pair<int, int>> same[] = {
      {{360, 361}, {0, 1}},  {{-90, 0}, {270, 360}}, {{90, 0}, {90, 360}},  {{0, 720}, {0, 360}},
      {{-360, 0}, {0, 360}}, {{725, 730}, {5, 10}},  {{-1, 1}, {359, 361}}, {{350, 10}, {350, 370}},
      {{0, -400}, {0, 320}}, {{10, -700}, {10, 20}},
  };
  for (auto [a, b] : same) {
    SCOPED_TRACE(::testing::Message() << a.first << ".." << a.second);
    ClearDevice();
    Ellipse(320, 240, a.first, a.second, rx, ry);
    PixelSet first = Lit();
    ClearDevice();
    Ellipse(320, 240, b.first, b.second, rx, ry);
    EXPECT_EQ(Lit(), first);
    // Two empty screens would also be equal, so the arc must have drawn something.
    EXPECT_FALSE(first.empty());
  }
  // An arc across 0 degrees is its two parts, the pixel at 0 included.
  ClearDevice();
  Ellipse(320, 240, 350, 360, rx, ry);
  Ellipse(320, 240, 0, 10, rx, ry);
  PixelSet parts = Lit();
  ClearDevice();
  Ellipse(320, 240, 350, 10, rx, ry);
  EXPECT_EQ(Lit(), parts);
  EXPECT_TRUE(parts.count({320 + rx, 240}));
  // Angle 90 is straight up; a quarter is the upper right part of the outline.
  ClearDevice();
  Ellipse(320, 240, 0, 90, rx, ry);
  // Angles run anticlockwise while y grows downwards, so the first quarter has y at or below 240
  // in value.
  for (auto [x, y] : Lit()) EXPECT_TRUE(x >= 320 && y <= 240) << x << "," << y;
}

TEST_F(Graph, OneDegreeArcsCoverTheirPartOfTheOutline) {
  struct Case {
    int rx, ry;
  };
  const Case cases[] = {{3, 3}, {1, 1}, {50, 50}, {230, 230}, {300, 120}, {7, 2}, {0, 5}, {6, 0}};
  const int cx = 320, cy = 240;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rx << "x" << c.ry);
    ClearDevice();
    Ellipse(cx, cy, 0, 360, c.rx, c.ry);
    const PixelSet outline = Lit();
    PixelSet unionOfArcs;
    // Arcs of one degree at each even angle: 0 to 1, 2 to 3, and so on. The last, 360 to 361, is
    // the first one again after a full turn, so it also tests the wrap.
    for (int i = 0; i <= 180; ++i) {
      ClearDevice();
      Ellipse(cx, cy, 2 * i, 2 * i + 1, c.rx, c.ry);
      PixelSet arc = Lit();
      // On a small outline many degrees hold no pixel at all, and the arc must still show one that
      // belongs to the outline.
      ASSERT_FALSE(arc.empty()) << "arc " << i;
      for (auto p : arc) ASSERT_TRUE(outline.count(p)) << "arc " << i;
      // Arcs holding more than a stand-in pixel lie within their angles.
      if (arc.size() > 1 && c.rx > 0 && c.ry > 0) {
        for (auto [x, y] : arc) {
          // The angle is that of the ellipse's parameter, so each offset is scaled by the other
          // radius. For 300 x 120 the pixel (212, -85) gives atan2(25500, 25440), about 45
          // degrees, where the plain direction would be about 22. The minus turns the downward y
          // upwards.
          double a =
              std::atan2(-static_cast<double>(y - cy) * c.rx, static_cast<double>(x - cx) * c.ry) *
              180.0 / 3.14159265358979323846;
          if (a < 0) a += 360.0;
          // Pixels of the last arc come out between 0 and 1 and must be lifted to compare with 360
          // to 361. The limit of 1.5 leaves room for rounding at the end of that degree.
          if (i == 180 && a < 1.5) a += 360.0;
          EXPECT_GE(a, 2 * i - 1e-9);
          EXPECT_LE(a, 2 * i + 1 + 1e-9);
        }
      }
      unionOfArcs.insert(arc.begin(), arc.end());
    }
    ClearDevice();
    // Drawn without clearing in between, the arcs must add up to the same set: a later one takes
    // nothing away from an earlier one.
    for (int i = 0; i <= 180; ++i) Ellipse(cx, cy, 2 * i, 2 * i + 1, c.rx, c.ry);
    EXPECT_EQ(Lit(), unionOfArcs);
  }
}

TEST_F(Graph, TinyArcShowsTheNearestOutlinePixel) {
  // r = 3: (3,0) lies at 0 degrees, (3,-1) at 18.4; 10 is nearer to the second.
  Ellipse(100, 100, 10, 10, 3, 3);
  // 10 degrees is 10 away from the first pixel but only 8.4 from the second. y is 99 because the
  // second lies one row above the centre.
  EXPECT_EQ(Lit(), (PixelSet{{103, 99}}));
  ClearDevice();
  Ellipse(100, 100, 5, 5, 3, 3);  // nearer to the pixel before it
  EXPECT_EQ(Lit(), (PixelSet{{103, 100}}));
  ClearDevice();
  // 359 is 1 degree from the pixel at 0, counted across the wrap; a plain difference would make it
  // 359 and choose the pixel below, at about 341.6.
  Ellipse(100, 100, 359, 359, 3, 3);  // nearest across the wrap
  EXPECT_EQ(Lit(), (PixelSet{{103, 100}}));
}

TEST_F(Graph, ImageLayout) {
  // Four header bytes and one byte per pixel, both corners included: 10 * 5 = 50. The order of the
  // corners doesn't matter.
  EXPECT_EQ(ImageSize(0, 0, 9, 4), 4u + 50u);
  EXPECT_EQ(ImageSize(9, 4, 0, 0), 4u + 50u);
  EXPECT_EQ(ImageSize(5, 5, 5, 5), 5u);
  PutPixel(0, 0, 7);
  PutPixel(1, 1, 9);
  std::vector<std::uint8_t> image(ImageSize(-1, -1, 1, 1));
  GetImage(-1, -1, 1, 1, image.data());
  // The header holds width - 1 and height - 1, low byte first. Row -1 and column -1 lie off the
  // screen and read as 0, so the 7 from (0, 0) lands at 4 + 1 * 3 + 1 = 8 and the 9 from (1, 1) at
  // 4 + 2 * 3 + 2 = 12.
  const std::vector<std::uint8_t> expected = {2, 0, 2, 0, 0, 0, 0, 0, 7, 0, 0, 0, 9};
  EXPECT_EQ(image, expected);
  std::vector<std::uint8_t> wide(ImageSize(0, 0, 299, 0));
  GetImage(0, 0, 299, 0, wide.data());
  // 299 is the width less one and needs both bytes: 0x2B and then 0x01.
  EXPECT_EQ(wide[0], 299 & 0xFF);
  EXPECT_EQ(wide[1], 299 >> 8);
}

TEST_F(Graph, PutImageModes) {
  // Between them the two values hold all four pairings of a screen bit with an image bit, so the
  // five modes give five different results.
  const std::uint8_t screen = 0b1010, value = 0b0110;
  struct Case {
    int mode;
    int expected;
  };
  const Case cases[] = {
      {CopyPut, 0b0110}, {XORPut, 0b1100}, {OrPut, 0b1110}, {AndPut, 0b0010}, {NotPut, 0b1001}};
  // Zeros in the header mean one pixel by one, as it stores each size less one.
  const std::uint8_t image[] = {0, 0, 0, 0, value};
  for (const Case& c : cases) {
    PutPixel(5, 5, screen);
    PutImage(5, 5, image, c.mode);
    EXPECT_EQ(GetPixel(5, 5), c.expected) << c.mode;
  }
  Open(Adapter::Cga);
  // 2 must become 1 before the mode is applied. Inverting it then gives 0; masking with 1 first
  // would turn it into 0, and NotPut would light the pixel.
  const std::uint8_t on[] = {0, 0, 0, 0, 2};
  PutImage(5, 5, on, NotPut);
  EXPECT_EQ(GetPixel(5, 5), 0);
  PutImage(5, 5, on, XORPut);
  EXPECT_EQ(GetPixel(5, 5), 1);
}

TEST_F(Graph, PutImageClipping) {
  // A 3 x 4 image of colour 5.
  std::vector<std::uint8_t> image = {2, 0, 3, 0};
  // The header above stands for 3 columns and 4 rows, and the resize adds the 12 pixel bytes, each
  // 5.
  image.resize(4 + 12, 5);
  struct Case {
    int x, y;
    std::size_t lit;
  };
  // An image that crosses the left, top or right edge isn't drawn at all, while one that crosses
  // the bottom loses only the rows below it: at y = 477 three rows of 3 remain, 9 pixels.
  const Case cases[] = {
      {-1, 10, 0},   {10, -1, 0},  {638, 10, 0},  // left, top, right edge off the screen
      {637, 10, 12}, {0, 0, 12},                  // right edge on the last column
      {10, 477, 9},  {10, 479, 3}, {10, 480, 0},  // cut at the bottom
  };
  for (const Case& c : cases) {
    ClearDevice();
    PutImage(c.x, c.y, image.data(), CopyPut);
    PixelSet lit = Lit();
    EXPECT_EQ(lit.size(), c.lit) << c.x << "," << c.y;
    for (auto [x, y] : lit) EXPECT_TRUE(x >= c.x && x < c.x + 3 && y >= c.y && y < c.y + 4);
  }
}

TEST_F(Graph, XorTwiceRestoresTheScreen) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Herc}) {
    SCOPED_TRACE(AdapterData(adapter).name);
    Open(adapter);
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> colour(0, 255);
    // The screen is filled directly, so the values are masked to colours the adapter can hold, 0
    // to 15 or 0 to 1.
    for (std::uint8_t& p : Video.pixels)
      p = static_cast<std::uint8_t>(colour(random) & GetMaxColor());
    const std::vector<std::uint8_t> before = Video.pixels;
    // Sizes stop at 120, so each fits the low header byte. Positions reach past the edges, which
    // mixes puts that are dropped, cut at the bottom and whole.
    std::uniform_int_distribution<int> size(1, 120), x(-20, GetMaxX() + 5), y(-20, GetMaxY() + 5);
    for (int n = 0; n < 100; ++n) {
      int w = size(random), h = size(random), px = x(random), py = y(random);
      std::vector<std::uint8_t> image = {static_cast<std::uint8_t>(w - 1), 0,
                                         static_cast<std::uint8_t>(h - 1), 0};
      for (int i = 0; i < w * h; ++i) image.push_back(static_cast<std::uint8_t>(colour(random)));
      PutImage(px, py, image.data(), XORPut);
      PutImage(px, py, image.data(), XORPut);
      ASSERT_EQ(Video.pixels, before) << w << "x" << h << " at " << px << "," << py;
    }
  }
}

// Each pixel of an XOR put is the screen's XOR the image's, whatever the image's width and
// wherever it lies on the row (markers narrower than 16 pixels take a path of their own).
TEST_F(Graph, XorPutIsThePixelsXor) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> colour(0, 255);
  for (std::uint8_t& p : Video.pixels) p = static_cast<std::uint8_t>(colour(random) & 15);
  // The widths lie on and around 8 and 16, where code that handles several pixels at once changes
  // its path.
  for (int w : {1, 7, 8, 9, 11, 15, 16, 17, 24}) {
    for (int x : {0, 3, 620, 624, 625, 639 - w + 1}) {
      if (x + w > 640) continue;                           // not drawn at all
      // The image has h + 2 rows. An odd width ends it on the last screen row: w = 9 gives h = 5,
      // y = 473 and rows 473 to 479. An even width puts two rows below: w = 8 gives h = 4, y = 476
      // and rows 476 to 481.
      const int h = 1 + w % 5, y = 480 - h - (w % 2) * 2;  // some at the bottom, some cut by it
      std::vector<std::uint8_t> image = {static_cast<std::uint8_t>(w - 1), 0,
                                         static_cast<std::uint8_t>(h + 1), 0};
      for (int i = 0; i < w * (h + 2); ++i)
        image.push_back(static_cast<std::uint8_t>(colour(random)));
      // The screen isn't restored between puts, so the reference is taken anew for each.
      const std::vector<std::uint8_t> before = Video.pixels;
      PutImage(x, y, image.data(), XORPut);
      for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px) {
          const std::size_t at = static_cast<std::size_t>(py) * 640 + px;
          // Rows of the image below the screen need no test here, since py stops at 479.
          const bool inside = px >= x && px < x + w && py >= y && py < y + h + 2;
          const std::uint8_t want =
              inside
                  ? before[at] ^ (image[4 + static_cast<std::size_t>(py - y) * w + (px - x)] & 15)
                  : before[at];
          ASSERT_EQ(Video.pixels[at], want)
              << w << " wide at " << x << ": pixel " << px << "," << py;
        }
    }
  }
}

TEST_F(Graph, GlyphCellIsWholeInItsColours) {
  struct Case {
    Adapter adapter;
    int cellHeight;
    int fgArg, bgArg;
    int fg, bg;  // as the screen shows them
  };
  // Arguments wider than the adapter's colours are reduced: 0x11 becomes 1 on VGA, and on the
  // two-colour screens 14 and 2 both become 1.
  const Case cases[] = {{Adapter::Vga, 16, 14, 0x11, 14, 1},
                        {Adapter::Ega, 14, 14, 1, 14, 1},
                        {Adapter::Cga, 8, 14, 0, 1, 0},
                        {Adapter::Herc, 14, 2, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(AdapterData(c.adapter).name);
    Open(c.adapter);
    const int column = 3, row = 2, x0 = column * 8, y0 = row * c.cellHeight;
    Video.changed = false;
    DrawGlyphCell(column, row, 'A', c.fgArg, c.bgArg);
    EXPECT_EQ(Video.changedTop, y0);
    EXPECT_EQ(Video.changedBottom, y0 + c.cellHeight - 1);
    // One byte per pixel row, with the highest bit at the left.
    const std::uint8_t* glyph = GlyphRows(c.cellHeight, 'A');
    int fgCount = 0;
    for (int r = 0; r < c.cellHeight; ++r)
      for (int b = 0; b < 8; ++b) {
        bool on = (glyph[r] & (0x80 >> b)) != 0;
        fgCount += on;
        ASSERT_EQ(GetPixel(x0 + b, y0 + r), on ? c.fg : c.bg) << r << "," << b;
      }
    // A check on the font itself: an empty or a filled glyph would agree with the loop above, so
    // the letter must have some ink but less than half the cell.
    EXPECT_GT(fgCount, 10);
    EXPECT_LT(fgCount, 8 * c.cellHeight / 2);
    // With a nonzero background all pixels of the cell are lit, so the count alone shows that
    // nothing was drawn elsewhere: 8 * 16 = 128 on VGA.
    if (c.bg != 0) {
      // Nothing outside the cell: the neighbours still hold 0.
      PixelSet lit = Lit();
      EXPECT_EQ(lit.size(), static_cast<std::size_t>(8 * c.cellHeight));
      EXPECT_EQ(GetPixel(x0 - 1, y0), 0);
      EXPECT_EQ(GetPixel(x0 + 8, y0), 0);
      EXPECT_EQ(GetPixel(x0, y0 + c.cellHeight), 0);
    } else {
      for (auto [x, y] : Lit())
        EXPECT_TRUE(x >= x0 && x < x0 + 8 && y >= y0 && y < y0 + c.cellHeight);
    }
  }
}

TEST_F(Graph, GlyphTable) {
  for (int h : {16, 14, 8}) {
    SCOPED_TRACE(h);
    auto blank = [h](std::uint8_t ch) {
      const std::uint8_t* g = GlyphRows(h, ch);
      return std::all_of(g, g + h, [](std::uint8_t r) { return r == 0; });
    };
    EXPECT_TRUE(blank(' '));
    EXPECT_TRUE(blank(0));
    EXPECT_TRUE(blank(0x85));
    EXPECT_FALSE(blank('A'));
    EXPECT_FALSE(blank(0xE9));  // e acute
    // The accented letter must have a shape of its own and not fall back to the plain e.
    EXPECT_FALSE(std::equal(GlyphRows(h, 'e'), GlyphRows(h, 'e') + h, GlyphRows(h, 0xE9)));
    EXPECT_FALSE(std::equal(GlyphRows(h, 'A'), GlyphRows(h, 'A') + h, GlyphRows(h, 'B')));
  }
}

TEST_F(Graph, ScrollMovesTextRowsUp) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Herc}) {
    SCOPED_TRACE(AdapterData(adapter).name);
    Open(adapter);
    const int cell = Video.mode->cellHeight, width = Video.width;
    // Row 5 holds the text that moves. Rows 2 and 6 border the scrolled rows 3 to 5 and show
    // whether the scroll reaches too far.
    for (int column = 0; column < 80; ++column) {
      DrawGlyphCell(column, 5, 'H', 15, 0);
      DrawGlyphCell(column, 2, 'X', 9, 0);
      DrawGlyphCell(column, 6, 'Y', 10, 0);
    }
    // A pixel in the last text column, which must move up with its row.
    PutPixel(639, 5 * cell + 3, 3);
    // Beyond the 80 columns nothing moves.
    PutPixel(width - 20, 4 * cell + 1, 15);
    // On the 720 wide screen these two lie at 700 and 710, right of the text, and stay. On 640
    // they lie at 620 and 630 and move or get overwritten like the rest.
    PutPixel(width - 10, 5 * cell + 1, 15);
    const std::vector<std::uint8_t> before = Video.pixels;
    Video.changed = false;
    // Rows 4 and 5 move up to 3 and 4, and row 5 is filled with colour 4. The changed range covers
    // all three rows, 48 to 95 with cells 16 high.
    ScrollGraphicsText(3, 5, 4);
    EXPECT_EQ(Video.changedTop, 3 * cell);
    EXPECT_EQ(Video.changedBottom, 6 * cell - 1);
    for (int y = 0; y < Video.height; ++y)
      for (int x = 0; x < width; ++x) {
        const int textRow = y / cell;
        // Pixels outside the scrolled area keep their old value. The rest come from one cell lower
        // in the copy, except for the last row, whose fill colour 4 shows as 1 on a two-colour
        // screen.
        std::uint8_t expected = before[static_cast<std::size_t>(y * width + x)];
        if (x < 640 && (textRow == 3 || textRow == 4))
          expected = before[static_cast<std::size_t>((y + cell) * width + x)];
        else if (x < 640 && textRow == 5)
          expected = GetMaxColor() == 1 ? 1 : 4;
        ASSERT_EQ(GetPixel(x, y), expected) << x << "," << y;
      }
  }
}
