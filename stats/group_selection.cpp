/*
 * Turns the user's choice of groups, a list of numbers and ranges or a text sought in the
 * comments, into a GroupChoice and tests journal groups against it. ParseGroupSet tells the two
 * forms apart and hands lists to ParseGroupList; Chooses then only reads the result.
 */
#include "stats/group_selection.h"

#include <charconv>

#include "stats/units.h"

namespace stats {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool ReadNumber(std::string_view text, std::int64_t& value) {
  text = Trim(text);
  // Digits only, so a sign or an inner space is refused; a number too large for 64 bits fails in
  // from_chars below.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Changes ASCII letters only; the bytes of other UTF-8 characters pass unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HoldsIgnoringCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() && Lower(text[i + k]) == Lower(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

}  // namespace

bool ParseGroupList(std::string_view text, GroupChoice& choice, std::string& error) {
  const std::string given(text);
  error = "needs group numbers such as 1-5,8, not \"" + given + "\"";
  if (Trim(text).empty()) return false;
  // Collected apart, so a bad item later in the list leaves choice untouched. "1-5,8" gives 1 to 5
  // and 8 to 8.
  std::vector<GroupNumbers> numbers;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    GroupNumbers n;
    if (!ReadNumber(item.substr(0, dash), n.first)) return false;
    n.last = n.first;
    // A second dash stays in this part, so "1-2-3" is refused.
    if (dash != std::string_view::npos && !ReadNumber(item.substr(dash + 1), n.last)) return false;
    if (n.last < n.first) {
      error = "has a range that runs backwards: \"" + std::string(Trim(item)) + "\"";
      return false;
    }
    numbers.push_back(n);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Lists add up: "1-5" followed by "8" leaves the text "1-5,8".
  choice.numbers.insert(choice.numbers.end(), numbers.begin(), numbers.end());
  choice.text += (choice.text.empty() ? "" : ",") + given;
  error.clear();
  return true;
}

bool ParseGroupSet(std::string_view text, GroupChoice& choice, std::string& error) {
  constexpr std::string_view kComment = "comment:";
  if (text.size() >= kComment.size() && EqualsIgnoringCase(text.substr(0, 8), kComment)) {
    // Everything after the colon is one text, commas and spaces included.
    const std::string_view words = text.substr(kComment.size());
    if (words.empty()) {
      error = "needs a text after comment:";
      return false;
    }
    choice.comments.emplace_back(words);
    choice.text = std::string(text);
    return true;
  }
  return ParseGroupList(text, choice, error);
}

bool Chooses(const GroupChoice& choice, const JournalGroup& group) {
  // An empty choice takes every group; otherwise one matching range or text is enough.
  if (choice.numbers.empty() && choice.comments.empty()) return true;
  for (const GroupNumbers& n : choice.numbers)
    if (group.id >= n.first && group.id <= n.last) return true;
  for (const std::string& words : choice.comments)
    if (HoldsIgnoringCase(group.comments, words)) return true;
  return false;
}

}  // namespace stats
