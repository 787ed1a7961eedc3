#include "stats/group_label.h"

#include <map>
#include <set>
#include <utility>

namespace stats {

LabelStyle ChooseLabelStyle(const Journal& journal, const StatsReport& report) {
  LabelStyle style;
  style.withSession.assign(journal.groups.size(), false);
  std::set<int> files;
  std::map<std::pair<int, std::int64_t>, std::vector<std::size_t>> byNumber;
  for (const GroupSummary& s : report.groups) {
    const JournalGroup& g = journal.groups[s.group];
    files.insert(g.file);
    byNumber[{g.file, g.id}].push_back(s.group);
  }
  style.withFile = files.size() > 1;
  for (const auto& [number, groups] : byNumber)
    if (groups.size() > 1)
      for (std::size_t i : groups) style.withSession[i] = journal.groups[i].session >= 0;
  return style;
}

std::string GroupName(const Journal& journal, const LabelStyle& style, std::size_t group) {
  const JournalGroup& g = journal.groups[group];
  std::string name = style.withFile ? journal.files[static_cast<std::size_t>(g.file)] + ":" : "";
  name += std::to_string(g.id);
  if (group < style.withSession.size() && style.withSession[group])
    name += " of " + journal.sessions[static_cast<std::size_t>(g.session)];
  return name;
}

std::string Shortened(const std::string& text, std::size_t maxChars) {
  // The byte where each character starts, up to the one after maxChars.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size() && starts.size() <= maxChars; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= maxChars) return text;
  const std::size_t kept = maxChars > 3 ? maxChars - 3 : 0;
  return text.substr(0, starts[kept]) + "...";
}

}  // namespace stats
