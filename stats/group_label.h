// How a group is named to a shooter: its number, with its file when several files are read and
// with its session when its number comes twice in its file, and its comment.
#pragma once

#include <string>
#include <vector>

#include "stats/group_summary.h"
#include "stats/journal_reader.h"

namespace stats {

struct LabelStyle {
  bool withFile = false;
  std::vector<bool> withSession;  // for each journal group
};

// What the shown groups of report need to be told apart.
LabelStyle ChooseLabelStyle(const Journal& journal, const StatsReport& report);

// "3", "other.tsv:3", "3 of 2024-06-15T09:00:05".
std::string GroupName(const Journal& journal, const LabelStyle& style, std::size_t group);

// At most maxChars characters of UTF-8 text, cut at a character's start, with "..." when cut.
std::string Shortened(const std::string& text, std::size_t maxChars);

}  // namespace stats
