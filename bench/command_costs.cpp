// Cost of the program's commands on the headless device, against the floor of copying one
// 640 x 480 frame in memory.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/analysis_display.h"
#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "bench/bench.h"
#include "mouse/mouse.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "screen/crosshair.h"
#include "screen/sprites.h"
#include "shell/graphics_startup.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsPer(int repeats, Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeats;
}

void StartTarget() {
  HeadlessOptions options;
  SelectHeadlessDevice(options);
  PlatformStart();
  int driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  ScreenGeometry.maxX = static_cast<std::int16_t>(GetMaxX());
  ScreenGeometry.maxY = static_cast<std::int16_t>(GetMaxY());
  ScreenGeometry.centerX = static_cast<std::int16_t>((ScreenGeometry.maxX + 1) / 2);
  ScreenGeometry.centerY = static_cast<std::int16_t>((ScreenGeometry.maxY + 1) / 2);
  ScreenGeometry.promptRow = 24;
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
}

// A group of n hits spread over the middle of the screen, as marked by the user.
void MakeGroup(int n) {
  ResetGroup();
  AimPoint = {320, 240};
  for (int i = 0; i < n; ++i) {
    Crosshair = {static_cast<std::int16_t>(220 + (i * 37) % 200),
                 static_cast<std::int16_t>(140 + (i * 53) % 200)};
    DrawHitMarker(Crosshair.x, Crosshair.y);
    MarkHit();
  }
  Crosshair = {320, 240};
  RedrawTarget();
}

}  // namespace

void BenchCommandCosts() {
  StartTarget();
  std::printf("Cost per command on the headless device (microseconds, mean)\n");

  std::vector<std::uint8_t> copy(Video.pixels.size());
  const int frames = 2000;
  auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    std::memcpy(copy.data(), Video.pixels.data(), copy.size());
    Video.pixels[static_cast<std::size_t>(i) % Video.pixels.size()] ^= copy[7];
  }
  const double floor = MicrosecondsPer(frames, start);
  std::printf("  %-44s %10.2f   (the floor)\n", "copy one 640 x 480 frame", floor);

  for (int hits : {1, 64, 2048}) {
    std::printf(" with %d hit%s\n", hits, hits == 1 ? "" : "s");
    MakeGroup(hits);
    const int steps = 20000;
    start = Clock::now();
    for (int i = 0; i < steps; ++i) MoveCrosshairX(static_cast<std::int16_t>(i % 2 ? -1 : 1));
    double us = MicrosecondsPer(steps, start);
    std::printf("  %-44s %10.2f   %6.2f frames\n", "crosshair step", us, us / floor);

    // The mark of the last hit: one square root per earlier hit.
    MakeGroup(hits - 1);
    const GroupStatsRecord saved = GroupStats;
    const int marks = 2000;
    double total = 0;
    for (int i = 0; i < marks; ++i) {
      Crosshair = {400, 300};
      auto t = Clock::now();
      DrawHitMarker(Crosshair.x, Crosshair.y);
      MarkHit();
      total += std::chrono::duration<double, std::micro>(Clock::now() - t).count();
      DrawHitMarker(Crosshair.x, Crosshair.y);
      HitList.count = static_cast<std::int16_t>(hits - 1);
      GroupStats = saved;
    }
    us = total / marks;
    std::printf("  %-44s %10.2f   %6.2f frames\n",
                hits == 1 ? "mark the first hit" : "mark a hit (one root per earlier hit)", us,
                us / floor);

    MakeGroup(hits);
    const int redraws = 500;
    start = Clock::now();
    for (int i = 0; i < redraws; ++i) RedrawTarget();
    us = MicrosecondsPer(redraws, start);
    std::printf("  %-44s %10.2f   %6.2f frames\n", "RedrawTarget", us, us / floor);

    const int analyses = 200;
    std::string keys;
    for (int i = 0; i < analyses; ++i) keys += "key 32 ";
    if (hits > 1) HeadlessAppendScript(keys);
    start = Clock::now();
    for (int i = 0; i < analyses; ++i) ShowAnalysis();
    us = MicrosecondsPer(analyses, start);
    std::printf("  %-44s %10.2f   %6.2f frames%s\n", "ShowAnalysis", us, us / floor,
                hits == 1 ? "   (one hit: the beep alone)" : "");
  }
  CloseGraph();
}
