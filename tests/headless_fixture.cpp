/*
 * Brings the program up to an open graphics screen inside the test process, without RunProgram,
 * and reads rows of text back from it. The device must be selected before the platform starts, and
 * the sprites are built last, once the screen geometry is set.
 */
#include "tests/headless_fixture.h"

#include <string>

#include "mouse/mouse.h"
#include "platform/host/headless/headless.h"
#include "platform/machine/console.h"
#include "platform/machine/graph.h"
#include "platform/machine/platform.h"
#include "platform/machine/video.h"
#include "screen/sprites.h"
#include "shell/screen_geometry.h"
#include "shell/shell.h"
#include "tests/program_runner.h"

void StartHeadlessGraphics(Adapter adapter) {
  ResetProgram();
  HeadlessOptions options;
  options.adapter = adapter;
  SelectHeadlessDevice(options);
  PlatformStart();
  MouseInit();
  int driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  GraphResult();
  SetScreenGeometry();
  TextColor(15);
  TextBackground(0);
  BuildHorizontalLine();
  BuildVerticalLine();
  BuildHitMarker();
  BuildAimMarker();
}

std::string ConsoleRow(int row) {
  std::string text;
  if (!Video.graphics) {
    // Rows count from 1, the cells from 0. Trailing blanks are cut below, so a blank row gives an
    // empty string.
    for (int col = 0; col < kTextColumns; ++col)
      text.push_back(static_cast<char>(TextScreen.cells[row - 1][col].ch));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // What the screen shows: each cell read back through the glyphs.
  return TextRow(Video.pixels, Video.width, Video.height, Video.mode->cellHeight, row);
}
