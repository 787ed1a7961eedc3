#include "journal/journal_rows.h"

#include <cmath>

#include "common/journal_columns.h"
#include "common/number_text.h"

namespace {

// A text field, quoted for read.delim. Control characters would end a field or a row, so they
// become blanks. One that begins as a formula does (=, +, - or @) gets an apostrophe first, so
// that a spreadsheet opening the journal shows it as text rather than running it.
std::string Quoted(std::string_view text) {
  std::string field = "\"";
  if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
    field += '\'';
  for (char c : text) {
    if (c == '"')
      field += "\"\"";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      field += ' ';
    else
      field += c;
  }
  field += '"';
  return field;
}

// Ten significant digits, as %.10g in the C locale whatever the locale; NA for what is not a
// number.
std::string Number(double value) {
  return std::isfinite(value) ? common::GeneralText(value, 10) : "NA";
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
  return common::JournalHeaderRow();
}

std::string FormatJournalRows(const JournalGroupRecord& group, long number, std::string_view status,
                              std::time_t when, int columns) {
  using common::JournalColumn;
  std::string fields[common::kJournalColumnCount];
  const auto field = [&fields](JournalColumn column) -> std::string& {
    return fields[common::JournalColumnIndex(column)];
  };
  // What every row of the group has in common.
  field(JournalColumn::Session) = Quoted(group.session);
  field(JournalColumn::Group) = common::IntegerText(number);
  field(JournalColumn::Distance) = Number(group.distance);
  field(JournalColumn::AimX) =
      Number(group.onPlane ? group.aimLengthX : Length(group.aimX - group.centerX, group.scaleX));
  field(JournalColumn::AimY) =
      Number(group.onPlane ? group.aimLengthY : Length(group.centerY - group.aimY, group.scaleY));
  field(JournalColumn::Status) = Quoted(status);
  field(JournalColumn::Comments) = Quoted(Latin1ToUtf8(group.comments));
  field(JournalColumn::UnitLength) = Quoted(group.metric ? "mm" : "in");
  field(JournalColumn::UnitDistance) = Quoted(group.metric ? "m" : "yd");
  field(JournalColumn::Date) = FormatLocal(when, "%Y-%m-%d");
  field(JournalColumn::Time) = FormatLocal(when, "%H:%M:%S");
  field(JournalColumn::Picture) = Quoted(group.picture);
  field(JournalColumn::ScaleX) = Number(group.scaleX);
  field(JournalColumn::ScaleY) = Number(group.scaleY);
  field(JournalColumn::ScaleSource) = Quoted(group.scaleSource);
  field(JournalColumn::Calibre) = group.calibre > 0 ? Number(group.calibre) : "";

  std::string rows;
  long hit = 0;
  for (const JournalHit& h : group.hits) {
    field(JournalColumn::PointX) =
        Number(group.onPlane ? h.lengthX : Length(h.x - group.centerX, group.scaleX));
    field(JournalColumn::PointY) =
        Number(group.onPlane ? h.lengthY : Length(group.centerY - h.y, group.scaleY));
    field(JournalColumn::Hit) = common::IntegerText(++hit);
    for (int i = 0; i < columns && i < common::kJournalColumnCount; ++i) {
      if (i > 0) rows += '\t';
      rows += fields[i];
    }
    rows += '\n';
  }
  return rows;
}

std::string SessionStamp(std::time_t when) {
  return FormatLocal(when, "%Y-%m-%dT%H:%M:%S");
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
