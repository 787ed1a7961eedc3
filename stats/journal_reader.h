// Reading hit journals: tab-separated text, one header row, one row per hit, in the form that
// Grupmark appends to grupmark.tsv and that R's write.table(sep = "\t") writes.
//
// Columns are found by header name, in any order and any letter case; Group, Distance, Aim.X,
// Aim.Y, Point.X and Point.Y are required. Fields may be double-quoted, with "" for a quote
// inside. A header one field shorter than the rows means the rows start with a row name, which
// is dropped. Line ends may be LF or CR LF. Numbers are read in the C locale, whatever the
// user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/estimators.h"

enum class LengthUnit { kMm, kCm, kIn };
enum class DistanceUnit { kM, kYd };

// Metres in one unit, and the unit's name as written in journals ("mm", "cm", "in"; "m",
// "yd").
double MetresPer(LengthUnit unit);
double MetresPer(DistanceUnit unit);
const char* UnitName(LengthUnit unit);
const char* UnitName(DistanceUnit unit);
// Reads a unit name (any letter case); false when it names no unit.
bool ParseUnit(std::string_view text, LengthUnit& unit);
bool ParseUnit(std::string_view text, DistanceUnit& unit);

// The hits of one Group number of one file. Positions and the distance are in metres.
struct JournalGroup {
  std::string file;
  std::int64_t id = 0;  // the Group column
  int firstRow = 0;     // row of its first hit (the header is row 1)
  std::string session;  // Session, Status, Date and Comments of its first hit, when present
  std::string status;
  std::string date;
  std::string comments;
  double distance = 0;  // Distance of its first hit
  Point aim;            // mean aim point of its hits
  std::vector<Point> hits;
  LengthUnit lengthUnit = LengthUnit::kMm;  // as written, or the default
  DistanceUnit distanceUnit = DistanceUnit::kM;
  bool usable = true;  // false once any of its rows could not be read
};

// Something that made input unusable. row is 0 for a whole file, column empty for a whole row.
struct JournalProblem {
  std::string file;
  int row = 0;
  std::string column;
  std::string message;
};

struct Journal {
  std::vector<JournalGroup> groups;  // in the order of their first rows, file after file
  std::vector<JournalProblem> problems;
};

// Units for files without Unit.Length or Unit.Distance columns, or with those fields empty.
struct ReadOptions {
  LengthUnit lengthUnit = LengthUnit::kMm;
  DistanceUnit distanceUnit = DistanceUnit::kM;
};

// Appends the groups of the file at path, and what could not be read, to journal. A file that
// cannot be opened, or lacks a required column, adds one problem and no groups. A row with a
// field that is not what its column needs adds a problem naming the row and column and makes
// its group unusable (its hits are kept, so the group can still be listed).
void ReadJournal(const std::string& path, const ReadOptions& options, Journal& journal);

// The same for text already in memory; name stands for the file in groups and problems.
void ParseJournal(std::string_view text, const std::string& name, const ReadOptions& options,
                  Journal& journal);

// A whole field as a finite number in the C locale (surrounding blanks and a leading + allowed);
// false for anything else, NA, inf and nan included.
bool ParseNumber(std::string_view text, double& value);

// "FILE: row N, column C: MESSAGE", or shorter when row or column are not known.
std::string DescribeProblem(const JournalProblem& problem);
