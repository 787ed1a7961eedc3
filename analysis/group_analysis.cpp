/*
 * Derives from the recorded hits the figures that need the group's final centre, which hit
 * recording has already put in GroupStats; distances come out in calibrated lengths.
 */
#include "analysis/group_analysis.h"

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "screen/crosshair.h"

void AnalyseGroup() {
  GroupStatsRecord& g = GroupStats;
  g.aveWindage = static_cast<double>(g.groupCenterX - AimPoint.x) * Calibration.scaleX;
  g.aveElevation = static_cast<double>(g.groupCenterY - AimPoint.y) * Calibration.scaleY;
  g.centerFromAim = Distance(g.groupCenterX, g.groupCenterY, AimPoint.x, AimPoint.y);
  double sumToCenter = 0;
  g.totalStringLength = 0;
  g.extremeRadius = 0;
  for (int i = 1; i <= HitList.count; ++i) {
    g.totalStringLength += Distance(HitList.hitX[i], HitList.hitY[i], AimPoint.x, AimPoint.y);
    const double d = Distance(HitList.hitX[i], HitList.hitY[i], g.groupCenterX, g.groupCenterY);
    sumToCenter += d;
    if (d > g.extremeRadius) g.extremeRadius = d;
  }
  // Needs at least one hit. Hits at x 100 and 110 on one row, at 0.5 per pixel, have centre 105
  // and a mean radius of 2.5.
  g.meanRadius = sumToCenter / static_cast<double>(HitList.count);
  g.aveStringLength = g.totalStringLength / static_cast<double>(HitList.count);
}
