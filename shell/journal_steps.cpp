#include "shell/journal_steps.h"

#include <cmath>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "journal/hit_journal.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"
#include "screen/crosshair.h"
#include "shell/screen_geometry.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

// A group marked on a picture: its hits and aim point on the target's plane, in the journal's
// unit (x to the right, y up, from the plane's origin: the sheet's or rectangle's centre, or
// the picture's), the length of one picture pixel along x and y at that origin, and where the
// plane came from.
void TakeGroupFromPicture(JournalGroupRecord& group) {
  const double per = group.metric ? 1 : kMillimetresPerInch;
  const plane::TargetPlane& p = ShownPicture.plane.plane;
  group.onPlane = true;
  const plane::PlanePoint aim = PlaneAim();
  group.aimLengthX = aim.x / per;
  group.aimLengthY = aim.y / per;
  for (std::size_t i = 0; i < group.hits.size(); ++i) {
    const plane::PlanePoint hit = PlaneHit(static_cast<int>(i) + 1);
    group.hits[i].lengthX = hit.x / per;
    group.hits[i].lengthY = hit.y / per;
  }
  const picture::PicturePoint origin = plane::MapToPicture(p, {0, 0});
  const plane::PlanePoint across = plane::MapToPlane(p, {origin.x + 1, origin.y});
  const plane::PlanePoint down = plane::MapToPlane(p, {origin.x, origin.y + 1});
  group.scaleX = std::hypot(across.x, across.y) / per;
  group.scaleY = std::hypot(down.x, down.y) / per;
  group.scaleSource = ShownPicture.plane.description;
  group.calibre = GivenCalibre() / per;
}

}  // namespace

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
  group.scaleSource = "ruler";
  group.hits.reserve(static_cast<std::size_t>(HitList.count));
  for (int i = 1; i <= HitList.count; ++i) group.hits.push_back({HitList.hitX[i], HitList.hitY[i]});
  if (ShownPicture.shown && HitList.count > 0) TakeGroupFromPicture(group);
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
