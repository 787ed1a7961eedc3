// The mouse module against the emulated driver, interrupt vector and BIOS data area.
#include <gtest/gtest.h>

#include <vector>

#include "mouse/mouse.h"
#include "platform/machine/adapters.h"
#include "platform/machine/graph.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/mouse_driver.h"
#include "platform/machine/video.h"
#include "tests/headless_fixture.h"

namespace {

// Only sets up the emulated machine; the mouse module learns of it at the next MouseReset. The
// buttons are released too, so that no case starts with a press left by the one before.
void WithDriver(MouseVector vector, std::uint16_t resetAnswer = 0xFFFF) {
  MachineConfig.mouseVector = vector;
  MachineConfig.mouseResetAnswer = resetAnswer;
  MouseDriver.buttons = 0;
}

}  // namespace

TEST(Mouse, PressLatching) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> buttons;  // state at each poll
    std::vector<bool> clicked;           // MouseClicked after each poll
  };
  // Any change to a state with a button down latches, even a release: from 3 to 1 one button goes
  // up, yet the second poll clicks. An unchanged state or 0 does not.
  const std::vector<Case> cases = {
      {"held over many polls latches once", {1, 1, 1, 1}, {true, false, false, false}},
      {"none to one", {0, 1}, {false, true}},
      {"one to two", {1, 3}, {true, true}},
      {"two to one", {3, 1}, {true, true}},
      {"to none latches nothing", {1, 0, 0}, {true, false, false}},
      {"press, release, press", {1, 0, 2}, {true, false, true}},
  };
  StartHeadlessGraphics();
  for (const Case& c : cases) {
    WithDriver(MouseVector::Driver);
    // The reset forgets the last polled state. Without it "one to two", which starts at 1, would
    // follow a case that ended at 1 and its first poll would not click.
    MouseReset();
    ASSERT_TRUE(MousePresent);
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
      MouseDriver.buttons = c.buttons[i];
      MousePoll();
      EXPECT_EQ(MouseClicked(), c.clicked[i]) << c.name << " at poll " << i;
    }
  }
}

TEST(Mouse, ButtonHeldAtTheFirstPollAfterAResetLatches) {
  StartHeadlessGraphics();
  WithDriver(MouseVector::Driver);
  // Pressed before the reset, so the reset itself runs with the button down and must still leave
  // the latch clear.
  MouseDriver.buttons = 1;
  MouseReset();
  EXPECT_FALSE(MouseClickLatch);
  MousePoll();
  EXPECT_TRUE(MouseClicked());
  EXPECT_FALSE(MouseClicked());
  MouseDriver.buttons = 0;
}

TEST(Mouse, MoveToClampsWhileTheDriverGetsTheValuesAsPassed) {
  StartHeadlessGraphics();
  WithDriver(MouseVector::Driver);
  MouseReset();
  MouseMoveTo(700, -5);
  EXPECT_EQ(MouseX, 639);
  EXPECT_EQ(MouseY, 0);
  EXPECT_EQ(MouseDriver.requestedX, 700);
  EXPECT_EQ(MouseDriver.requestedY, -5);
}

TEST(Mouse, DefaultsFollowTheVideoMode) {
  struct Case {
    std::uint8_t mode;
    int maxX, maxY;
  };
  const std::vector<Case> cases = {{0x03, 640, 200}, {0x07, 640, 200}, {0x00, 640, 200},
                                   {0x0F, 639, 349}, {0x10, 639, 349}, {0x11, 639, 479},
                                   {0x12, 639, 479}, {0x06, 639, 199}, {0x40, 639, 199}};
  StartHeadlessGraphics();
  const std::uint8_t saved = Video.biosMode;
  for (const Case& c : cases) {
    // Only the mode byte changes while the graphics stay as they are, so the limits must come from
    // that byte alone. It is put back after the loop.
    Video.biosMode = c.mode;
    MouseSetDefaults();
    EXPECT_EQ(MouseMinX, 0);
    EXPECT_EQ(MouseMinY, 0);
    EXPECT_EQ(MouseMaxX, c.maxX) << "mode " << int(c.mode);
    EXPECT_EQ(MouseMaxY, c.maxY) << "mode " << int(c.mode);
  }
  Video.biosMode = saved;
}

TEST(Mouse, TextModeResetGivesTheWholeTextScreen) {
  StartHeadlessGraphics();
  CloseGraph();
  WithDriver(MouseVector::Driver);
  MouseReset();
  // In text mode the limits are the full 640 and 200, not one less, and at 8 units a cell they
  // give 80 columns and 25 rows.
  EXPECT_EQ(MouseMaxX, 640);
  EXPECT_EQ(MouseMaxY, 200);
  EXPECT_EQ(MouseColumns, 80);
  EXPECT_EQ(MouseRows, 25);
}

TEST(Mouse, HerculesLeavesTheTextModeByteAndSoTheTextLimits) {
  StartHeadlessGraphics(Adapter::Herc);
  WithDriver(MouseVector::Driver);
  MouseReset();
  EXPECT_EQ(MouseMaxX, 640);
  EXPECT_EQ(MouseMaxY, 200);
  StartHeadlessGraphics(Adapter::Vga);
}

TEST(Mouse, WithoutADriver) {
  struct Case {
    const char* name;
    MouseVector vector;
    std::uint16_t answer;
    int x, y;
  };
  const std::vector<Case> cases = {{"null vector", MouseVector::Null, 0xFFFF, 0, 0},
                                   {"empty handler", MouseVector::Iret, 0xFFFF, 0, 0},
                                   {"reset answers 0", MouseVector::Driver, 0, 319, 239}};
  StartHeadlessGraphics();
  for (const Case& c : cases) {
    WithDriver(c.vector, c.answer);
    // A position that would show up in MouseX if the module took it from a driver it had found
    // absent. Where the reset answers 0 the position is instead the middle of the screen, 639 / 2
    // = 319 and 479 / 2 = 239.
    MouseDriver.x = 100;
    MouseReset();
    EXPECT_FALSE(MousePresent) << c.name;
    EXPECT_EQ(MouseX, c.x) << c.name;
    EXPECT_EQ(MouseY, c.y) << c.name;
    MouseDriver.buttons = 1;
    MousePoll();
    EXPECT_FALSE(MouseClicked()) << c.name;
    // Moves are still clamped with no mouse present: 700 becomes 639.
    MouseMoveTo(700, 10);
    EXPECT_EQ(MouseX, 639) << c.name;
    MouseDriver.buttons = 0;
  }
  WithDriver(MouseVector::Driver);
  MouseReset();
}
