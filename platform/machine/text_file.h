// Text files with a 128-byte buffer and the pending I/O error model: a failing operation
// leaves an error pending; while one is pending, reads and writes do nothing (reads give 0
// or an empty string), while opening, creating and closing still run.
#pragma once

#include <string>
#include <string_view>

enum class TextFileMode { Closed, Input, Output };

struct TextFile {
  std::string name;
  TextFileMode mode = TextFileMode::Closed;
  int fd = -1;
  bool replacing = false;  // output goes to tempName and is renamed over name at Close
  bool failed = false;     // a write of a replacing file failed: Close discards it
  std::string tempName;
  char buffer[128] = {};
  int bufferPos = 0;  // next byte to read, or bytes waiting to be written
  int bufferEnd = 0;  // bytes in the buffer when reading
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
// the same directory, renamed over the old one when the file closes without a failed write.
void RewriteReplacing(TextFile& f);
// Opens for reading.
void Reset(TextFile& f);
// Writes out the buffer (output) and closes. A file not open leaves error 103 pending.
void Close(TextFile& f);
// Writes out the buffer of an output file.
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

// The run time's end: removes the temporary files of replacing files never closed.
void DiscardUnfinishedReplacements();
