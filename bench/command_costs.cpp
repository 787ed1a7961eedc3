// Cost of the program's commands on the headless device, against the floor of copying one
// 640 x 480 frame in memory.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis_display.h"
#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "bench/bench.h"
#include "bench/figures.h"
#include "mouse/mouse.h"
#include "platform/host/headless/headless.h"
#include "platform/machine/console.h"
#include "platform/machine/graph.h"
#include "platform/machine/platform.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"
#include "shell/graphics_startup.h"
#include "shell/screen_geometry.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The target screen as StartGraphics and StartNewTarget leave it; false without graphics.
bool StartTarget() {
  HeadlessOptions options;
  SelectHeadlessDevice(options);
  PlatformStart();
  int driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  if (GraphResult() != grOk) return false;
  SetScreenGeometry();
  TextColor(15);
  TextBackground(0);
  Calibration.scaleX = Calibration.scaleY = 0.5;
  TargetSetup.range = 100000;
  TargetSetup.moaSize = TargetSetup.range / kMoaDivisor;
  BuildHorizontalLine();
  BuildVerticalLine();
  BuildHitMarker();
  BuildAimMarker();
  MouseReset();
  return true;
}

// A group of n hits spread over the middle of the screen, marked as the command loop does.
void MakeGroup(int n) {
  ResetGroup();
  AimPoint = {320, 240};
  Crosshair = AimPoint;
  RedrawTarget();
  for (int i = 0; i < n; ++i) {
    const std::int16_t x = static_cast<std::int16_t>(220 + (i * 37) % 200);
    const std::int16_t y = static_cast<std::int16_t>(140 + (i * 53) % 200);
    PixelPoint saved = Crosshair;
    Crosshair = {x, y};
    DrawHitMarker(x, y);
    MarkHit();
    Crosshair = saved;
  }
}

// Frame copies per second of memory: the floor that any presented change costs at least. The
// two frames start on pages of their own: where one lay a few bytes past the other's place in
// a page, glibc's copy ran up to twenty times slower on this processor, and the figure followed
// wherever the allocator happened to put them.
double FrameCopyMicroseconds(int frames) {
  constexpr std::size_t kFrame = 640 * 480, kPage = 4096;
  std::vector<std::uint8_t> memory(2 * kFrame + 2 * kPage);
  const auto base = reinterpret_cast<std::uintptr_t>(memory.data());
  std::uint8_t* from = memory.data() + (kPage - base % kPage) % kPage;
  std::uint8_t* to = from + kFrame + kPage;  // kFrame is a whole number of pages
  std::memset(from, 7, kFrame);
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    std::memcpy(to, from, kFrame);
    from[static_cast<std::size_t>(i) % kFrame] ^= to[7];  // keeps the copies alive
  }
  return MicrosecondsSince(start) / frames;
}

void Row(const char* what, double us, double floor) {
  const bool held = Judge(std::string(what) + " (headless)", us < 1000);
  std::printf("  %-42s %9.2f us %8.1f frame copies %7.3f of the 1 ms goal  %s\n", what, us,
              us / floor, us / 1000, Verdict(held));
}

}  // namespace

void BenchCommandCosts(const BenchOptions& options) {
  const int scale = options.smoke ? 20 : 1;
  std::printf("8. Cost per command on the headless device (mean per command)\n");
  if (!StartTarget()) {
    std::printf("  NOTE: InitGraph found no graphics hardware; no command figures\n");
    return;
  }
  const double floor = FrameCopyMicroseconds(2000 / scale);
  std::printf("  %-42s %9.2f us   (the floor)\n", "copy one 640 x 480 frame of bytes", floor);

  for (int hits : {1, 64, 2048}) {
    std::printf(" with %d hit%s on the target\n", hits, hits == 1 ? "" : "s");
    MakeGroup(hits);
    const int steps = 20000 / scale;
    auto start = Clock::now();
    for (int i = 0; i < steps; ++i) MoveCrosshairX(static_cast<std::int16_t>(i % 2 ? -1 : 1));
    Row("crosshair step left/right", MicrosecondsSince(start) / steps, floor);
    start = Clock::now();
    for (int i = 0; i < steps; ++i) MoveCrosshairY(static_cast<std::int16_t>(i % 2 ? -1 : 1));
    Row("crosshair step up/down", MicrosecondsSince(start) / steps, floor);
    start = Clock::now();
    for (int i = 0; i < steps; ++i) MoveCrosshairX(static_cast<std::int16_t>(i % 2 ? -40 : 40));
    Row("large step left/right (40 pixels)", MicrosecondsSince(start) / steps, floor);

    // The mark of hit number `hits`: one square root per earlier hit. Undone after each.
    MakeGroup(hits - 1);
    const GroupStatsRecord saved = GroupStats;
    const int marks = 2000 / scale;
    double total = 0;
    for (int i = 0; i < marks; ++i) {
      Crosshair = {400, 300};
      const auto t = Clock::now();
      DrawHitMarker(Crosshair.x, Crosshair.y);
      MarkHit();
      total += MicrosecondsSince(t);
      DrawHitMarker(Crosshair.x, Crosshair.y);
      HitList.count = static_cast<std::int16_t>(hits - 1);
      GroupStats = saved;
    }
    Crosshair = {320, 240};
    const std::string mark =
        "mark hit " + std::to_string(hits) + " (" + std::to_string(hits - 1) + " earlier)";
    Row(mark.c_str(), total / marks, floor);

    MakeGroup(hits);
    const int redraws = 500 / scale;
    start = Clock::now();
    for (int i = 0; i < redraws; ++i) RedrawTarget();
    Row("RedrawTarget", MicrosecondsSince(start) / redraws, floor);

    // ShowAnalysis waits for a key at its end: the script has one ready for each.
    const int analyses = 200 / scale;
    std::string keys;
    for (int i = 0; i < analyses; ++i) keys += "key 32 ";
    if (hits > 1) HeadlessAppendScript(keys);
    start = Clock::now();
    for (int i = 0; i < analyses; ++i) ShowAnalysis();
    Row(hits == 1 ? "ShowAnalysis (one hit: a beep only)" : "ShowAnalysis",
        MicrosecondsSince(start) / analyses, floor);
    if (hits > 1) HeadlessAppendScript(keys);
    start = Clock::now();
    for (int i = 0; i < analyses; ++i) {
      ShowAnalysis();
      RedrawTarget();
    }
    Row("command V (ShowAnalysis, RedrawTarget)", MicrosecondsSince(start) / analyses, floor);
  }
  CloseGraph();
}
