// Reading hit journals: tab-separated text, one header row, one row per hit, in the form that
// Grupmark appends to grupmark.tsv and that R's write.table(sep = "\t") writes.
//
// Columns are found by header name, in any order and any letter case; Group, Distance, Aim.X,
// Aim.Y, Point.X and Point.Y are required, others are read when present and unknown ones are
// left alone. Fields may be double-quoted, with "" for a quote inside. A header one field
// shorter than the rows means the rows start with a row name, which is dropped. Line ends may
// be LF or CR LF. Numbers are read in the C locale, whatever the user's locale.
//
// A group is one Session and Group pair (the Group alone in a file without Session), so that
// groups numbered alike in two runs stay apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/estimators.h"
#include "stats/units.h"

namespace stats {

// The hits of one group of one file. Positions, the range and the calibre are in metres.
struct JournalGroup {
  int file = 0;               // index into Journal::files
  int session = -1;           // index into Journal::sessions; -1 without a Session column
  std::int64_t id = 0;        // the Group column
  std::int64_t firstRow = 0;  // line of its first hit (the header is line 1)
  std::string status;         // Status, Date and Comments of its first hit, when present
  std::string date;
  std::string comments;
  double calibre = 0;   // Calibre of its first row that has one; 0 when unknown
  double distance = 0;  // Distance of its first hit
  Point aim;            // mean aim point of its hits
  std::vector<Point> hits;
  LengthUnit lengthUnit = LengthUnit::Millimetre;  // as written, or the default
  DistanceUnit distanceUnit = DistanceUnit::Metre;
  bool usable = true;  // false once any of its rows could not be read
};

// Something that made input unusable. row is 0 for a whole file, column empty for a whole row;
// lastRow is past row when a stretch of rows is meant.
struct JournalProblem {
  int file = 0;
  std::int64_t row = 0;
  std::int64_t lastRow = 0;
  std::string column;
  std::string message;
};

struct Journal {
  std::vector<std::string> files;     // as named
  std::vector<std::string> sessions;  // every Session text met, once for each file
  std::vector<JournalGroup> groups;   // in the order of their first rows, file after file
  std::vector<JournalProblem> problems;
};

// Units for files without Unit.Length or Unit.Distance columns, or with those fields empty.
struct ReadOptions {
  LengthUnit lengthUnit = LengthUnit::Millimetre;
  DistanceUnit distanceUnit = DistanceUnit::Metre;
};

// Appends the groups of the file at path ("-": standard input), and what could not be read, to
// journal. The file is read in pieces, so memory follows the hits, not the file's size. A file
// that cannot be opened or read, or lacks a required column, adds one problem. A row with a
// field that is not what its column needs adds a problem naming the row and column and makes
// its group unusable (its hits are kept, so the group can still be listed). Lines that are not
// rows at all (NUL bytes, a wrong number of fields) are skipped; each run of them is one
// problem, a damaged stretch, and the rows after it are read as usual.
void ReadJournal(const std::string& path, const ReadOptions& options, Journal& journal);

// The same for text already in memory; name stands for the file.
void ParseJournal(std::string_view text, const std::string& name, const ReadOptions& options,
                  Journal& journal);

// A whole field as a finite number in the C locale (surrounding blanks and a leading + allowed);
// false for anything else, NA, inf and nan included.
bool ParseNumber(std::string_view text, double& value);

// "FILE: row N, column C: MESSAGE", or shorter when row or column are not known.
std::string DescribeProblem(const Journal& journal, const JournalProblem& problem);

}  // namespace stats
