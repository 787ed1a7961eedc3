#include "tests/headless_fixture.h"

#include <string>

#include "mouse/mouse.h"
#include "platform/console.h"
#include "platform/device.h"
#include "platform/graph.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "screen/sprites.h"
#include "shell/graphics_startup.h"
#include "tests/program_runner.h"

void StartHeadlessGraphics(Adapter adapter) {
  static bool started = false;
  if (!started) {
    HeadlessOptions options;
    options.adapter = adapter;
    SelectHeadlessDevice(options);
    PlatformStart();
    MouseInit();
    started = true;
  }
  HeadlessOptions options;
  options.adapter = adapter;
  SelectHeadlessDevice(options);
  if (Video.graphics) CloseGraph();
  int driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  GraphResult();
  ScreenGeometry.maxX = static_cast<std::int16_t>(GetMaxX());
  ScreenGeometry.maxY = static_cast<std::int16_t>(GetMaxY());
  ScreenGeometry.centerX = static_cast<std::int16_t>((ScreenGeometry.maxX + 1) / 2);
  ScreenGeometry.centerY = static_cast<std::int16_t>((ScreenGeometry.maxY + 1) / 2);
  ScreenGeometry.promptRow = 24;
  TextColor(15);
  TextBackground(0);
  static Adapter built = Adapter::None;
  if (built != adapter && adapter == Adapter::Vga && HorizontalLine == nullptr) {
    BuildHorizontalLine();
    BuildVerticalLine();
    BuildHitMarker();
    BuildAimMarker();
    built = adapter;
  }
}

std::string ConsoleRow(int row) {
  std::string text;
  if (!Video.graphics) {
    for (int col = 0; col < kTextColumns; ++col)
      text.push_back(static_cast<char>(TextScreen.cells[row - 1][col].ch));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // What the screen shows: each cell read back through the glyphs.
  return TextRow(Video.pixels, Video.width, Video.height, Video.mode->cellHeight, row);
}
