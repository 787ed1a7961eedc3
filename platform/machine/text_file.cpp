#include "platform/machine/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_replacement.h"
#include "platform/machine/machine_reset.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/runtime.h"

namespace {

int gPending = 0;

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

// Through symbolic links of the user's own only: one of another user's ends with 5.
int OpenRetrying(const char* name, int flags, mode_t mode) {
  return common::OpenThroughOwnLinks(name, flags, mode);
}

char* BufferData(TextFile& f) {
  return f.largeBuffer.empty() ? f.buffer : f.largeBuffer.data();
}

std::size_t BufferSize(const TextFile& f) {
  return f.largeBuffer.empty() ? sizeof f.buffer : f.largeBuffer.size();
}

// Opens without waiting, then keeps only what a DOS file can be: a regular file or a character
// device. A pipe would otherwise wait in open for a peer that may never come.
int OpenFile(const char* name, int flags, mode_t mode) {
  const int fd = OpenRetrying(name, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

void ResetState(TextFile& f) {
  f.mode = TextFileMode::Closed;
  f.fd = -1;
  f.replacing = false;
  f.failed = false;
  f.replacement = common::FileReplacement{};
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
// does not make every later write retry them; what part of them reached the file is taken
// back, so a file never ends in the middle of a buffer.
void FlushBuffer(TextFile& f) {
  if (f.bufferPos == 0) return;
  const off_t start = lseek(f.fd, 0, SEEK_CUR);
  bool ok = WriteAll(f.fd, BufferData(f), static_cast<std::size_t>(f.bufferPos));
  f.bufferPos = 0;
  if (ok) return;
  const int err = errno;
  if (start >= 0 && ftruncate(f.fd, start) == 0) lseek(f.fd, start, SEEK_SET);
  errno = err;
  WriteFailed(f);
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
    n = read(f.fd, BufferData(f), BufferSize(f));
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

unsigned char Peek(TextFile& f) {
  return static_cast<unsigned char>(BufferData(f)[f.bufferPos]);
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
  int fd = OpenFile(f.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    SetIOError(OpenError(errno));
    return;
  }
  Opened(f, fd, TextFileMode::Output);
}

namespace {

void Replace(TextFile& f, bool inPlaceWhenRefused) {
  CloseIfOpen(f);
  // Through a symbolic link the file it leads to is replaced, so the link stays a link.
  std::string target;
  if (!common::ResolveLinks(f.name, target)) {
    SetIOError(OpenError(errno));
    return;
  }
  struct stat old;
  mode_t permissions;
  bool exists = false;
  if (stat(target.c_str(), &old) == 0) {
    // A character device takes the output directly; anything else that is not a regular file
    // cannot be replaced.
    if (S_ISCHR(old.st_mode)) {
      Rewrite(f);
      return;
    }
    if (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0) {
      SetIOError(kAccessDenied);
      return;
    }
    // The new file keeps the old one's permissions, as a truncating rewrite would.
    permissions = old.st_mode & 07777;
    exists = true;
  } else if (errno == ENOENT) {
    mode_t mask = umask(0);
    umask(mask);
    permissions = 0666 & ~mask;
  } else {
    SetIOError(OpenError(errno));
    return;
  }

  common::FileReplacement replacement;
  if (!common::BeginReplacement(replacement, target, permissions)) {
    const int err = errno;
    // A directory that takes no new file still lets a writable file be rewritten in place.
    if (inPlaceWhenRefused && exists && (err == EACCES || err == EPERM)) {
      Rewrite(f);
      return;
    }
    SetIOError(OpenError(err));
    return;
  }
  Opened(f, replacement.fd, TextFileMode::Output);
  f.replacing = true;
  f.replacement = std::move(replacement);
}

}  // namespace

void RewriteReplacing(TextFile& f) {
  Replace(f, false);
}

void RewriteReplacingOrInPlace(TextFile& f) {
  Replace(f, true);
}

void SetTextBuf(TextFile& f, std::size_t size) {
  if (f.mode == TextFileMode::Output) FlushBuffer(f);
  f.largeBuffer.assign(size, '\0');
  f.bufferPos = 0;
  f.bufferEnd = 0;
}

void KeepAside(TextFile& f, std::string_view prefix, std::string_view suffix) {
  struct stat st;
  // Another user's link, or a file that may not be written, stays where it is, for the create
  // to refuse as it would without this step.
  if (common::IsForeignLink(f.name) || stat(f.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size == 0 || access(f.name.c_str(), W_OK) != 0)
    return;
  for (long number = 1; number < 100000000; ++number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04ld", number);
    const std::string aside = std::string(prefix) + digits + std::string(suffix);
    if (renameat2(AT_FDCWD, f.name.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) break;
    // A file system without the no-replace rename: a new link never takes an existing name.
    if (link(f.name.c_str(), aside.c_str()) == 0) {
      if (unlink(f.name.c_str()) == 0) return;
      const int err = errno;
      unlink(aside.c_str());
      errno = err;
      break;
    }
    if (errno != EEXIST) break;
  }
  SetIOError(OpenError(errno));
}

void Reset(TextFile& f) {
  CloseIfOpen(f);
  // Linux opens a directory for reading; DOS refuses it.
  int fd = OpenFile(f.name.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    SetIOError(OpenError(errno));
    return;
  }
  Opened(f, fd, TextFileMode::Input);
}

void Forget(TextFile& f) {
  if (f.fd >= 0) close(f.fd);
  f = TextFile{};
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
  if (f.failed) {
    common::AbandonReplacement(f.replacement);
    SetIOError(kDiskWriteError);
  } else if (!common::CommitReplacement(f.replacement)) {
    SetIOError(errno == EIO || errno == ENOSPC || errno == EDQUOT ? kDiskWriteError
                                                                  : OpenError(errno));
  }
  close(f.fd);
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
    const char* start = BufferData(f) + f.bufferPos;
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
  const std::size_t size = BufferSize(f);
  while (!text.empty()) {
    std::size_t room = size - static_cast<std::size_t>(f.bufferPos);
    std::size_t n = std::min(room, text.size());
    std::memcpy(BufferData(f) + f.bufferPos, text.data(), n);
    f.bufferPos += static_cast<int>(n);
    text.remove_prefix(n);
    if (f.bufferPos == static_cast<int>(size)) {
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

void ResetTextFiles() {
  gPending = 0;
  common::DiscardUnfinishedReplacements();
}
