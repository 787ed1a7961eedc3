/*
 * Turns the groups waiting for the journal into text and back, and keeps that text in the recovery
 * file. Writing goes from the list through AppendGroup into one string, which replaces the file
 * whole; reading takes the file into memory, cuts it into lines and lets ReadGroup take one group
 * after another from a shared position. The order in which AppendGroup writes its lines is the
 * order ReadGroup expects, so the two must change together. Reading is all or nothing: one line
 * out of form and no group is returned.
 */
#include "journal/unfinished_group.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/file_replacement.h"
#include "common/number_text.h"
#include "journal/journal_files.h"

namespace {

// Stands at the head of each group, not just of the file. ReadGroup compares it exactly, so
// another wording would make existing recovery files unreadable.
constexpr char kMagic[] = "Grupmark unfinished group";
// Far more than any queue of groups waiting for the journal takes (a full group is 25 kB).
constexpr std::size_t kMaxFileBytes = 64 << 20;

// The shortest form that reads back as the same value.
void AppendDouble(std::string& text, double value) {
  text += common::ShortestText(value);
}

// A line of figures, which hold tabs of their own.
void AppendLine(std::string& text, std::string_view key, std::string_view value) {
  text += key;
  text += '\t';
  text += value;
  text += '\n';
}

// A line of text, whose control characters become blanks so that it stays one line.
void AppendTextLine(std::string& text, std::string_view key, std::string_view value) {
  std::string clean(value);
  // Without the cast, where char is signed, a Latin-1 code such as 0xE9 would be negative and turn
  // into a blank. Tabs become blanks too.
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  AppendLine(text, key, clean);
}

// Two whole numbers as the value of one line: 12 and -7 under the key hit give hit, tab, 12, tab,
// -7.
std::string Pair(int a, int b) {
  return std::to_string(a) + '\t' + std::to_string(b);
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  // The whole text must be the number: an empty text, a trailing blank or a value too large for
  // the type (40000 for a 16-bit pixel) is refused.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

bool ParsePair(std::string_view text, std::int16_t& a, std::int16_t& b) {
  const std::size_t tab = text.find('\t');
  return tab != std::string_view::npos && ParseNumber(text.substr(0, tab), a) &&
         ParseNumber(text.substr(tab + 1), b);
}

bool ParseDoubles(std::string_view text, double& a, double& b) {
  const std::size_t tab = text.find('\t');
  return tab != std::string_view::npos && ParseNumber(text.substr(0, tab), a) &&
         ParseNumber(text.substr(tab + 1), b);
}

bool ReadWholeFile(int fd, std::string& text) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
    // What was read stays in text, over the limit; by that size ReadRecoveryFile tells an
    // oversized file from a failed read.
    if (text.size() > kMaxFileBytes) return false;
  }
}

}  // namespace

namespace {

void AppendGroup(std::string& text, const WaitingGroup& waiting) {
  const JournalGroupRecord& group = waiting.group;
  text += kMagic;
  text += '\n';
  AppendTextLine(text, "session", group.session);
  std::string distance;
  AppendDouble(distance, group.distance);
  AppendLine(text, "distance", distance);
  AppendTextLine(text, "comments", group.comments);
  AppendLine(text, "metric", group.metric ? "1" : "0");
  AppendLine(text, "center", Pair(group.centerX, group.centerY));
  AppendLine(text, "aim", Pair(group.aimX, group.aimY));
  std::string scale;
  AppendDouble(scale, group.scaleX);
  scale += '\t';
  AppendDouble(scale, group.scaleY);
  AppendLine(text, "scale", scale);
  AppendTextLine(text, "picture", group.picture);
  AppendTextLine(text, "scale source", group.scaleSource);
  AppendLine(text, "number", std::to_string(group.number));
  // The status is written as it is, and ReadGroup takes only finished or unfinished: any other
  // word here would make the whole file unreadable, the other groups with it.
  AppendLine(text, "status", waiting.status);
  // The line is left out for an unknown calibre, since ReadGroup refuses one that is not above 0.
  if (group.calibre > 0) {
    std::string calibre;
    AppendDouble(calibre, group.calibre);
    AppendLine(text, "calibre", calibre);
  }
  // This line is also the flag: its presence sets onPlane when read, and each hit must then carry
  // four figures instead of two.
  if (group.onPlane) {
    std::string aim;
    AppendDouble(aim, group.aimLengthX);
    aim += '\t';
    AppendDouble(aim, group.aimLengthY);
    AppendLine(text, "aim on plane", aim);
  }
  for (const JournalHit& hit : group.hits) {
    std::string line = Pair(hit.x, hit.y);
    if (group.onPlane) {
      line += '\t';
      AppendDouble(line, hit.lengthX);
      line += '\t';
      AppendDouble(line, hit.lengthY);
    }
    AppendLine(text, "hit", line);
  }
  text += "end\n";
}

// Reads the group that starts at lines[at], moving at past its end line.
bool ReadGroup(const std::vector<std::string_view>& lines, std::size_t& at, WaitingGroup& waiting) {
  waiting = WaitingGroup{};
  JournalGroupRecord& group = waiting.group;
  // Eleven lines are the least a group takes: the heading, nine fixed lines and the end line. The
  // caller keeps at below lines.size(), so the subtraction cannot wrap.
  if (lines.size() - at < 11 || lines[at] != kMagic) return false;
  // The fixed lines in their order, then the number and status (not in an earlier version's
  // file), then the hits.
  const char* const keys[] = {"session", "distance", "comments", "metric",      "center",
                              "aim",     "scale",    "picture",  "scale source"};
  std::string_view values[9];
  // The tab must follow the key at once, which keeps "scale" from matching a "scale source" line.
  const auto value = [&](std::string_view line, std::string_view key, std::string_view& found) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '\t')
      return false;
    found = line.substr(key.size() + 1);
    return true;
  };
  for (std::size_t i = 0; i < 9; ++i)
    if (!value(lines[at + 1 + i], keys[i], values[i])) return false;
  group.session = values[0];
  group.comments = values[2];
  group.picture = values[7];
  group.scaleSource = values[8];
  if (!ParseNumber(values[1], group.distance) || (values[3] != "0" && values[3] != "1") ||
      !ParsePair(values[4], group.centerX, group.centerY) ||
      !ParsePair(values[5], group.aimX, group.aimY) ||
      !ParseDoubles(values[6], group.scaleX, group.scaleY))
    return false;
  group.metric = values[3] == "1";
  // Past the heading and the nine fixed lines; from here on each line is optional until the end
  // line.
  at += 10;
  std::string_view found;
  waiting.status = "unfinished";
  // Without these two lines the group keeps number 0, not numbered yet, and counts as unfinished.
  // A number line without a status line after it is refused.
  if (at < lines.size() && value(lines[at], "number", found)) {
    if (!ParseNumber(found, group.number) || group.number < 0) return false;
    ++at;
    if (at >= lines.size() || !value(lines[at], "status", found) ||
        (found != "finished" && found != "unfinished"))
      return false;
    waiting.status = found;
    ++at;
  }
  // The calibre, when it is known (not in an earlier version's file).
  if (at < lines.size() && value(lines[at], "calibre", found)) {
    // Put as a negation so that NaN, which from_chars can read, is refused as well.
    if (!ParseNumber(found, group.calibre) || !(group.calibre > 0)) return false;
    ++at;
  }
  // Marked on a picture: the aim point on the plane, and each hit's lengths after its pixels.
  if (at < lines.size() && value(lines[at], "aim on plane", found)) {
    if (!ParseDoubles(found, group.aimLengthX, group.aimLengthY)) return false;
    group.onPlane = true;
    ++at;
  }
  for (; at < lines.size() && lines[at] != "end"; ++at) {
    JournalHit hit;
    std::string_view line = lines[at];
    if (line.substr(0, 4) != "hit\t") return false;
    line.remove_prefix(4);
    // The second tab parts pixels from lengths. In "12, tab, -7" there is none, so second is npos
    // and the whole line is the pair; with two lengths after it, second is 5. A line with no tab
    // at all also gives npos and fails in ParsePair.
    const std::size_t second = line.find('\t', line.find('\t') + 1);
    if (group.onPlane != (second != std::string_view::npos)) return false;
    if (!ParsePair(line.substr(0, second), hit.x, hit.y)) return false;
    if (group.onPlane && !ParseDoubles(line.substr(second + 1), hit.lengthX, hit.lengthY))
      return false;
    group.hits.push_back(hit);
  }
  // Lines that run out before "end" mean a group cut short, which is refused rather than taken
  // with fewer hits.
  if (at >= lines.size()) return false;
  ++at;  // the end line
  return true;
}

}  // namespace

std::string RecoveryText(const std::vector<WaitingGroup>& groups) {
  std::string text;
  for (const WaitingGroup& waiting : groups) AppendGroup(text, waiting);
  return text;
}

bool ReadRecoveryText(std::string_view text, std::vector<WaitingGroup>& groups) {
  groups.clear();
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends, the last one too
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // An empty text is no recovery file: WriteRecoveryFile removes the file when no group waits, it
  // does not empty it.
  if (lines.empty()) return false;
  for (std::size_t at = 0; at < lines.size();) {
    WaitingGroup waiting;
    if (!ReadGroup(lines, at, waiting)) {
      groups.clear();
      return false;
    }
    groups.push_back(std::move(waiting));
  }
  return true;
}

std::string UnfinishedGroupText(const JournalGroupRecord& group) {
  return RecoveryText({WaitingGroup{group, "unfinished"}});
}

bool ReadUnfinishedGroupText(std::string_view text, JournalGroupRecord& group) {
  std::vector<WaitingGroup> groups;
  // A text of several groups is refused too, as only one can be handed back.
  if (!ReadRecoveryText(text, groups) || groups.size() != 1) return false;
  group = groups.front().group;
  return true;
}

bool WriteRecoveryFile(const std::vector<WaitingGroup>& groups) {
  if (groups.empty()) {
    struct stat st;
    // lstat looks at the name itself, so a symbolic link is removed and not what it leads to. A
    // directory of that name is left there and counts as success, as does a file already gone.
    if (lstat(kUnfinishedGroupName, &st) == 0 && !S_ISDIR(st.st_mode) &&
        unlink(kUnfinishedGroupName) != 0 && errno != ENOENT)
      return false;
    return true;
  }
  std::string target;
  if (!common::ResolveLinks(kUnfinishedGroupName, target)) return false;
  // The mask can be read only by setting another, so it is put back at once. With a mask of 022
  // the new file gets 0644.
  const mode_t mask = umask(0);
  umask(mask);
  common::FileReplacement replacement;
  if (!common::BeginReplacement(replacement, target, 0666 & ~mask)) return false;
  // Replaced whole: a kill at any moment leaves the previous file or this one.
  const bool written = WriteWhole(replacement.fd, RecoveryText(groups));
  // The caller gets the errno of the step that failed, the write or the commit, not one left by
  // the cleaning up or by close.
  int err = errno;
  if (!written) common::AbandonReplacement(replacement);
  const bool committed = written && common::CommitReplacement(replacement);
  if (written) err = errno;
  close(replacement.fd);
  errno = err;
  return committed;
}

// Groups holds something only when the state is Read. For Refused, errno tells the reason.
RecoveryFileState ReadRecoveryFile(std::vector<WaitingGroup>& groups) {
  groups.clear();
  const int fd = OpenJournalFile(kUnfinishedGroupName, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return RecoveryFileState::None;
    // Something in the way that is not a file of the program's: left alone.
    return errno == 0 ? RecoveryFileState::NotOne : RecoveryFileState::Refused;
  }
  std::string text;
  const bool read = ReadWholeFile(fd, text);
  const int err = errno;
  close(fd);
  if (!read) {
    errno = err;
    return text.size() > kMaxFileBytes ? RecoveryFileState::NotOne : RecoveryFileState::Refused;
  }
  return ReadRecoveryText(text, groups) ? RecoveryFileState::Read : RecoveryFileState::NotOne;
}
