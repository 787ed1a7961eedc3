// The end of the hit journal, read backwards from the last byte: the number of its last group
// and the rows a group has there already. Lines that are no row of the program's (garbage, a
// tail of zeros left by a crash of the file system, a row cut short) are passed over, however
// long, so that the numbering goes on after them.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// What identifies a row: its group (Session and Group) and its place in the group.
struct JournalRowKey {
  std::string session;
  long group = 0;
  long hit = 0;
};

// The key of a whole row of the journal (every column there, Session quoted, Group and Hit
// whole numbers from 1); false for anything else, the header too.
bool ReadJournalRowKey(std::string_view line, JournalRowKey& key);

struct JournalEnd {
  long lastGroup = 0;        // the Group of the last whole row; 0 when there is none
  bool endsWithLine = true;  // empty, or its last byte is a line end
};

// Reads back from the end of the journal open as fd, size bytes long, to its last whole row.
JournalEnd ReadJournalEnd(int fd, off_t size);

// Where the rows of one group are in the journal.
struct JournalGroupRows {
  long hits = 0;      // whole rows of the group
  off_t start = -1;   // the offset of its first row, or of a cut row of it at the end
  bool last = false;  // nothing of another group follows them
};

// The rows of group number of session, looked for back from the end over the rows of sessions
// not older than session (a group's rows come after those of every earlier session).
JournalGroupRows FindJournalGroup(int fd, off_t size, std::string_view session, long number);
