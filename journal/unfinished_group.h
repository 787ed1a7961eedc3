// The recovery file grupmark.unfinished: the group in work, replaced whole at every mark, so a
// kill or a crash loses none of its hits. The next start in the directory appends them to the
// journal as unfinished.
#pragma once

#include <string>
#include <string_view>

#include "journal/journal_rows.h"

inline constexpr char kUnfinishedGroupName[] = "grupmark.unfinished";

// Writes the group in work to the recovery file (or removes the file when the group holds no
// hit). The one writer of the file: called after every mark, every undo of a mark and every
// move of the aim point of a group with hits.
void SaveUnfinishedGroup(const JournalGroupRecord& group);
// The group is in the journal: its recovery file goes.
void RemoveUnfinishedGroupFile();
// At the start: a group that an earlier run left in the recovery file is appended to the
// journal as unfinished, with one line on standard output. A file that cannot be read or
// journaled stays as it is for a later start, and this run does not replace it.
void RecoverUnfinishedGroup();

// The recovery file's text for a group, and the group read back from it (false when the text
// is not a whole recovery file).
std::string UnfinishedGroupText(const JournalGroupRecord& group);
bool ReadUnfinishedGroupText(std::string_view text, JournalGroupRecord& group);
