// The hits of the current target and their running statistics.
#pragma once

#include <cstdint>

inline constexpr int kMaxHits = 2048;

struct HitListRecord {
  std::int16_t count = 0;
  std::int16_t hitX[kMaxHits + 1] = {};  // element i is hit number i (from 1)
  std::int16_t hitY[kMaxHits + 1] = {};
};
extern HitListRecord HitList;

struct GroupStatsRecord {
  std::int32_t sumX = 0, sumY = 0;
  std::int16_t groupCenterX = 0, groupCenterY = 0;
  std::int16_t hitMinX = 0, hitMaxX = 0, hitMinY = 0, hitMaxY = 0;
  double horizontalSpread = 0, verticalSpread = 0;
  std::int16_t spreadX1 = 0, spreadY1 = 0;  // the later-marked hit of the extreme pair
  std::int16_t spreadX2 = 0, spreadY2 = 0;  // the earlier-marked hit
  double extremeSpread = 0;
  double aveWindage = 0, aveElevation = 0, centerFromAim = 0;
  double totalStringLength = 0, aveStringLength = 0;
  double meanRadius = 0, extremeRadius = 0;
};
extern GroupStatsRecord GroupStats;

// Empties the group at a new target.
void ResetGroup();
// Appends the hit at the crosshair intersection and updates the statistics; a mark on a full
// list is refused with the short beep. The caller draws the marker first.
void MarkHit();
// Takes back the last hit: count and statistics become those of the group without it, and the
// count at the top-left cell is written again over the old one. The caller removes the marker.
void UndoLastHit();
// True when the list has room for another hit.
bool HitListHasRoom();
// The hit count at the top-left text cell.
void ShowHitCount();
// Calibrated distance between two pixels.
double Distance(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
