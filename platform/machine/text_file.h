// Text files with a 128-byte buffer and the pending I/O error model: a failing operation
// leaves an error pending; while one is pending, reads and writes do nothing (reads give 0
// or an empty string), while opening, creating and closing still run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/file_replacement.h"

enum class TextFileMode { Closed, Input, Output };

struct TextFile {
  std::string name;
  TextFileMode mode = TextFileMode::Closed;
  int fd = -1;
  bool replacing = false;  // output goes to a temporary renamed over the file at Close
  bool failed = false;     // a write of a replacing file failed: Close discards it
  common::FileReplacement replacement;
  char buffer[128] = {};
  std::vector<char> largeBuffer;  // SetTextBuf's, used in place of buffer when not empty
  int bufferPos = 0;              // next byte to read, or bytes waiting to be written
  int bufferEnd = 0;              // bytes in the buffer when reading
  bool atEof = false;
};

// Pending I/O error numbers (DOS and run time).
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidNumericFormat = 106;

// Returns the pending I/O error and clears it.
int IOResult();
// Turns a pending I/O error into a run-time error.
void IOCheck();
// Leaves code pending unless an error is pending already.
void SetIOError(int code);
int PendingIOError();

void Assign(TextFile& f, std::string_view name);
// Creates (truncating) and opens for writing.
void Rewrite(TextFile& f);
// Like Rewrite, but the old file is replaced whole at Close: writes go to a temporary file in
// the same directory, renamed over the old one when the file closes without a failed write. A
// symbolic link stays: the file it leads to is replaced, in that file's directory.
void RewriteReplacing(TextFile& f);
// Like RewriteReplacing; when the directory cannot take a temporary file but the file itself is
// writable, rewrites the file in place as Rewrite does.
void RewriteReplacingOrInPlace(TextFile& f);
// Opens for reading.
void Reset(TextFile& f);
// Opening never waits: a pipe, a socket or any other file that is neither a regular file nor a
// character device (a terminal, /dev/null) is refused with 5, and so is a directory. A file is
// opened or replaced through symbolic links of the user's own only: another user's is 5.

// A buffer of size bytes in place of the 128 (size 0: the 128 again). Output reaches the file
// when the buffer fills, at Flush and at Close, so what fits in it goes out in one write. Set
// it after Assign; it stays with the file across opens.
void SetTextBuf(TextFile& f, std::size_t size);

// Moves a regular file that holds something out of the way of a new one: renames f's file to
// prefix, the first free number of four digits and suffix (session-0001.inf), never over an
// existing file. A missing, empty or other kind of file stays, and so does one the user may not
// write (the create then fails as it would) or another user's link. Leaves the DOS error pending
// when the file cannot be moved.
void KeepAside(TextFile& f, std::string_view prefix, std::string_view suffix);
// Writes out the buffer (output) and closes. A file not open leaves error 103 pending.
void Close(TextFile& f);
// Lets go of the file without writing its buffer: the descriptor closed, the record as at
// load (a fresh run in the same process).
void Forget(TextFile& f);
// Writes out the buffer of an output file. A write the host refuses takes back what it wrote
// of the buffer, so the file ends where the last whole buffer ended.
void Flush(TextFile& f);

// Number reads: blanks, tabs and line ends are skipped; the token ends at the next blank or
// control character; end of file gives 0 with no error; a bad token gives 0 and leaves 106.
long ReadInteger(TextFile& f);
double ReadReal(TextFile& f);
// Skips to the start of the next line (CR LF or LF).
void ReadLn(TextFile& f);

void Write(TextFile& f, std::string_view text);
void WriteInteger(TextFile& f, long value, int width = 0);
void WriteFixed(TextFile& f, double value, int width, int decimals);
void WriteScientific(TextFile& f, double value);
// CR LF.
void WriteLn(TextFile& f);
