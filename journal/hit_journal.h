// The hit journal grupmark.tsv in the current directory: every hit of every group, appended when
// the group ends and never emptied. It is an addition to the program's own files: a journal
// that cannot be written says so once on standard error, and the run goes on unchanged. The
// program's shell calls it after the procedures it follows, with a record of the group; it
// knows nothing else of the program.
#pragma once

#include <string>

#include "journal/journal_rows.h"

struct HitJournalRecord {
  bool started = false;         // only a run of the program writes, never an operation tested alone
  std::string session;          // the session's start
  bool groupOpen = false;       // the current target's group is not in the journal yet
  bool warned = false;          // the journal's line on standard error is written
  bool recoveryHeld = false;    // an earlier run's recovery file waits: it is not replaced
  bool recoveryWarned = false;  // the recovery file's line on standard error is written
  JournalGroupRecord finished;  // a finished group waiting to be written; no hits: none
};
extern HitJournalRecord HitJournal;

inline constexpr char kJournalName[] = "grupmark.tsv";

// At the program's start, once the directory is its own: the session begins now.
void StartJournal();
// A new target is set up: its group belongs to the journal from now on.
void StartJournalGroup();
// The current target's group ends (N, Escape): its hits are appended as finished, a single hit
// too, and its recovery file goes. Both wait for WriteFinishedGroup, so that the next screen
// is not held back by the disk; until then the recovery file holds the group.
void FinishJournalGroup(const JournalGroupRecord& group);
// True when a finished group waits to be written.
bool FinishedGroupWaiting();
// Writes a finished group that waits, if any: once the next prompt is on the screen, and first
// in every step that writes the journal or the recovery file, so that they are written in
// order.
void WriteFinishedGroup();
// The exit handler's step: the current group, when its hits are not in the journal yet, goes
// in as unfinished.
void JournalUnfinishedGroup(const JournalGroupRecord& group);
// Appends the rows of group under the next group number after the journal's last. False when
// the journal cannot be written; the file is then as it was.
bool AppendToJournal(const JournalGroupRecord& group, const char* status);
// Forgets the journal's state (a fresh run in the same process).
void ResetJournal();
