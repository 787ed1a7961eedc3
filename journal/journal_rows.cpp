#include "journal/journal_rows.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace {

// A text field, quoted for read.delim. Control characters would end a field or a row, so they
// become blanks.
void AppendQuoted(std::string& row, std::string_view text) {
  row += '"';
  for (char c : text) {
    if (c == '"')
      row += "\"\"";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      row += ' ';
    else
      row += c;
  }
  row += '"';
}

// Ten significant digits, as %.10g in the C locale whatever the locale; NA for what is not a
// number.
void AppendNumber(std::string& row, double value) {
  if (!std::isfinite(value)) {
    row += "NA";
    return;
  }
  char digits[64];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 10);
  row.append(digits, result.ptr);
}

void AppendInteger(std::string& row, long value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  row.append(digits, result.ptr);
}

std::string FormatLocal(std::time_t when, const char* format) {
  std::tm parts{};
  if (localtime_r(&when, &parts) == nullptr) return "NA";
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

// A length of the journal: pixels from the screen centre times the pixel step.
double Length(int pixels, double scale) {
  return static_cast<double>(pixels) * scale;
}

}  // namespace

std::string JournalHeader() {
  return "Session\tGroup\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\tHit\tStatus\tComments\t"
         "Unit.Length\tUnit.Distance\tDate\tTime\tPicture\tScale.X\tScale.Y\tScale.Source\n";
}

std::string FormatJournalRows(const JournalGroupRecord& group, long number, std::string_view status,
                              std::time_t when) {
  // What every row of the group has in common, before and after its own figures.
  std::string session;
  AppendQuoted(session, group.session);
  session += '\t';
  AppendInteger(session, number);
  session += '\t';
  AppendNumber(session, group.distance);
  session += '\t';
  AppendNumber(session, Length(group.aimX - group.centerX, group.scaleX));
  session += '\t';
  AppendNumber(session, Length(group.centerY - group.aimY, group.scaleY));
  session += '\t';

  std::string rest = "\t";
  AppendQuoted(rest, status);
  rest += '\t';
  AppendQuoted(rest, Latin1ToUtf8(group.comments));
  rest += '\t';
  AppendQuoted(rest, group.metric ? "mm" : "in");
  rest += '\t';
  AppendQuoted(rest, group.metric ? "m" : "yd");
  rest += '\t' + FormatLocal(when, "%Y-%m-%d") + '\t' + FormatLocal(when, "%H:%M:%S") + '\t';
  AppendQuoted(rest, group.picture);
  rest += '\t';
  AppendNumber(rest, group.scaleX);
  rest += '\t';
  AppendNumber(rest, group.scaleY);
  rest += '\t';
  AppendQuoted(rest, group.scaleSource);
  rest += '\n';

  std::string rows;
  long hit = 0;
  for (const JournalHit& h : group.hits) {
    rows += session;
    AppendNumber(rows, Length(h.x - group.centerX, group.scaleX));
    rows += '\t';
    AppendNumber(rows, Length(group.centerY - h.y, group.scaleY));
    rows += '\t';
    AppendInteger(rows, ++hit);
    rows += rest;
  }
  return rows;
}

std::string SessionStamp(std::time_t when) {
  return FormatLocal(when, "%Y-%m-%dT%H:%M:%S");
}

long LastGroupNumber(std::string_view tail, bool atStart) {
  if (!atStart) {
    const std::size_t first = tail.find('\n');
    tail = first == std::string_view::npos ? std::string_view{} : tail.substr(first + 1);
  }
  while (!tail.empty()) {
    if (tail.back() == '\n') tail.remove_suffix(1);
    const std::size_t start = tail.rfind('\n');
    const std::string_view line = start == std::string_view::npos ? tail : tail.substr(start + 1);
    tail = start == std::string_view::npos ? std::string_view{} : tail.substr(0, start + 1);
    // The Group is the second field.
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::size_t end = line.find('\t', tab + 1);
    const std::string_view field = line.substr(
        tab + 1, end == std::string_view::npos ? std::string_view::npos : end - tab - 1);
    long value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // The largest number would have no next one; it is not a group of this program's.
    if (result.ec == std::errc{} && result.ptr == field.data() + field.size() && value > 0 &&
        value < LONG_MAX)
      return value;
  }
  return 0;
}

std::string Latin1ToUtf8(std::string_view codes) {
  std::string text;
  text.reserve(codes.size());
  for (char c : codes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}
