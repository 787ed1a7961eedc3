// The program's spine, run whole on the headless device.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine/scan_codes.h"
#include "tests/program_runner.h"

namespace {

// A calibrated start: title key, range 100, no comments, the command summary dismissed.
const char kReady[] = "key 32 type \"100\" enter enter key 32 ";

const char kBanner[] =
    "Grupmark: Grupmark Software for DOS\n"
    " Version 1.00; released Sunday, 14-Nov-1993\n"
    "\n"
    "         Touch any key to proceed...\n";

}  // namespace

TEST(Shell, EscapeWithNoHitsEndsWithCodeZeroAndGoodbye) {
  ProgramRun run =
      RunScripted(WithScript(std::string(kReady) + "key 77 esc"), [](const std::string& dir) {
        Calibrated(0, 320, 240)(dir);
        WriteWholeFile(dir + "/session.inf", "an earlier run\r\n");
      });
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, std::string(kBanner) + kGoodbye);
  EXPECT_EQ(run.File("session.inf"), "");
  EXPECT_EQ(run.events, "");  // no analysis of a single hit at the end
}

TEST(Shell, KeyMapReachesTheSameCommandFromEveryTwin) {
  // Each row: the keys of one command; every one of them must leave the same screen.
  const std::vector<std::vector<std::string>> commands = {
      {"key 69", "key 101", "key 56", Ext(kScanUp)},            // up
      {"key 88", "key 120", "key 50", Ext(kScanDown)},          // down
      {"key 83", "key 115", "key 52", Ext(kScanLeft)},          // left
      {"key 68", "key 100", "key 54", Ext(kScanRight)},         // right
      {"key 82", "key 114", "key 57", Ext(kScanPageUp)},        // large up
      {"key 67", "key 99", "key 51", Ext(kScanPageDown)},       // large down
      {"key 65", "key 97", "key 55", Ext(kScanHome)},           // large left
      {"key 70", "key 102", "key 49", Ext(kScanEnd)},           // large right
      {"key 84 key 100", "key 116 key 100", "key 53 key 100"},  // aim point, then a step
      {"key 100 key 90", "key 100 key 122", "key 100 key 48"},  // a step, then zero
      {"key 77", "key 109", "key 13"},                          // mark
  };
  for (const auto& twins : commands) {
    std::vector<std::uint8_t> first;
    for (const std::string& keys : twins) {
      ProgramRun run = RunScripted(
          WithScript(std::string(kReady) + "key 101 key 100 " + keys + " snap s.png esc"),
          Calibrated(0, 320, 240));
      ASSERT_EQ(run.exitCode, 0) << keys << run.errors;
      SavedScreen screen = LoadScreen(run.dir + "/s.png");
      ASSERT_EQ(screen.width, 640) << keys;
      if (first.empty())
        first = screen.pixels;
      else
        EXPECT_EQ(screen.pixels, first) << keys << " differs from " << twins[0];
    }
  }
}

TEST(Shell, LargeStepsFollowTheScreenSize) {
  struct Case {
    Adapter adapter;
    int width, height;
  };
  const std::vector<Case> cases = {{Adapter::Vga, 640, 480},
                                   {Adapter::Ega, 640, 350},
                                   {Adapter::Cga, 640, 200},
                                   {Adapter::Herc, 720, 348}};
  for (const Case& c : cases) {
    // Centre at (width / 2, height / 2); one large step right and one down.
    ProgramRun run =
        RunScripted(WithScript(std::string(kReady) + "key 102 key 99 snap s.png esc", c.adapter),
                    Calibrated(0, 320, 240));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    SavedScreen screen = LoadScreen(run.dir + "/s.png");
    ASSERT_EQ(screen.width, c.width);
    ASSERT_EQ(screen.height, c.height);
    const int x = c.width / 2 + c.width / 16, y = c.height / 2 + c.height / 16;
    // The lines cross with a one-pixel gap at (x, y).
    EXPECT_EQ(screen.At(x, y), 0) << c.width;
    EXPECT_NE(screen.At(x, y + 1), 0) << c.width;
    EXPECT_NE(screen.At(x + 1, y), 0) << c.width;
    EXPECT_NE(screen.At(x, c.height - 1), 0) << c.width;
    EXPECT_NE(screen.At(c.width - 1, y), 0) << c.width;
  }
}

TEST(Shell, OtherKeysShowTheCommandSummaryAndRedraw) {
  const std::vector<std::string> keys = {"key 81", "key 32", "key 8", "ext 59",
                                         "ext 82", "ext 83", "key 63"};
  for (const std::string& key : keys) {
    ProgramRun run = RunScripted(
        WithScript(std::string(kReady) + key + " snap help.png key 32 snap after.png esc"),
        Calibrated(0, 320, 240));
    ASSERT_EQ(run.exitCode, 0) << key << run.errors;
    const std::string help = run.dir + "/help.png";
    // The vertical line crosses the text rows further right.
    EXPECT_EQ(ScreenRow(help, 1).substr(0, 33), "           COMMAND SUMMARY       ") << key;
    EXPECT_EQ(ScreenRow(help, 2).substr(0, 33), std::string(33, ' ')) << key;
    EXPECT_EQ(ScreenRow(help, 3).substr(0, 33), " T: put aim point at crosshairs  ") << key;
    EXPECT_EQ(ScreenRow(help, 8).substr(0, 33), " ESCAPE:  Exits program          ") << key;
    EXPECT_EQ(ScreenRow(help, 24).substr(0, 16), "Touch any key...") << key;
    // The redraw removes the text: only the lines and the aim marker remain, the lines
    // cancelling the 16 marker pixels they cross.
    SavedScreen after = LoadScreen(run.dir + "/after.png");
    int lit = 0;
    for (unsigned char p : after.pixels) lit += p != 0;
    EXPECT_EQ(lit, 639 + 479 + 56 - 2 * 16) << key;
  }
}

TEST(Shell, AnExtendedKeyAtTheAnyKeyPromptLeavesNothingBehind) {
  // F1 shows the summary; F2 dismisses it whole; then M marks one hit.
  ProgramRun run =
      RunScripted(WithScript(std::string(kReady) + "ext 59 ext 60 key 77 snap s.png esc"),
                  Calibrated(0, 320, 240));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ScreenRow(run.dir + "/s.png", 1).substr(0, 1), "1");
}

TEST(Shell, TitleKeyIsTheFirstCharacterOfTheNextAnswer) {
  // "5" at the title, then "0" typed: the range is 50.
  ProgramRun run = RunScripted(
      WithScript("key 53 type \"0\" enter type \"five\" enter key 32 key 77 key 100 key 77 "
                 "esc key 32"),
      Calibrated(0, 320, 240));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.File("session.inf").find("Range:  50.00 metres."), std::string::npos)
      << run.File("session.inf");
}

TEST(Shell, StartUpFailures) {
  HeadlessOptions failing = WithScript("key 32");
  failing.failingDriver = 2;  // HERC
  ProgramRun driver = RunScripted(failing);
  EXPECT_EQ(driver.exitCode, 1);
  EXPECT_EQ(driver.output, std::string(kBanner) + "Could not register driver:Herc\n" + kGoodbye);

  ProgramRun none = RunScripted(WithScript("key 32", Adapter::None));
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.output,
            std::string(kBanner) + "InitGraph error:Graphics hardware not detected\n" + kGoodbye);
  EXPECT_FALSE(none.HasFile("session.inf"));
  EXPECT_FALSE(none.HasFile("grupmark.msr"));
}

TEST(Shell, RangeOfZeroOrLessEndsAfterAKey) {
  for (const char* range : {"0", "-5"}) {
    ProgramRun run = RunScripted(
        WithScript(std::string("key 32 type \"") + range + "\" enter snap bye.png key 32"),
        Calibrated(0, 320, 240));
    EXPECT_EQ(run.exitCode, 0) << range;
    EXPECT_EQ(ScreenRow(run.dir + "/bye.png", 24).substr(0, 16), "Touch any key...");
    EXPECT_TRUE(EndsWith(run.output, kGoodbye));
    EXPECT_EQ(run.File("session.inf"), "");
  }
}

TEST(Shell, OutOfMemoryForASpriteIsRunTimeError203) {
  ProgramRun run =
      RunScripted(WithScript(std::string(kReady) + "esc"), Calibrated(0, 320, 240), 100);
  EXPECT_EQ(run.exitCode, 203);
  EXPECT_NE(run.output.find(std::string(kGoodbye) + "Runtime error 203 at "), std::string::npos)
      << run.output;
}

TEST(Shell, ScriptRunningDryFailsClearly) {
  ProgramRun run = RunScripted(WithScript("key 32"), Calibrated(0, 320, 240));
  EXPECT_EQ(run.exitCode, kScriptRanDry);
  EXPECT_NE(run.errors.find("ran dry"), std::string::npos);
}

TEST(Shell, AFullListRefusesTheMarkAndTheScreenStaysInStep) {
  // 2048 hits on one pixel (their markers cancel in pairs), then one more.
  const std::string marks(2048, 'M');
  ProgramRun run = RunScripted(WithScript(std::string(kReady) + "type \"" + marks +
                                          "\" snap full.png key 100 key 77 snap after.png "
                                          "key 115 snap back.png esc key 32"),
                               Calibrated(0, 320, 240));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(LoadScreen(run.dir + "/full.png").pixels, LoadScreen(run.dir + "/back.png").pixels);
  EXPECT_EQ(ScreenRow(run.dir + "/after.png", 1).substr(0, 4), "2048");
  EXPECT_EQ(run.events, "tone 440\ndelay 10\ntone 0\n");  // the refused mark
  EXPECT_NE(run.File("session.inf").find("\r\n2048 impacts measured in this group\r\n"),
            std::string::npos);
}

TEST(Shell, TheCrosshairsFollowTheMouseAndEachPressMarksOneHit) {
  // Held over several polls, a press marks once; a keyboard move then stays where the key put it.
  ProgramRun run = RunScripted(
      WithScript(std::string(kReady) +
                 "move 100 90 press 1 idle 3 release 1 idle 2 move 200 150 press 2 release 2 "
                 "move 900 900 idle 2 snap edge.png key 120 idle 3 snap key.png esc key 32"),
      Calibrated(0, 320, 240));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string report = run.File("session.inf");
  EXPECT_NE(report.find("2 impacts measured in this group"), std::string::npos) << report;
  EXPECT_NE(report.find("Horizontal Spread:      100.00;"), std::string::npos) << report;
  EXPECT_NE(report.find("Vertical Spread:         60.00;"), std::string::npos) << report;
  // The mouse stops at the edge: no wrap-around.
  SavedScreen edge = LoadScreen(run.dir + "/edge.png");
  ASSERT_EQ(edge.width, 640);
  EXPECT_NE(edge.At(639, 10), 0);
  EXPECT_NE(edge.At(10, 479), 0);
  // X wraps the line from the bottom row to the top one, and the polls leave it there.
  SavedScreen key = LoadScreen(run.dir + "/key.png");
  EXPECT_NE(key.At(10, 0), 0);
  EXPECT_EQ(key.At(10, 479), 0);
}
