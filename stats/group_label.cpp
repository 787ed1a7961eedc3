/*
 * Finds how much a group's name must carry to tell the shown groups apart, and cuts long texts to
 * a width. ChooseLabelStyle looks over the whole report once, and GroupName then applies its style
 * to one group, found by its index in the journal.
 */
#include "stats/group_label.h"

#include <map>
#include <set>
#include <utility>

namespace stats {

LabelStyle ChooseLabelStyle(const Journal& journal, const StatsReport& report) {
  LabelStyle style;
  style.withSession.assign(journal.groups.size(), false);
  std::set<int> files;
  // Keyed by file and number together, so the same number in two files does not count as a repeat.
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
  // Where the character after maxChars - 3 starts (the cut, when one is needed), and whether
  // there are more than maxChars characters.
  std::size_t chars = 0, cut = text.size();
  // Bytes of the form 10xxxxxx continue a character and are not counted. With maxChars 5,
  // "abcdefg" sets the cut before c, and f, the sixth character, returns "ab...".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == (maxChars > 3 ? maxChars - 3 : 0)) cut = i;
    if (++chars > maxChars) return text.substr(0, cut) + "...";
  }
  return text;
}

}  // namespace stats
