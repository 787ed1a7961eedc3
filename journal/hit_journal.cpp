#include "journal/hit_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/file_replacement.h"
#include "common/journal_columns.h"
#include "journal/journal_end.h"
#include "journal/journal_files.h"
#include "journal/unfinished_group.h"

HitJournalRecord HitJournal;

namespace {

// Set while the start takes an earlier run's groups, whose lines go to standard output then.
bool gAtStart = false;

// A file of the journal's could not be written: said on standard error when the last write
// went well, and kept for the window.
void Failed(const char* name, int err) {
  const std::string reason = err == 0 ? "not a regular file"
                             : err == EPERM && common::IsForeignLink(name)
                                 ? "a link of another user's"
                                 : std::strerror(err);
  if (!HitJournal.failing) {
    std::fprintf(stderr, "%s cannot be written (%s); %s\n", name, reason.c_str(),
                 name == std::string(kJournalName)
                     ? "its groups wait and are tried again."
                     : "the hits are kept in memory and it is tried again.");
    std::fflush(stderr);
  }
  HitJournal.failing = true;
  HitJournal.trouble = std::string(name) + " not written (" + reason + "); tried again later";
}

// The journal for reading and appending; -1 with errno.
int OpenJournal() {
  return OpenJournalFile(kJournalName, O_RDWR | O_APPEND | O_CREAT);
}

// The number after the journal's last group and every group that waits for it.
long NextNumber() {
  long last = HitJournal.inWork.number;
  for (const WaitingGroup& w : HitJournal.waiting) last = std::max(last, w.group.number);
  const int fd = OpenJournalFile(kJournalName, O_RDONLY);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      last = std::max(last, ReadJournalEnd(fd, st.st_size).lastGroup);
    close(fd);
  }
  return last + 1;
}

// The recovery file holds what waits and the group in work; only when it is the program's.
bool KeepRecoveryFile() {
  if (!HitJournal.started || HitJournal.recoveryHeld) return true;
  // Rows written but not yet synced stay in the file until they are.
  std::vector<WaitingGroup> groups = HitJournal.waiting;
  if (HitJournal.groupOpen && !HitJournal.inWork.hits.empty())
    groups.push_back(WaitingGroup{HitJournal.inWork, "unfinished"});
  if (WriteRecoveryFile(groups)) return true;
  Failed(kUnfinishedGroupName, errno);
  return false;
}

// Writes and syncs every group that waits, in order, stopping at the first that cannot be; those
// synced leave the queue. True when none is left unwritten.
bool WriteWaiting() {
  auto& waiting = HitJournal.waiting;
  std::size_t done = 0;
  bool ok = true;
  for (WaitingGroup& w : waiting) {
    if (!AppendOnce(w, true)) {
      ok = false;
      break;
    }
    if (w.earlier) {
      // Said at the start on standard output, later where the run's messages go.
      const std::size_t hits = w.group.hits.size();
      std::fprintf(gAtStart ? stdout : stderr,
                   "%zu %s of %s %s group of an earlier run added to %s.\n", hits,
                   hits == 1 ? "hit" : "hits", w.status == "finished" ? "a" : "an",
                   w.status.c_str(), kJournalName);
      std::fflush(nullptr);
      w.earlier = false;
    }
    ++done;
  }
  waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(done));
  if (ok) HitJournal.failing = false;
  return ok;
}

// The group in work, stamped with the session and its number.
void TakeGroupInWork(const JournalGroupRecord& group) {
  const long number = HitJournal.inWork.number;
  HitJournal.inWork = group;
  HitJournal.inWork.session = HitJournal.session;
  HitJournal.inWork.number = number;
}

// The columns of the journal's header: an earlier version's journal gets rows as long as its
// header, which readers would otherwise take for damaged.
int ColumnsOfJournal(int fd) {
  const std::string full = common::JournalHeaderRow();
  std::string first(full.size() + 1, '\0');
  const ssize_t got = pread(fd, first.data(), first.size(), 0);
  if (got <= 0) return common::kJournalColumnCount;
  first.resize(static_cast<std::size_t>(got));
  const std::size_t end = first.find('\n');
  if (end == std::string::npos) return common::kJournalColumnCount;
  return common::JournalColumnsOfHeader(std::string_view(first).substr(0, end + 1));
}

}  // namespace

void StartJournal() {
  HitJournal.started = true;
  HitJournal.session = SessionStamp(std::time(nullptr));
}

void StartJournalGroup() {
  HitJournal.groupOpen = true;
  HitJournal.inWork = JournalGroupRecord{};
}

bool AppendOnce(WaitingGroup& waiting, bool sync) {
  JournalGroupRecord& group = waiting.group;
  const int fd = OpenJournal();
  if (fd < 0) {
    Failed(kJournalName, errno);
    return false;
  }
  const auto fail = [fd](int err) {
    close(fd);
    Failed(kJournalName, err);
    return false;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(errno);
  const bool regular = S_ISREG(st.st_mode);
  off_t size = regular ? st.st_size : 0;
  const JournalEnd end = regular ? ReadJournalEnd(fd, size) : JournalEnd{};
  if (group.number == 0) group.number = NextNumber();
  bool there = false;
  if (regular && end.lastGroup >= group.number) {
    // Numbers go up: only a journal that has reached this one may hold the group already.
    const JournalGroupRows rows = FindJournalGroup(fd, size, group.session, group.number);
    const bool whole = rows.hits == static_cast<long>(group.hits.size());
    if (rows.start >= 0 && rows.last && !whole) {
      // An append cut short: its rows go, and the group is written whole.
      if (ftruncate(fd, rows.start) != 0) return fail(errno);
      size = rows.start;
    } else {
      there = rows.hits > 0;
    }
  } else if (regular && !end.endsWithLine) {
    // A row of the group cut within its first line has no number to find but its start.
    const JournalGroupRows rows = FindJournalGroup(fd, size, group.session, group.number);
    if (rows.start >= 0 && rows.last) {
      if (ftruncate(fd, rows.start) != 0) return fail(errno);
      size = rows.start;
    }
  }
  if (!there) {
    // The rows of a large group are the largest block the program holds: not copied again.
    std::string text =
        FormatJournalRows(group, group.number, waiting.status, std::time(nullptr),
                          size > 0 ? ColumnsOfJournal(fd) : common::kJournalColumnCount);
    std::string prefix;  // the header, or the end of a row cut by an earlier failure
    char last = '\n';
    if (size == 0)
      prefix = JournalHeader();
    else if (pread(fd, &last, 1, size - 1) == 1 && last != '\n')
      prefix.push_back('\n');
    text.insert(0, prefix);
    if (!WriteWhole(fd, text)) {
      const int err = errno;
      // Nothing of a refused append stays, so the journal still ends as it did; if even that
      // fails, the next append takes back the cut rows first.
      if (regular && ftruncate(fd, size) != 0) {
      }
      return fail(err);
    }
    waiting.written = true;
  }
  if (sync && regular && fsync(fd) != 0) return fail(errno);
  close(fd);
  return true;
}

void KeepGroupInWork(const JournalGroupRecord& group) {
  if (!HitJournal.started || !HitJournal.groupOpen) return;
  TakeGroupInWork(group);
  if (!group.hits.empty() && HitJournal.inWork.number == 0) HitJournal.inWork.number = NextNumber();
  if (!HitJournal.waiting.empty()) WriteWaiting();
  KeepRecoveryFile();
}

void FinishJournalGroup(const JournalGroupRecord& group) {
  if (!HitJournal.started || !HitJournal.groupOpen) return;
  TakeGroupInWork(group);
  HitJournal.groupOpen = false;
  if (!group.hits.empty())
    HitJournal.waiting.push_back(WaitingGroup{HitJournal.inWork, "finished"});
  HitJournal.inWork = JournalGroupRecord{};
  // Written and synced once the next screen is shown: written here, the rows of 2048 hits held
  // N's analysis back from its frame (1.10 against 0.29 ms, medians of the benchmark in turns).
  // What cannot be written is then in the recovery file as finished, before the group's report.
}

bool GroupsWaiting() {
  return !HitJournal.waiting.empty();
}

void WriteWaitingGroups() {
  if (!HitJournal.started) return;
  WriteWaiting();
  KeepRecoveryFile();
}

void JournalUnfinishedGroup(const JournalGroupRecord& group) {
  if (!HitJournal.started) return;
  if (HitJournal.groupOpen) {
    TakeGroupInWork(group);
    HitJournal.groupOpen = false;
    if (!group.hits.empty())
      HitJournal.waiting.push_back(WaitingGroup{HitJournal.inWork, "unfinished"});
    HitJournal.inWork = JournalGroupRecord{};
  }
  WriteWaiting();
  const bool kept = KeepRecoveryFile();
  const std::size_t left = HitJournal.waiting.size();
  if (left == 0) return;
  if (kept && !HitJournal.recoveryHeld)
    std::fprintf(stderr, "%zu %s not in %s yet; %s keeps %s for the next start.\n", left,
                 left == 1 ? "group is" : "groups are", kJournalName, kUnfinishedGroupName,
                 left == 1 ? "it" : "them");
  else
    std::fprintf(stderr, "%zu %s could not be kept: neither %s nor %s can be written.\n", left,
                 left == 1 ? "group" : "groups", kJournalName, kUnfinishedGroupName);
  std::fflush(stderr);
}

void RecoverWaitingGroups() {
  if (!HitJournal.started) return;
  std::vector<WaitingGroup> groups;
  const RecoveryFileState state = ReadRecoveryFile(groups);
  const int err = errno;
  if (state == RecoveryFileState::None) return;
  if (state != RecoveryFileState::Read) {
    // Left alone, and not replaced by this run's.
    HitJournal.recoveryHeld = true;
    if (state == RecoveryFileState::NotOne)
      std::fprintf(stderr, "%s is not a whole recovery file; it is left as it is.\n",
                   kUnfinishedGroupName);
    else
      std::fprintf(stderr, "%s cannot be read (%s); it is left as it is.\n", kUnfinishedGroupName,
                   err == EPERM && common::IsForeignLink(kUnfinishedGroupName)
                       ? "a link of another user's"
                       : std::strerror(err));
    std::fflush(stderr);
    return;
  }
  for (WaitingGroup& w : groups) {
    if (w.group.hits.empty()) continue;
    w.earlier = true;
    HitJournal.waiting.push_back(std::move(w));
    // An earlier version's group has no number yet: it gets the next, before any of this run.
    WaitingGroup& added = HitJournal.waiting.back();
    if (added.group.number == 0) added.group.number = NextNumber();
  }
  gAtStart = true;
  WriteWaiting();
  gAtStart = false;
  KeepRecoveryFile();
}

std::string TakeJournalTrouble() {
  return std::exchange(HitJournal.trouble, std::string());
}

void ResetJournal() {
  HitJournal = HitJournalRecord{};
}
