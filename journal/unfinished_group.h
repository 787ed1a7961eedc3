// The recovery file grupmark.unfinished: the groups not in the journal yet, in order, each with
// its identity and status, the group in work last. It is replaced whole at every mark, so that
// a kill or a crash loses none of their hits; the next start appends them to the journal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_rows.h"

inline constexpr char kUnfinishedGroupName[] = "grupmark.unfinished";

// Replaces the recovery file with the groups, or removes it when there are none. False with
// errno when it cannot be written.
bool WriteRecoveryFile(const std::vector<WaitingGroup>& groups);

enum class RecoveryFileState {
  None,     // there is none
  Read,     // groups holds what it keeps
  NotOne,   // something of that name that is not a whole recovery file: to be left alone
  Refused,  // it cannot be read (errno)
};
RecoveryFileState ReadRecoveryFile(std::vector<WaitingGroup>& groups);

// The recovery file's text for groups, and groups read back from one (false when the text is
// not a whole recovery file). A file of an earlier version, one group without number or
// status, reads as that group, unfinished and without a number.
std::string RecoveryText(const std::vector<WaitingGroup>& groups);
bool ReadRecoveryText(std::string_view text, std::vector<WaitingGroup>& groups);

// The text of one group in work, and one group read back from a text of exactly one.
std::string UnfinishedGroupText(const JournalGroupRecord& group);
bool ReadUnfinishedGroupText(std::string_view text, JournalGroupRecord& group);
