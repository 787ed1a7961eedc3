// The journal's steps as the shell takes them, after the procedures they follow: the group
// handed over as a record made here, the recovery file after every change of the group, and
// the rows of a finished group once the next prompt is on the screen.
#pragma once

#include "journal/journal_rows.h"

// The current target's group as the journal records it: its hits, aim point, calibration,
// range and comments, and the picture it is marked on.
JournalGroupRecord GroupRecord();

// After a mark, an undo or an aim point of a group with hits: the mark on the screen first,
// then the group in the recovery file.
void KeepGroupForRecovery();

// Where the shell waits for input: the screen shown first, then the rows of a finished group
// that wait, so that the disk never holds back the next screen.
void WriteJournalOnceShown();
