/*
 * Opens a file without blocking and judges it by its open descriptor, then writes text in as many
 * calls as it takes; both functions report failure through errno.
 */
#include "journal/journal_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/file_replacement.h"

int OpenJournalFile(const char* name, int flags) {
  const int fd = common::OpenThroughOwnLinks(name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st;
  const bool stated = fstat(fd, &st) == 0;
  if (!stated || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    const int err = stated ? 0 : errno;
    close(fd);
    errno = err;
    return -1;
  }
  // O_NONBLOCK served the open alone; later reads and writes on fd wait as usual.
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and the caller would report a stale one.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
