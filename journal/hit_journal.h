// The hit journal grupmark.tsv in the current directory: every hit of every group, appended when
// the group ends and never emptied. It is an addition to the program's own files: a journal
// that cannot be written says so once on standard error, and the run goes on unchanged.
#pragma once

#include <string>

#include "journal/journal_rows.h"

// The picture the hits are marked on and where the scale came from; filled by the picture
// feature, read at every append.
struct JournalPictureRecord {
  std::string name;  // UTF-8; empty: no picture
  std::string scaleSource = "ruler";
};
extern JournalPictureRecord JournalPicture;

struct HitJournalRecord {
  bool started = false;         // only a run of the program writes, never an operation tested alone
  std::string session;          // the session's start
  bool groupOpen = false;       // the current target's group is not in the journal yet
  double distance = 0;          // the current target's range as typed
  bool warned = false;          // the journal's line on standard error is written
  bool recoveryHeld = false;    // an earlier run's recovery file waits: it is not replaced
  bool recoveryWarned = false;  // the recovery file's line on standard error is written
  JournalGroupRecord finished;  // a finished group waiting to be written; no hits: none
};
extern HitJournalRecord HitJournal;

inline constexpr char kJournalName[] = "grupmark.tsv";

// At the program's start, once the directory is its own: the session begins now.
void StartJournal();
// A new target, its range as typed: its group belongs to the journal from now on.
void StartJournalGroup(double distance);
// The current group as the journal records it.
JournalGroupRecord CurrentJournalGroup();
// The group ends (N, Escape, the range prompt after N): its hits are appended as finished, a
// single hit too, and its recovery file goes. Both happen when the program next waits for a
// key, or earlier at the journal's next step.
void FinishJournalGroup();
// Writes a finished group that waits, if any; first in every step that writes the journal or
// the recovery file, so that they are written in order.
void WriteFinishedGroup();
// The exit handler's step: a group whose hits are not in the journal yet goes in as unfinished.
void JournalUnfinishedGroup();
// Appends the rows of group under the next group number after the journal's last. False when
// the journal cannot be written; the file is then as it was.
bool AppendToJournal(const JournalGroupRecord& group, const char* status);
// Forgets the journal's state (a fresh run in the same process).
void ResetJournal();
