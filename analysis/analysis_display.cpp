/*
 * Draws the analysis of a marked group over the target and prints its figures as text.
 * ShowAnalysis drives the rest: it computes the statistics, moves the crosshair to the group
 * centre, then prints and draws from GroupStats and Crosshair. Lengths pass through Calibration in
 * both directions, multiplied for the text and divided to get pixel radii.
 */
#include "analysis/analysis_display.h"

#include <cmath>
#include <string>

#include "analysis/calibration.h"
#include "analysis/group_analysis.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "platform/machine/console.h"
#include "platform/machine/graph.h"
#include "platform/machine/number_forms.h"
#include "screen/crosshair.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"

namespace {

// Label, length in fixed 7.2, ";" and the length in minutes of angle in fixed 7.2.
void WriteValueLine(const char* label, double length) {
  WriteLn(label + FormatLengthAndMoa(length));
}

}  // namespace

int RoundRadius(double pixels) {
  // A radius that cannot be computed (no calibration) is drawn as a point.
  if (!std::isfinite(pixels)) return pixels > 0 ? 32767 : (pixels < 0 ? -32767 : 0);
  const double rounded = std::round(pixels);
  // Clamped before the cast, since converting a double outside int's range is undefined.
  if (rounded > 32767) return 32767;
  if (rounded < -32767) return -32767;
  return static_cast<int>(rounded);
}

void ShowCrosshairOffset() {
  const double w = (Crosshair.x - AimPoint.x) * Calibration.scaleX;
  // Screen y grows downwards, so the subtraction is turned round to make upwards positive: aim
  // 240, crosshair 230 and 0.5 per pixel give 5.
  const double e = (AimPoint.y - Crosshair.y) * Calibration.scaleY;
  const double c = Distance(Crosshair.x, Crosshair.y, AimPoint.x, AimPoint.y);
  ShowOffsetPanel(w, e, c);
}

void ShowOffsetPanel(double w, double e, double c) {
  GotoXY(1, 1);
  WriteLn(Calibration.system == Metric ? "       MM     MOA" : "     Inches   MOA");
  WriteValueLine("W: ", w);
  WriteValueLine("E: ", e);
  WriteValueLine("C: ", c);
}

void ShowStatsPanel() {
  if (HitList.count <= 1) return;
  // The offsets panel fills rows 1 to 4; the empty line leaves row 5 blank.
  GotoXY(1, 5);
  WriteLn();
  WriteValueLine("MR:", GroupStats.meanRadius);
  WriteValueLine("XR:", GroupStats.extremeRadius);
  WriteValueLine("XS:", GroupStats.extremeSpread);
  WriteValueLine("HS:", GroupStats.horizontalSpread);
  WriteValueLine("VS:", GroupStats.verticalSpread);
  WriteLn();
  WriteValueLine("SA:", GroupStats.aveStringLength);
  WriteLn("ST:" + FormatFixed(GroupStats.totalStringLength, 7, 2) + ";   N/A");
}

void ShowAnalysis() {
  if (HitList.count <= 1) {
    ShortBeep();
    return;
  }
  GotoXY(1, ScreenGeometry.promptRow);
  Write("Working...");
  AnalyseGroup();
  // The moves are relative, so the current position is subtracted. They must come before
  // ShowCrosshairOffset, which then reports the offset of the group centre.
  MoveCrosshairX(static_cast<std::int16_t>(GroupStats.groupCenterX - Crosshair.x));
  MoveCrosshairY(static_cast<std::int16_t>(GroupStats.groupCenterY - Crosshair.y));
  ShowCrosshairOffset();
  // Written after the panel, the count overlays the leading blanks of its heading; the five or
  // more blanks leave room for four digits, as in 2048.
  ShowHitCount();
  DrawAnalysisAndWait();
}

void DrawAnalysisAndWait() {
  const GroupStatsRecord& g = GroupStats;
  SetLineStyle(DashedLn, 0, 1);
  Line(g.spreadX1, g.spreadY1, g.spreadX2, g.spreadY2);
  SetLineStyle(DottedLn, 0, 1);
  Line(g.hitMinX, g.hitMinY, g.hitMaxX, g.hitMinY);
  Line(g.hitMinX, g.hitMinY, g.hitMinX, g.hitMaxY);
  Line(g.hitMaxX, g.hitMinY, g.hitMaxX, g.hitMaxY);
  Line(g.hitMaxX, g.hitMaxY, g.hitMinX, g.hitMaxY);
  SetLineStyle(SolidLn, 0, 1);
  int rx = RoundRadius(g.meanRadius / Calibration.scaleX);
  int ry = RoundRadius(g.meanRadius / Calibration.scaleY);
  Ellipse(g.groupCenterX, g.groupCenterY, 0, 360, rx, ry);
  rx = RoundRadius(g.extremeRadius / Calibration.scaleX);
  ry = RoundRadius(g.extremeRadius / Calibration.scaleY);
  // One-degree arcs with one-degree gaps make a broken circle, told apart from the solid one of
  // the mean radius.
  for (int i = 0; i <= 180; ++i) Ellipse(g.groupCenterX, g.groupCenterY, 2 * i, 2 * i + 1, rx, ry);
  ShowStatsPanel();
  WaitAnyKey();
}
