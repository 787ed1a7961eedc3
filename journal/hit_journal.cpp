#include "journal/hit_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "journal/journal_files.h"
#include "journal/unfinished_group.h"
#include "platform/machine/console.h"
#include "screen/crosshair.h"
#include "shell/screen_geometry.h"

JournalPictureRecord JournalPicture;
HitJournalRecord HitJournal;

namespace {

// The end of the journal read to find its last group; far more than one row.
constexpr off_t kTailBytes = 65536;

bool Fail(int err) {
  WarnOnce(HitJournal.warned, kJournalName, err);
  return false;
}

}  // namespace

void StartJournal() {
  HitJournal.started = true;
  HitJournal.session = SessionStamp(std::time(nullptr));
}

void StartJournalGroup(double distance) {
  HitJournal.groupOpen = true;
  HitJournal.distance = distance;
}

JournalGroupRecord CurrentJournalGroup() {
  JournalGroupRecord group;
  group.session = HitJournal.session;
  group.distance = HitJournal.distance;
  group.comments = TargetSetup.comments;
  group.metric = Calibration.system == Metric;
  group.centerX = ScreenGeometry.centerX;
  group.centerY = ScreenGeometry.centerY;
  group.aimX = AimPoint.x;
  group.aimY = AimPoint.y;
  group.scaleX = Calibration.scaleX;
  group.scaleY = Calibration.scaleY;
  group.picture = JournalPicture.name;
  group.scaleSource = JournalPicture.scaleSource;
  for (int i = 1; i <= HitList.count; ++i) group.hits.push_back({HitList.hitX[i], HitList.hitY[i]});
  return group;
}

bool AppendToJournal(const JournalGroupRecord& group, const char* status) {
  WriteFinishedGroup();
  const int fd = OpenJournalFile(kJournalName, O_RDWR | O_APPEND | O_CREAT);
  if (fd < 0) return Fail(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return Fail(err);
  }
  const bool regular = S_ISREG(st.st_mode);
  std::string prefix;  // the header, or the end of a row cut by an earlier failure
  long last = 0;
  if (!regular || st.st_size == 0) {
    prefix = JournalHeader();
  } else {
    // Only the end is read: the journal grows for ever and the start must stay quick.
    const off_t from = std::max<off_t>(0, st.st_size - kTailBytes);
    std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
    const ssize_t got = pread(fd, tail.data(), tail.size(), from);
    tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    last = LastGroupNumber(tail, from == 0);
    // A row cut by an earlier failure keeps its bytes and ends before the new ones.
    if (!tail.empty() && tail.back() != '\n') prefix.push_back('\n');
  }
  // The rows of a large group are the largest block the program holds: not copied again.
  std::string text = FormatJournalRows(group, last + 1, status, std::time(nullptr));
  text.insert(0, prefix);
  if (!WriteWhole(fd, text)) {
    const int err = errno;
    // Nothing of a refused append stays, so the journal still ends with a whole row; if even
    // that fails, the next append ends the cut row first.
    if (regular && ftruncate(fd, st.st_size) != 0) {
    }
    close(fd);
    return Fail(err);
  }
  const bool synced = !regular || fsync(fd) == 0;
  const int err = errno;
  close(fd);
  return synced || Fail(err);
}

void FinishJournalGroup() {
  if (!HitJournal.started || !HitJournal.groupOpen) return;
  HitJournal.groupOpen = false;
  if (HitList.count == 0) {
    RemoveUnfinishedGroupFile();
    return;
  }
  // Written once the next screen is shown, so that N answers at once; until then the recovery
  // file holds the group.
  HitJournal.finished = CurrentJournalGroup();
  WaitProc = WriteFinishedGroup;
}

void WriteFinishedGroup() {
  if (HitJournal.finished.hits.empty()) return;
  const JournalGroupRecord group = std::exchange(HitJournal.finished, JournalGroupRecord{});
  if (AppendToJournal(group, "finished")) RemoveUnfinishedGroupFile();
}

void JournalUnfinishedGroup() {
  WriteFinishedGroup();
  if (!HitJournal.started || !HitJournal.groupOpen) return;
  HitJournal.groupOpen = false;
  // What the recovery file holds is in the journal now, or stays there for the next start.
  if (HitList.count > 0 && !AppendToJournal(CurrentJournalGroup(), "unfinished")) return;
  RemoveUnfinishedGroupFile();
}

void ResetJournal() {
  HitJournal = HitJournalRecord{};
  JournalPicture = JournalPictureRecord{};
}
