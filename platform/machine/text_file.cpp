#include "platform/machine/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine_reset.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/runtime.h"

namespace {

int gPending = 0;

// A replacing file not yet closed. The pid keeps a forked child from removing the temporary
// files of its parent when it ends.
struct Replacement {
  pid_t owner;
  std::string tempName;
  std::string target;
};

// Never destroyed, so the run time's end may use it from any exit handler.
std::vector<Replacement>& Replacements() {
  static auto* list = new std::vector<Replacement>;
  return *list;
}

void Forget(const std::string& tempName, std::string* target) {
  auto& list = Replacements();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->tempName == tempName) {
      if (target != nullptr) *target = it->target;
      list.erase(it);
      return;
    }
  }
}

// The DOS error for a failed open, create, stat or rename.
int OpenError(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return kDiskWriteError;
    default:
      return kAccessDenied;
  }
}

int OpenRetrying(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void ResetState(TextFile& f) {
  f.mode = TextFileMode::Closed;
  f.fd = -1;
  f.replacing = false;
  f.failed = false;
  f.tempName.clear();
  f.bufferPos = 0;
  f.bufferEnd = 0;
  f.atEof = false;
}

void Opened(TextFile& f, int fd, TextFileMode mode) {
  ResetState(f);
  f.fd = fd;
  f.mode = mode;
}

void CloseIfOpen(TextFile& f) {
  if (f.mode != TextFileMode::Closed) Close(f);
}

// Writes all of data; false (with errno) when the host refuses part of it.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void WriteFailed(TextFile& f) {
  f.failed = true;
  SetIOError(kDiskWriteError);
}

// Writes the buffer out. The bytes are dropped even when the write fails, so a full disk
// does not make every later write retry them.
void FlushBuffer(TextFile& f) {
  if (f.bufferPos == 0) return;
  bool ok = WriteAll(f.fd, f.buffer, static_cast<std::size_t>(f.bufferPos));
  f.bufferPos = 0;
  if (!ok) WriteFailed(f);
}

// Whether a write may go on. A write skipped while an error is pending leaves a replacement
// incomplete, so that replacement is not put in place at Close.
bool CanWrite(TextFile& f) {
  if (gPending != 0) {
    if (f.replacing) f.failed = true;
    return false;
  }
  if (f.mode != TextFileMode::Output) {
    SetIOError(kFileNotOpen);
    return false;
  }
  return true;
}

bool CanRead(TextFile& f) {
  if (gPending != 0) return false;
  if (f.mode != TextFileMode::Input) {
    SetIOError(kFileNotOpen);
    return false;
  }
  return true;
}

// Makes at least one byte available; false at end of file or on a read error (100 pending).
bool Fill(TextFile& f) {
  if (f.bufferPos < f.bufferEnd) return true;
  if (f.atEof) return false;
  ssize_t n;
  do {
    n = read(f.fd, f.buffer, sizeof f.buffer);
  } while (n < 0 && errno == EINTR);
  f.bufferPos = 0;
  f.bufferEnd = 0;
  if (n < 0) {
    SetIOError(kDiskReadError);
    return false;
  }
  if (n == 0) {
    f.atEof = true;
    return false;
  }
  f.bufferEnd = static_cast<int>(n);
  return true;
}

unsigned char Peek(const TextFile& f) {
  return static_cast<unsigned char>(f.buffer[f.bufferPos]);
}

// Skips blanks, tabs and line ends, then takes the token up to the next blank or control
// character, which stays unread. A token that would be empty (it starts at another control
// character) takes that character, so a loop of reads always moves on. False at end of file
// or on a read error; tooLong when the token did not fit.
bool ReadToken(TextFile& f, std::string& token, bool& tooLong) {
  token.clear();
  tooLong = false;
  for (;;) {
    if (!Fill(f)) return false;
    unsigned char c = Peek(f);
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    ++f.bufferPos;
  }
  if (Peek(f) < 33) {
    token += static_cast<char>(Peek(f));
    ++f.bufferPos;
    return true;
  }
  while (Fill(f) && Peek(f) >= 33) {
    if (token.size() < kMaxNumberToken) {
      token += static_cast<char>(Peek(f));
    } else {
      tooLong = true;
    }
    ++f.bufferPos;
  }
  return gPending == 0;
}

}  // namespace

int IOResult() {
  int code = gPending;
  gPending = 0;
  return code;
}

void IOCheck() {
  if (gPending != 0) RunError(IOResult());
}

void SetIOError(int code) {
  if (gPending == 0) gPending = code;
}

int PendingIOError() {
  return gPending;
}

void Assign(TextFile& f, std::string_view name) {
  f.name = name;
}

void Rewrite(TextFile& f) {
  CloseIfOpen(f);
  int fd = OpenRetrying(f.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetIOError(OpenError(errno));
    return;
  }
  Opened(f, fd, TextFileMode::Output);
}

void RewriteReplacing(TextFile& f) {
  CloseIfOpen(f);
  struct stat old;
  mode_t permissions;
  if (stat(f.name.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      SetIOError(kAccessDenied);
      return;
    }
    // A device or pipe cannot be replaced; it takes the output directly.
    if (!S_ISREG(old.st_mode)) {
      Rewrite(f);
      return;
    }
    if (access(f.name.c_str(), W_OK) != 0) {
      SetIOError(kAccessDenied);
      return;
    }
    // The new file keeps the old one's permissions, as a truncating rewrite would.
    permissions = old.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode_t mask = umask(0);
    umask(mask);
    permissions = 0666 & ~mask;
  } else {
    SetIOError(OpenError(errno));
    return;
  }

  std::string tempName = f.name + ".XXXXXX";
  int fd = mkostemp(tempName.data(), O_CLOEXEC);
  if (fd < 0) {
    SetIOError(OpenError(errno));
    return;
  }
  if (fchmod(fd, permissions) != 0) {
    int err = errno;
    close(fd);
    unlink(tempName.c_str());
    SetIOError(OpenError(err));
    return;
  }
  Replacements().push_back({getpid(), tempName, f.name});
  Opened(f, fd, TextFileMode::Output);
  f.replacing = true;
  f.tempName = std::move(tempName);
}

void Reset(TextFile& f) {
  CloseIfOpen(f);
  int fd = OpenRetrying(f.name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    SetIOError(OpenError(errno));
    return;
  }
  // Linux opens a directory for reading; DOS refuses it.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    SetIOError(kAccessDenied);
    return;
  }
  Opened(f, fd, TextFileMode::Input);
}

void Close(TextFile& f) {
  if (f.mode == TextFileMode::Closed) {
    SetIOError(kFileNotOpen);
    return;
  }
  if (f.mode == TextFileMode::Output) FlushBuffer(f);
  if (!f.replacing) {
    if (close(f.fd) != 0 && errno != EINTR && f.mode == TextFileMode::Output) {
      SetIOError(kDiskWriteError);
    }
    ResetState(f);
    return;
  }

  // The replacement is put in place only once all of it is on the disk.
  if (!f.failed && fsync(f.fd) != 0 && errno != EINVAL) WriteFailed(f);
  if (close(f.fd) != 0 && errno != EINTR && !f.failed) WriteFailed(f);
  std::string target = f.name;
  Forget(f.tempName, &target);
  if (f.failed) {
    SetIOError(kDiskWriteError);
    unlink(f.tempName.c_str());
  } else if (rename(f.tempName.c_str(), target.c_str()) != 0) {
    SetIOError(OpenError(errno));
    unlink(f.tempName.c_str());
  }
  ResetState(f);
}

void Flush(TextFile& f) {
  if (CanWrite(f)) FlushBuffer(f);
}

long ReadInteger(TextFile& f) {
  if (!CanRead(f)) return 0;
  std::string token;
  bool tooLong;
  if (!ReadToken(f, token, tooLong)) return 0;
  long value = 0;
  if (tooLong || !ParseIntegerToken(token, value)) {
    SetIOError(kInvalidNumericFormat);
    return 0;
  }
  return value;
}

double ReadReal(TextFile& f) {
  if (!CanRead(f)) return 0;
  std::string token;
  bool tooLong;
  if (!ReadToken(f, token, tooLong)) return 0;
  double value = 0;
  if (tooLong || !ParseRealToken(token, value)) {
    SetIOError(kInvalidNumericFormat);
    return 0;
  }
  return value;
}

void ReadLn(TextFile& f) {
  if (!CanRead(f)) return;
  while (Fill(f)) {
    const char* start = f.buffer + f.bufferPos;
    const void* lf = std::memchr(start, '\n', static_cast<std::size_t>(f.bufferEnd - f.bufferPos));
    if (lf != nullptr) {
      f.bufferPos += static_cast<int>(static_cast<const char*>(lf) - start) + 1;
      return;
    }
    f.bufferPos = f.bufferEnd;
  }
}

void Write(TextFile& f, std::string_view text) {
  if (!CanWrite(f)) return;
  while (!text.empty()) {
    std::size_t room = sizeof f.buffer - static_cast<std::size_t>(f.bufferPos);
    std::size_t n = std::min(room, text.size());
    std::memcpy(f.buffer + f.bufferPos, text.data(), n);
    f.bufferPos += static_cast<int>(n);
    text.remove_prefix(n);
    if (f.bufferPos == static_cast<int>(sizeof f.buffer)) {
      FlushBuffer(f);
      if (gPending != 0) return;
    }
  }
}

void WriteInteger(TextFile& f, long value, int width) {
  Write(f, FormatInteger(value, width));
}

void WriteFixed(TextFile& f, double value, int width, int decimals) {
  Write(f, FormatFixed(value, width, decimals));
}

void WriteScientific(TextFile& f, double value) {
  Write(f, FormatScientific(value));
}

void WriteLn(TextFile& f) {
  Write(f, "\r\n");
}

void DiscardUnfinishedReplacements() {
  auto& list = Replacements();
  pid_t self = getpid();
  for (const Replacement& r : list) {
    if (r.owner == self) unlink(r.tempName.c_str());
  }
  list.clear();
}

void ResetTextFiles() {
  gPending = 0;
  DiscardUnfinishedReplacements();
}
