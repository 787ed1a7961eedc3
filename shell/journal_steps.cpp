#include "shell/journal_steps.h"

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "journal/hit_journal.h"
#include "picture_marking/picture_commands.h"
#include "platform/machine/console.h"
#include "screen/crosshair.h"
#include "shell/screen_geometry.h"

JournalGroupRecord GroupRecord() {
  JournalGroupRecord group;
  group.distance = TargetSetup.typedRange;
  group.comments = TargetSetup.comments;
  group.metric = Calibration.system == Metric;
  group.centerX = ScreenGeometry.centerX;
  group.centerY = ScreenGeometry.centerY;
  group.aimX = AimPoint.x;
  group.aimY = AimPoint.y;
  group.scaleX = Calibration.scaleX;
  group.scaleY = Calibration.scaleY;
  group.picture = GroupPicture.name;
  group.scaleSource = GroupPicture.scaleSource;
  group.hits.reserve(static_cast<std::size_t>(HitList.count));
  for (int i = 1; i <= HitList.count; ++i) group.hits.push_back({HitList.hitX[i], HitList.hitY[i]});
  return group;
}

void KeepGroupForRecovery() {
  // The disk's flush may take milliseconds.
  ShowScreen();
  KeepGroupInWork(GroupRecord());
  ShowJournalTrouble();
}

void FinishGroupInJournal() {
  FinishJournalGroup(GroupRecord());
}

void ShowJournalTrouble() {
  std::string line = TakeJournalTrouble();
  if (line.empty()) return;
  if (line.size() > 79) line.resize(79);
  GotoXY(1, ScreenGeometry.promptRow);
  Write(line);
}
