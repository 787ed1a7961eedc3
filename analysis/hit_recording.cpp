/*
 * Keeps the hits of the current target in marking order, together with statistics that are updated
 * at each mark. MarkHit stores the crosshair position and lets CountHit fold it into GroupStats;
 * UndoLastHit empties the statistics and replays the hits that remain. ResetGroup has to run
 * before the first mark, and the calibration must be set by then for the lengths to mean anything.
 */
#include "analysis/hit_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/calibration.h"
#include "platform/machine/console.h"
#include "screen/crosshair.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"

HitListRecord HitList;
GroupStatsRecord GroupStats;

void ResetGroup() {
  GroupStats.sumX = 0;
  GroupStats.sumY = 0;
  HitList.count = 0;
  GroupStats.hitMaxY = 0;
  // Minima start at the far edge and maxima at 0, so the first hit on the screen settles both.
  GroupStats.hitMinY = ScreenGeometry.maxY;
  GroupStats.hitMinX = ScreenGeometry.maxX;
  GroupStats.hitMaxX = 0;
  GroupStats.spreadX1 = 0;
  GroupStats.spreadY1 = 0;
  GroupStats.spreadX2 = 0;
  GroupStats.spreadY2 = 0;
  GroupStats.extremeSpread = 0;
}

double Distance(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  // The operands are widened to int before subtracting, so the difference cannot overflow. Each
  // axis has its own scale: at 0.5 both ways, 6 and 8 pixels become 3 and 4, giving 5.
  const double dx = std::abs(x1 - x2) * Calibration.scaleX;
  const double dy = std::abs(y1 - y2) * Calibration.scaleY;
  return std::sqrt(dx * dx + dy * dy);
}

bool HitListHasRoom() {
  return HitList.count < kMaxHits;
}

namespace {

// Brings the running statistics up to date for hit n, the last of the list.
void CountHit(int n) {
  const std::int16_t x = HitList.hitX[n], y = HitList.hitY[n];
  GroupStats.sumX += x;
  GroupStats.sumY += y;
  // Integer division drops the fraction: x 100 and 101 give 201 / 2 = 100.
  GroupStats.groupCenterX = static_cast<std::int16_t>(GroupStats.sumX / n);
  GroupStats.groupCenterY = static_cast<std::int16_t>(GroupStats.sumY / n);
  if (y < GroupStats.hitMinY) GroupStats.hitMinY = y;
  if (y > GroupStats.hitMaxY) GroupStats.hitMaxY = y;
  if (x > GroupStats.hitMaxX) GroupStats.hitMaxX = x;
  if (x < GroupStats.hitMinX) GroupStats.hitMinX = x;
  GroupStats.horizontalSpread = (GroupStats.hitMaxX - GroupStats.hitMinX) * Calibration.scaleX;
  GroupStats.verticalSpread = (GroupStats.hitMaxY - GroupStats.hitMinY) * Calibration.scaleY;
  // Strictly greater: the pair found first keeps a tie.
  for (int i = n; i >= 1; --i) {
    // Only pairs with hit n are new; earlier pairs are already in extremeSpread, so hits must be
    // counted in order.
    const double d = Distance(HitList.hitX[n], HitList.hitY[n], HitList.hitX[i], HitList.hitY[i]);
    if (d > GroupStats.extremeSpread) {
      GroupStats.extremeSpread = d;
      GroupStats.spreadX1 = HitList.hitX[n];
      GroupStats.spreadY1 = HitList.hitY[n];
      GroupStats.spreadX2 = HitList.hitX[i];
      GroupStats.spreadY2 = HitList.hitY[i];
    }
  }
}

}  // namespace

void MarkHit() {
  if (!HitListHasRoom()) {
    ShortBeep();
    return;
  }
  const int n = ++HitList.count;
  HitList.hitX[n] = Crosshair.x;
  HitList.hitY[n] = Crosshair.y;
  CountHit(n);
  ShowHitCount();
}

void UndoLastHit() {
  const int kept = HitList.count - 1;
  if (kept < 0) return;
  const std::string before = std::to_string(HitList.count);
  // The statistics of the hits that stay, counted again in marking order: exactly those of
  // the group as it was before the last mark.
  ResetGroup();
  // ResetGroup leaves the coordinates in place, so they can be read again here.
  for (int n = 1; n <= kept; ++n) {
    HitList.count = static_cast<std::int16_t>(n);
    CountHit(n);
  }
  GotoXY(1, 1);
  std::string shown = std::to_string(kept);
  // Padded to the old width: going from 10 to 9 writes a 9 and a blank, which wipes the stale 0.
  shown.resize(std::max(shown.size(), before.size()), ' ');
  Write(shown);
}

void ShowHitCount() {
  GotoXY(1, 1);
  WriteInteger(HitList.count, 0);
}
