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
#include "journal/hit_journal.h"
#include "journal/journal_files.h"

namespace {

constexpr char kMagic[] = "Grupmark unfinished group";
// Far more than a full hit list takes.
constexpr std::size_t kMaxFileBytes = 1 << 20;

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
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  AppendLine(text, key, clean);
}

std::string Pair(int a, int b) {
  return std::to_string(a) + '\t' + std::to_string(b);
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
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
    if (text.size() > kMaxFileBytes) return false;
  }
}

void RecoveryFailed(int err) {
  WarnOnce(HitJournal.recoveryWarned, kUnfinishedGroupName, err);
}

}  // namespace

std::string UnfinishedGroupText(const JournalGroupRecord& group) {
  std::string text = std::string(kMagic) + '\n';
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
  return text;
}

bool ReadUnfinishedGroupText(std::string_view text, JournalGroupRecord& group) {
  group = JournalGroupRecord{};
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends, the last one too
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() < 11 || lines.front() != kMagic || lines.back() != "end") return false;
  // The fixed lines in their order, then the hits.
  const char* const keys[] = {"session", "distance", "comments", "metric",      "center",
                              "aim",     "scale",    "picture",  "scale source"};
  std::string_view values[9];
  for (std::size_t i = 0; i < 9; ++i) {
    const std::string_view line = lines[i + 1];
    const std::string_view key = keys[i];
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '\t')
      return false;
    values[i] = line.substr(key.size() + 1);
  }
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
  std::size_t first = 10;
  constexpr std::string_view kAimOnPlane = "aim on plane\t";
  if (lines[first].substr(0, kAimOnPlane.size()) == kAimOnPlane) {
    if (!ParseDoubles(lines[first].substr(kAimOnPlane.size()), group.aimLengthX, group.aimLengthY))
      return false;
    group.onPlane = true;
    ++first;
  }
  for (std::size_t i = first; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    JournalHit hit;
    if (line.substr(0, 4) != "hit\t") return false;
    line.remove_prefix(4);
    // On a plane: the pixels, then the lengths.
    const std::size_t second = line.find('\t', line.find('\t') + 1);
    if (group.onPlane != (second != std::string_view::npos)) return false;
    if (!ParsePair(line.substr(0, second), hit.x, hit.y)) return false;
    if (group.onPlane && !ParseDoubles(line.substr(second + 1), hit.lengthX, hit.lengthY))
      return false;
    group.hits.push_back(hit);
  }
  return true;
}

void SaveUnfinishedGroup(const JournalGroupRecord& group) {
  WriteFinishedGroup();
  if (!HitJournal.started || HitJournal.recoveryHeld) return;
  if (group.hits.empty()) {
    RemoveUnfinishedGroupFile();
    return;
  }
  JournalGroupRecord stamped = group;
  stamped.session = HitJournal.session;
  std::string target;
  if (!common::ResolveLinks(kUnfinishedGroupName, target)) {
    RecoveryFailed(errno);
    return;
  }
  const mode_t mask = umask(0);
  umask(mask);
  common::FileReplacement replacement;
  if (!common::BeginReplacement(replacement, target, 0666 & ~mask)) {
    RecoveryFailed(errno);
    return;
  }
  // Replaced whole: a kill at any moment leaves the previous mark's file or this one.
  const bool written = WriteWhole(replacement.fd, UnfinishedGroupText(stamped));
  const int err = errno;
  if (!written) common::AbandonReplacement(replacement);
  const bool committed = written && common::CommitReplacement(replacement);
  const int commitErr = errno;
  close(replacement.fd);
  if (!written) RecoveryFailed(err);
  if (written && !committed) RecoveryFailed(commitErr);
}

void RemoveUnfinishedGroupFile() {
  WriteFinishedGroup();
  if (!HitJournal.started || HitJournal.recoveryHeld) return;
  struct stat st;
  if (lstat(kUnfinishedGroupName, &st) == 0 && !S_ISDIR(st.st_mode)) unlink(kUnfinishedGroupName);
}

void RecoverUnfinishedGroup() {
  if (!HitJournal.started) return;
  const int fd = OpenJournalFile(kUnfinishedGroupName, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return;
    // Something in the way that is not a recovery file: left alone, and not replaced.
    HitJournal.recoveryHeld = true;
    RecoveryFailed(errno);
    return;
  }
  std::string text;
  JournalGroupRecord group;
  const bool read = ReadWholeFile(fd, text);
  close(fd);
  if (!read || !ReadUnfinishedGroupText(text, group)) {
    HitJournal.recoveryHeld = true;
    std::fprintf(stderr, "%s is not a whole recovery file; it is left as it is.\n",
                 kUnfinishedGroupName);
    std::fflush(stderr);
    return;
  }
  if (!group.hits.empty()) {
    if (!AppendToJournal(group, "unfinished")) {
      HitJournal.recoveryHeld = true;
      return;
    }
    const std::size_t hits = group.hits.size();
    std::printf("%zu %s of an unfinished group of an earlier run added to %s.\n", hits,
                hits == 1 ? "hit" : "hits", kJournalName);
    std::fflush(stdout);
  }
  unlink(kUnfinishedGroupName);
}
