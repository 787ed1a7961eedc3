// The hit journal grupmark.tsv in the current directory: every hit of every group, appended when
// the group ends and never emptied. Every group reaches it exactly once, with the status it
// had, whatever single failure or kill comes at whatever moment:
// - a group carries an identity, its session and its number, given at its first mark and kept
//   in the recovery file; an append of a group whose rows the journal holds is not made again
//   (one cut short is taken back and made whole);
// - the groups not in the journal yet wait, in order, in the recovery file (unfinished_group.h)
//   with their status, and are tried again at the next mark, the next group and the next start;
// - a group is finished from the moment N or Escape is pressed: its rows are written then,
//   before its report, and synced once the next prompt is on the screen.
// A failure is said on standard error and, for the window, by TakeJournalTrouble; the run's
// texts, files and exit code stay as they are. The program's shell calls the journal after the
// procedures it follows, with a record of the group; it knows nothing else of the program.
#pragma once

#include <string>
#include <vector>

#include "journal/journal_rows.h"

struct HitJournalRecord {
  bool started = false;       // only a run of the program writes, never an operation tested alone
  std::string session;        // the session's start
  bool groupOpen = false;     // the current target's group is not in the journal yet
  JournalGroupRecord inWork;  // the group in work as last kept, stamped
  std::vector<WaitingGroup> waiting;  // groups not yet in the journal, or not yet synced there
  bool failing = false;               // the last write failed (said once on standard error)
  std::string trouble;                // a failure for the window, until taken
  bool recoveryHeld = false;    // an earlier run's recovery file that is not one waits: untouched
  bool recoveryWarned = false;  // the recovery file's line on standard error is written
};
extern HitJournalRecord HitJournal;

inline constexpr char kJournalName[] = "grupmark.tsv";

// At the program's start, once the directory is its own: the session begins now.
void StartJournal();
// A new target is set up: its group belongs to the journal from now on.
void StartJournalGroup();
// The group in work after a mark, an undo or an aim point: the waiting groups are tried first,
// then the group is kept in the recovery file (with the number it gets at its first mark).
void KeepGroupInWork(const JournalGroupRecord& group);
// The current target's group ends (N or Escape is pressed): it waits as finished, a single hit
// too, for WriteWaitingGroups (at the next prompt or wait, or the exit handler's step), which
// writes and syncs its rows or, when they cannot be written, keeps it in the recovery file.
void FinishJournalGroup(const JournalGroupRecord& group);
// True when a group waits to be written or synced.
bool GroupsWaiting();
// Writes and syncs the groups that wait and keeps the recovery file to what is left: once the
// next prompt is on the screen, at a mark, at the end.
void WriteWaitingGroups();
// The exit handler's step: the current group, when it is not in the journal yet, goes in as
// unfinished; what cannot be written stays in the recovery file for the next start, with a
// line on standard error.
void JournalUnfinishedGroup(const JournalGroupRecord& group);
// At the start: the groups an earlier run left in the recovery file go into the journal, each
// once, with one line on standard output for each one added.
void RecoverWaitingGroups();
// Appends the rows of the waiting group unless the journal has them, synced when asked; gives
// the group its number when it has none. False when the journal cannot be written; the file is
// then as it was.
bool AppendOnce(WaitingGroup& waiting, bool sync);
// What failed since the last call, as a line for the window ("" when nothing did).
std::string TakeJournalTrouble();
// Forgets the journal's state (a fresh run in the same process).
void ResetJournal();
