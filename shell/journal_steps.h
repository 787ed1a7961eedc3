// The journal's steps as the shell takes them, after the procedures they follow: the group
// handed over as a record made here and the recovery file after every change of the group.
// The rows of a finished group are written at the next prompt (WriteWaitingJournal, prompts.h).
#pragma once

#include "journal/journal_rows.h"

// The current target's group as the journal records it: its hits, aim point, calibration,
// range and comments, and the picture it is marked on; on a picture, the hits' and the aim
// point's lengths on the target's plane.
JournalGroupRecord GroupRecord();

// After a mark, an undo or an aim point of a group with hits: the mark on the screen first,
// then the group in the recovery file.
void KeepGroupForRecovery();

// N or Escape is pressed: the group is finished from now on, before its analysis and report.
void FinishGroupInJournal();

// A failure of the journal's files since the last look, on the prompt row, where the command
// loop leaves it free.
void ShowJournalTrouble();
