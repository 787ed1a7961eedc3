// The columns of the hit journal grupmark.tsv, in the order of the file: written by the
// journal, read by the statistics. A new column goes at the end (readers find columns by
// name, and R scripts may count them), with its value filled in by the journal's rows.
#pragma once

#include <string>
#include <string_view>

namespace common {

enum class JournalColumn {
  Session,
  Group,
  Distance,
  AimX,
  AimY,
  PointX,
  PointY,
  Hit,
  Status,
  Comments,
  UnitLength,
  UnitDistance,
  Date,
  Time,
  Picture,
  ScaleX,
  ScaleY,
  ScaleSource,
  Calibre,
};
inline constexpr int kJournalColumnCount = 19;

struct JournalColumnInfo {
  JournalColumn column;
  std::string_view name;     // as in the header row
  std::string_view meaning;  // for the documentation and the reader's messages
};

inline constexpr JournalColumnInfo kJournalColumns[kJournalColumnCount] = {
    {JournalColumn::Session, "Session", "the run's start, 2026-12-22T18:30:05, local time"},
    {JournalColumn::Group, "Group", "numbered on over the whole journal"},
    {JournalColumn::Distance, "Distance", "the range as typed, metres or yards"},
    {JournalColumn::AimX, "Aim.X",
     "the aim point from the screen's centre (on a picture, its plane's), to the right"},
    {JournalColumn::AimY, "Aim.Y", "the aim point from the centre, upwards"},
    {JournalColumn::PointX, "Point.X",
     "the hit from the screen's centre (on a picture, its plane's), to the right"},
    {JournalColumn::PointY, "Point.Y", "the hit from the centre, upwards"},
    {JournalColumn::Hit, "Hit", "1, 2, ... within the group"},
    {JournalColumn::Status, "Status", "finished, or unfinished for a group the run did not end"},
    {JournalColumn::Comments, "Comments", "as typed"},
    {JournalColumn::UnitLength, "Unit.Length", "mm or in"},
    {JournalColumn::UnitDistance, "Unit.Distance", "m or yd"},
    {JournalColumn::Date, "Date", "when the group went into the journal"},
    {JournalColumn::Time, "Time", "when the group went into the journal"},
    {JournalColumn::Picture, "Picture", "the picture's name, empty without one"},
    {JournalColumn::ScaleX, "Scale.X",
     "the length of one pixel step across (on a picture, of its pixel at the plane's centre)"},
    {JournalColumn::ScaleY, "Scale.Y", "the length of one pixel step down"},
    {JournalColumn::ScaleSource, "Scale.Source",
     "where the scale came from: ruler, or the picture's plane"},
    {JournalColumn::Calibre, "Calibre",
     "the shots' calibre in the length unit, empty when it is not known"},
};

constexpr int JournalColumnIndex(JournalColumn column) {
  return static_cast<int>(column);
}

constexpr bool JournalColumnsInOrder() {
  for (int i = 0; i < kJournalColumnCount; ++i)
    if (JournalColumnIndex(kJournalColumns[i].column) != i) return false;
  return true;
}
static_assert(JournalColumnsInOrder(),
              "kJournalColumns lists the columns in JournalColumn's order");

constexpr std::string_view JournalColumnName(JournalColumn column) {
  return kJournalColumns[JournalColumnIndex(column)].name;
}

// The header row of the first `columns` columns: the names separated by tabs, with its line
// end.
inline std::string JournalHeaderRow(int columns = kJournalColumnCount) {
  std::string row;
  for (int i = 0; i < columns && i < kJournalColumnCount; ++i) {
    if (!row.empty()) row += '\t';
    row += kJournalColumns[i].name;
  }
  return row + '\n';
}

// How many columns a journal whose first line is `header` (with its line end) has of ours: a
// journal an earlier version began (before Calibre) has the columns of its time, and its rows
// stay as long as its header. Every column for any other first line.
inline int JournalColumnsOfHeader(std::string_view header) {
  constexpr int kBeforeCalibre = JournalColumnIndex(JournalColumn::Calibre);
  return header == JournalHeaderRow(kBeforeCalibre) ? kBeforeCalibre : kJournalColumnCount;
}

}  // namespace common
