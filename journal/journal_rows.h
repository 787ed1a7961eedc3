// The rows of the hit journal: one per hit, tab-separated UTF-8 with LF line ends, in the form
// that R's read.delim reads as it is. Text fields are double-quoted with inner quotes doubled,
// and one that begins with =, +, - or @ with an apostrophe before it, as spreadsheets take a
// text; numbers are in the C locale with ten significant digits.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/journal_columns.h"

struct JournalHit {
  std::int16_t x = 0, y = 0;        // screen pixels
  double lengthX = 0, lengthY = 0;  // on a plane: the hit's lengths, as Point.X and Point.Y
};

// One group as the journal records it; the recovery file keeps the same record. The program
// makes it from its own records when it hands a group to the journal.
struct JournalGroupRecord {
  std::string session;   // the session's start, 2026-12-22T18:30:05, local time; the journal's own
                         // for a group of this run
  double distance = 0;   // the range as typed, in metres or yards
  std::string comments;  // Latin-1 codes, as the program holds them
  bool metric = true;    // millimetres and metres, or inches and yards
  std::int16_t centerX = 0, centerY = 0;  // the screen centre: the origin of every length
  std::int16_t aimX = 0, aimY = 0;
  double scaleX = 0, scaleY = 0;  // the length of one pixel step
  std::string picture;            // the picture's name, UTF-8; empty without one
  std::string scaleSource;
  // Marked on a picture, measured on the target's plane: the hits' and the aim point's lengths
  // (x to the right, y up, from the plane's origin) are the rows' own, not the pixels', and the
  // scale is a picture pixel's length on the plane.
  bool onPlane = false;
  double aimLengthX = 0, aimLengthY = 0;
  double calibre = 0;  // the shots' calibre in the group's length unit; 0: not known
  std::vector<JournalHit> hits;
  // The group's number in the journal, 0 until the journal gives it one: with the session it
  // is the group's identity, by which an append made twice is known.
  long number = 0;
};

// A group on its way to the journal, as the recovery file keeps it until the journal has it.
struct WaitingGroup {
  JournalGroupRecord group;  // with its session and number
  std::string status;        // "finished" or "unfinished"
  bool written = false;      // its rows are in the journal, not yet synced
  bool earlier = false;      // an earlier run's, found in the recovery file at the start
};

// The header row, with its line end.
std::string JournalHeader();

// One row for each hit of group, numbered number in the journal, with status "finished" or
// "unfinished" and the date and time when of the append; of the first `columns` columns, for a
// journal an earlier version began.
std::string FormatJournalRows(const JournalGroupRecord& group, long number, std::string_view status,
                              std::time_t when, int columns = common::kJournalColumnCount);

// The moment when as a session's start: 2026-12-22T18:30:05, local time.
std::string SessionStamp(std::time_t when);

// Latin-1 codes as UTF-8.
std::string Latin1ToUtf8(std::string_view codes);
