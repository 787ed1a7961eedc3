// Choosing groups: by their Group numbers ("1-5,8") or by words of their comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/journal_reader.h"

namespace stats {

struct GroupNumbers {
  std::int64_t first = 0, last = 0;  // inclusive
};

// A choice of groups: those whose number is in any of the ranges or whose comment holds any of
// the texts (letter case of A to Z ignored). An empty choice chooses every group.
struct GroupChoice {
  std::vector<GroupNumbers> numbers;
  std::vector<std::string> comments;
  std::string text;  // as given, to name it
};

// Adds the numbers of a list such as "1-5,8" to choice; false with the reason in error.
bool ParseGroupList(std::string_view text, GroupChoice& choice, std::string& error);
// A set of a comparison: a group list, or "comment:TEXT".
bool ParseGroupSet(std::string_view text, GroupChoice& choice, std::string& error);

// Whether the choice takes the group.
bool Chooses(const GroupChoice& choice, const JournalGroup& group);

}  // namespace stats
