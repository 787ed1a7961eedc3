#include "journal/hit_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "journal/journal_files.h"
#include "journal/unfinished_group.h"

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

void StartJournalGroup() {
  HitJournal.groupOpen = true;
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

void FinishJournalGroup(const JournalGroupRecord& group) {
  if (!HitJournal.started || !HitJournal.groupOpen) return;
  HitJournal.groupOpen = false;
  if (group.hits.empty()) {
    RemoveUnfinishedGroupFile();
    return;
  }
  HitJournal.finished = group;
  HitJournal.finished.session = HitJournal.session;
}

bool FinishedGroupWaiting() {
  return !HitJournal.finished.hits.empty();
}

void WriteFinishedGroup() {
  if (HitJournal.finished.hits.empty()) return;
  const JournalGroupRecord group = std::exchange(HitJournal.finished, JournalGroupRecord{});
  if (AppendToJournal(group, "finished")) RemoveUnfinishedGroupFile();
}

void JournalUnfinishedGroup(const JournalGroupRecord& group) {
  WriteFinishedGroup();
  if (!HitJournal.started || !HitJournal.groupOpen) return;
  HitJournal.groupOpen = false;
  // What the recovery file holds is in the journal now, or stays there for the next start.
  if (!group.hits.empty()) {
    JournalGroupRecord unfinished = group;
    unfinished.session = HitJournal.session;
    if (!AppendToJournal(unfinished, "unfinished")) return;
  }
  RemoveUnfinishedGroupFile();
}

void ResetJournal() {
  HitJournal = HitJournalRecord{};
}
