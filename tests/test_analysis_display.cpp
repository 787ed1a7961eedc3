// Target set-up and the analysis overlay, in-process on the headless screen.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "analysis/analysis_display.h"
#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "mouse/mouse.h"
#include "platform/host/headless/headless.h"
#include "platform/machine/graph.h"
#include "platform/machine/video.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"
#include "shell/graphics_startup.h"
#include "tests/headless_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels an ellipse outline (or the 181 one-degree arcs) covers, drawn on a blank screen.
Pixels Outline(int cx, int cy, int r, bool arcs) {
  // The outline is drawn on the live screen, the one GetPixel reads, so its contents are put aside
  // here and put back before the return.
  const std::vector<std::uint8_t> saved = Video.pixels;
  ClearDevice();
  // Arc i runs from 2i to 2i + 1 degrees, so a one-degree gap follows each; the last, 360 to 361,
  // falls on the first again.
  if (arcs)
    for (int i = 0; i <= 180; ++i) Ellipse(cx, cy, 2 * i, 2 * i + 1, r, r);
  else
    Ellipse(cx, cy, 0, 360, r, r);
  Pixels lit;
  for (int y = 0; y < Video.height; ++y)
    for (int x = 0; x < Video.width; ++x)
      if (GetPixel(x, y) != 0) lit.insert({x, y});
  Video.pixels = saved;
  return lit;
}

// Looks at the screen as it stands and asks only that these pixels are not 0. Other lit pixels do
// not matter, and an empty set passes.
bool AllLit(const Pixels& pixels) {
  for (auto [x, y] : pixels)
    if (GetPixel(x, y) == 0) return false;
  return true;
}

// MarkHit takes no argument, so the place of the hit reaches it through Crosshair, which has to be
// set first.
void MarkAt(int x, int y) {
  Crosshair = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  DrawHitMarker(Crosshair.x, Crosshair.y);
  MarkHit();
}

}  // namespace

TEST(TargetSetup, RangeBecomesLengthAndMinuteOfAngle) {
  StartHeadlessGraphics();
  struct Case {
    MeasuringSystem system;
    std::string typed;
    double range, moa;
    const char* comments;
  };
  const std::string longLine(100, 'c');
  // System 0 turns metres into millimetres (100 * 1000 = 100000), system 1 yards into inches (100
  // * 36 = 3600). Dividing by about 3437.75 gives the minute of angle, 29.0888 and 1.0472. A null
  // comment marks the row that expects longLine cut to 79 characters.
  const std::vector<Case> cases = {
      {0, "type \"100\" enter enter", 100000, 29.0888, "NoComments"},
      {1, "type \"100\" enter type \"Club match\" enter", 3600, 1.04720, "Club match"},
      {0, "type \"2.5e1\" enter type \"   \" enter", 25000, 7.27220, "   "},
      {0, "type \"7\" enter type \"" + longLine + "\" enter", 7000, 2.03622, nullptr},
  };
  for (const Case& c : cases) {
    Calibration.system = c.system;
    HitList.count = 0;
    // The answers are queued before the call because StartNewTarget asks its questions and reads
    // them before it returns.
    HeadlessAppendScript(c.typed);
    StartNewTarget();
    EXPECT_DOUBLE_EQ(TargetSetup.range, c.range) << c.typed;
    EXPECT_NEAR(TargetSetup.moaSize, c.moa, 5e-5) << c.typed;
    EXPECT_EQ(TargetSetup.comments, c.comments ? std::string(c.comments) : longLine.substr(0, 79));
    EXPECT_EQ(HitList.count, 0);
    EXPECT_EQ(AimPoint.x, 320);
    EXPECT_EQ(AimPoint.y, 240);
    EXPECT_EQ(Crosshair.x, 320);
    EXPECT_EQ(Crosshair.y, 240);
    EXPECT_EQ(MouseX, 320);
    EXPECT_EQ(MouseY, 200);  // clamped to the text-mode limits until the graphics reset
  }
}

TEST(AnalysisDisplay, OverlayOfTheWorkedExample) {
  StartHeadlessGraphics();
  Calibration.system = 0;
  Calibration.scaleX = Calibration.scaleY = 0.5;
  TargetSetup.range = 100000;
  TargetSetup.moaSize = TargetSetup.range / kMoaDivisor;
  ResetGroup();
  AimPoint = {320, 240};
  Crosshair = {320, 240};
  RedrawTarget();
  MarkAt(330, 230);
  MarkAt(336, 236);
  MarkAt(326, 244);
  // The panel waits for a key, so the one that dismisses it must be queued before ShowAnalysis is
  // called.
  HeadlessAppendScript("key 32");
  ShowAnalysis();
  // The hits average 992 / 3 = 330.67 across and 710 / 3 = 236.67 down; the crosshair lands on the
  // whole pixel below, (330, 236).
  EXPECT_EQ(Crosshair.x, 330);
  EXPECT_EQ(Crosshair.y, 236);
  // The crosshair's vertical line crosses the rows at column 42.
  EXPECT_EQ(ConsoleRow(1).substr(0, 18), "3      MM     MOA ");
  // From (330, 236) the hits lie 6, 6 and 8.94 pixels away, 6.98 on average. At 0.5 mm a pixel
  // that is 3.49 mm, and 3.49 / 29.09 is 0.12 minutes of angle.
  EXPECT_EQ(ConsoleRow(6).substr(0, 18), "MR:   3.49;   0.12");
  EXPECT_EQ(ConsoleRow(24).substr(0, 18), "Touch any key...  ");
  // Mean radius 3.49 mm is 7 pixels; the extreme radius 4.47 mm is 9, drawn as arcs.
  EXPECT_TRUE(AllLit(Outline(330, 236, 7, false)));
  // A neighbouring radius must not be fully lit; without this, a screen lit all over would pass
  // too.
  EXPECT_FALSE(AllLit(Outline(330, 236, 6, false)));
  EXPECT_TRUE(AllLit(Outline(330, 236, 9, true)));
  EXPECT_FALSE(AllLit(Outline(330, 236, 10, false)));
  // The dotted group box and the dashed extreme-spread line from (326, 244) to (336, 236).
  EXPECT_NE(GetPixel(326, 230), 0);
  EXPECT_NE(GetPixel(326, 244), 0);
}

TEST(AnalysisDisplay, RadiiRoundHalfAwayFromZeroAndStayDefined) {
  struct Case {
    double pixels;
    int radius;
  };
  // The results stay within plus or minus 32767, the range of a signed 16-bit number, and NaN
  // becomes 0. Converting a double that does not fit an integer type is undefined in C++, so such
  // values need handling before the conversion.
  const std::vector<Case> cases = {{6.98, 7},
                                   {2.5, 3},
                                   {2.49, 2},
                                   {0, 0},
                                   {-2.5, -3},
                                   {1e9, 32767},
                                   {-1e9, -32767},
                                   {std::numeric_limits<double>::quiet_NaN(), 0},
                                   {std::numeric_limits<double>::infinity(), 32767}};
  for (const Case& c : cases) EXPECT_EQ(RoundRadius(c.pixels), c.radius) << c.pixels;
}

TEST(AnalysisDisplay, OneHitOnlyBeeps) {
  StartHeadlessGraphics();
  ResetGroup();
  Crosshair = {100, 100};
  AimPoint = {320, 240};
  RedrawTarget();
  MarkAt(100, 100);
  const std::vector<std::uint8_t> before = Video.pixels;
  // The log already holds earlier events, so its length now marks where those of ShowAnalysis
  // begin.
  const std::string log = HeadlessEventLog();
  ShowAnalysis();
  EXPECT_EQ(HeadlessEventLog().substr(log.size()), "tone 440\ndelay 10\ntone 0\n");
  EXPECT_EQ(Video.pixels, before);
  EXPECT_EQ(Crosshair.x, 100);
}
