/*
 * Checks a file's type and size on the descriptor it then reads, so another file put under the
 * name in between cannot slip past the check. IsRegularFile goes by name, and its answer may be
 * outdated by a later open.
 */
#include "common/small_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_replacement.h"

namespace common {

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text) {
  text.clear();
  const int fd = OpenThroughOwnLinks(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<std::size_t>(status.st_size) <= maxBytes;
  // One byte more than allowed, to see a file that grew since.
  if (ok) text.resize(maxBytes + 1);
  std::size_t size = 0;
  // With maxBytes 10 there is room for 11: a file of 10 stops at end of file, an eleventh byte
  // makes it refused.
  while (ok && size < text.size()) {
    const ssize_t n = read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(ok && size <= maxBytes ? size : 0);
  return ok && size <= maxBytes;
}

}  // namespace common
