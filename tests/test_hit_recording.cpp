// Hit recording and the running group statistics.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/calibration.h"
#include "analysis/group_analysis.h"
#include "analysis/hit_recording.h"
#include "screen/crosshair.h"
#include "shell/graphics_startup.h"
#include "tests/headless_fixture.h"

namespace {

// Calibration, Crosshair, AimPoint and GroupStats are globals that outlive a test, so SetUp puts
// the scales and the group back each time. It leaves AimPoint alone, so a test that calls
// AnalyseGroup sets AimPoint itself.
class HitRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGraphics();
    Calibration.scaleX = 1;
    Calibration.scaleY = 1;
    ResetGroup();
  }
};

// The place of the hit reaches MarkHit through the global Crosshair, so that is set first. Both
// coordinates are narrowed to 16 bits and must fit them.
void MarkAt(int x, int y) {
  Crosshair = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  MarkHit();
}

struct Pair {
  int x1, y1, x2, y2;
};
Pair StoredPair() {
  return {GroupStats.spreadX1, GroupStats.spreadY1, GroupStats.spreadX2, GroupStats.spreadY2};
}

}  // namespace

TEST_F(HitRecording, FirstHitSetsCentreAndBoxButNoPair) {
  MarkAt(200, 150);
  EXPECT_EQ(HitList.count, 1);
  EXPECT_EQ(GroupStats.groupCenterX, 200);
  EXPECT_EQ(GroupStats.groupCenterY, 150);
  EXPECT_EQ(GroupStats.hitMinX, 200);
  EXPECT_EQ(GroupStats.hitMaxX, 200);
  EXPECT_EQ(GroupStats.hitMinY, 150);
  EXPECT_EQ(GroupStats.hitMaxY, 150);
  EXPECT_EQ(GroupStats.horizontalSpread, 0);
  EXPECT_EQ(GroupStats.verticalSpread, 0);
  EXPECT_EQ(GroupStats.extremeSpread, 0);
  Pair p = StoredPair();
  // The OR is 0 only when all four coordinates are 0.
  EXPECT_EQ(p.x1 | p.y1 | p.x2 | p.y2, 0);
  EXPECT_EQ(ConsoleRow(1).substr(0, 1), "1");
}

TEST_F(HitRecording, TwoHitsOnOnePixelKeepTheEmptyPair) {
  MarkAt(300, 300);
  MarkAt(300, 300);
  EXPECT_EQ(GroupStats.extremeSpread, 0);
  Pair p = StoredPair();
  EXPECT_EQ(p.x1 | p.y1 | p.x2 | p.y2, 0);
}

TEST_F(HitRecording, TiesKeepTheFirstPairFound) {
  MarkAt(100, 100);
  MarkAt(100, 104);
  Pair p = StoredPair();
  // The new hit is stored as the first end of the pair and the earlier hit as the second.
  EXPECT_EQ(p.x1, 100);
  EXPECT_EQ(p.y1, 104);
  EXPECT_EQ(p.x2, 100);
  EXPECT_EQ(p.y2, 100);
  // Equally far from both earlier hits: the later of them wins.
  MarkAt(110, 102);
  // Both distances are the root of 10² + 2², about 10.2, which beats the stored 4. The second
  // end's y, 104 and not 100, shows which earlier hit was taken.
  p = StoredPair();
  EXPECT_EQ(p.x1, 110);
  EXPECT_EQ(p.y1, 102);
  EXPECT_EQ(p.x2, 100);
  EXPECT_EQ(p.y2, 104);
  const double spread = GroupStats.extremeSpread;
  // A new hit whose farthest distance only equals the stored spread changes nothing.
  MarkAt(110, 102);
  EXPECT_EQ(GroupStats.extremeSpread, spread);
  p = StoredPair();
  EXPECT_EQ(p.x1, 110);
  EXPECT_EQ(p.y2, 104);
}

TEST_F(HitRecording, CentreIsTheMeanRoundedDown) {
  MarkAt(100, 50);
  MarkAt(101, 50);
  // 201 div 2 is 100, the half dropped.
  EXPECT_EQ(GroupStats.groupCenterX, 100);
  MarkAt(101, 50);
  EXPECT_EQ(GroupStats.groupCenterX, 100);  // 302 div 3
  EXPECT_EQ(ConsoleRow(1).substr(0, 1), "3");
}

TEST_F(HitRecording, DistancesUseEachAxisScale) {
  Calibration.scaleX = 0.5;
  Calibration.scaleY = 2;
  EXPECT_DOUBLE_EQ(Distance(0, 0, 6, 0), 3);
  EXPECT_DOUBLE_EQ(Distance(0, 2, 0, 0), 4);
  EXPECT_DOUBLE_EQ(Distance(6, 2, 0, 0), 5);
  // The farthest pair in pixels need not be the farthest in length.
  MarkAt(100, 100);
  MarkAt(120, 100);  // 20 pixels, 10 long
  MarkAt(110, 106);  // under 12 pixels from both, 13 long
  // Scaled, the last hit lies 10 x 0.5 = 5 across and 6 x 2 = 12 down from either other hit, so 13
  // away. Of these two equal pairs the one with the later hit, x 120, is stored.
  EXPECT_DOUBLE_EQ(GroupStats.extremeSpread, 13);
  EXPECT_EQ(GroupStats.spreadX1, 110);
  EXPECT_EQ(GroupStats.spreadX2, 120);
  EXPECT_DOUBLE_EQ(GroupStats.horizontalSpread, 10);
  EXPECT_DOUBLE_EQ(GroupStats.verticalSpread, 12);
}

TEST_F(HitRecording, AnalysisOfTheWorkedExample) {
  Calibration.scaleX = 0.5;
  Calibration.scaleY = 0.6;
  AimPoint = {100, 110};
  MarkAt(100, 100);
  MarkAt(110, 100);
  MarkAt(100, 120);
  AnalyseGroup();
  // The sums 310 and 320 over 3 hits give 103 and 106, rounded down. Windage is then 3 x 0.5 and
  // elevation -4 x 0.6.
  EXPECT_EQ(GroupStats.groupCenterX, 103);
  EXPECT_EQ(GroupStats.groupCenterY, 106);
  EXPECT_NEAR(GroupStats.aveWindage, 1.5, 1e-12);
  EXPECT_NEAR(GroupStats.aveElevation, -2.4, 1e-12);
  EXPECT_NEAR(GroupStats.centerFromAim, 2.8302, 5e-5);
  // The string is measured from the aim point: 6 + 7.8102 + 6. The radii below are measured from
  // the rounded centre: 3.9, 5.0210 and 8.5329.
  EXPECT_NEAR(GroupStats.totalStringLength, 19.8102, 5e-5);
  EXPECT_NEAR(GroupStats.aveStringLength, 6.6034, 5e-5);
  EXPECT_NEAR(GroupStats.meanRadius, 5.8179, 5e-5);
  EXPECT_NEAR(GroupStats.extremeRadius, 8.5329, 5e-5);
}

TEST_F(HitRecording, AnalysisSignsAndTheWholePixelCentre) {
  AimPoint = {100, 200};
  MarkAt(100, 200);
  MarkAt(101, 200);
  AnalyseGroup();
  EXPECT_EQ(GroupStats.aveWindage, 0);  // centre 100, not half a step
  ResetGroup();
  AimPoint = {300, 300};
  MarkAt(290, 310);
  MarkAt(280, 320);
  AnalyseGroup();
  EXPECT_LT(GroupStats.aveWindage, 0);    // left of the aim point
  EXPECT_GT(GroupStats.aveElevation, 0);  // below it on the screen
  ResetGroup();
  AimPoint = {50, 50};
  MarkAt(50, 50);
  MarkAt(50, 50);
  AnalyseGroup();
  // A NaN from a division by zero would fail here too, since it equals nothing.
  for (double v : {GroupStats.aveWindage, GroupStats.aveElevation, GroupStats.centerFromAim,
                   GroupStats.totalStringLength, GroupStats.aveStringLength, GroupStats.meanRadius,
                   GroupStats.extremeRadius, GroupStats.extremeSpread})
    EXPECT_EQ(v, 0);
}

TEST_F(HitRecording, AFullListRefusesTheMark) {
  for (int i = 0; i < kMaxHits; ++i) MarkAt(10 + i % 600, 20);
  EXPECT_EQ(HitList.count, kMaxHits);
  // A copy, so it keeps the values from before the refused mark. That mark's y of 400, against 20
  // for the rest, would move hitMaxY if it were counted.
  const GroupStatsRecord before = GroupStats;
  MarkAt(5, 400);
  EXPECT_EQ(HitList.count, kMaxHits);
  EXPECT_EQ(GroupStats.hitMaxY, before.hitMaxY);
  EXPECT_EQ(GroupStats.sumX, before.sumX);
}
