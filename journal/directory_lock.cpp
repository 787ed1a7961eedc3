#include "journal/directory_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
int gLock = -1;
}

bool LockWorkingDirectory() {
  if (gLock >= 0) return true;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  // Kept off descriptors 0 to 2, which the run time fills when the process came without them.
  if (fd <= 2) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (moved < 0) return true;
    fd = moved;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return !held;
  }
  gLock = fd;
  return true;
}

void ReleaseWorkingDirectory() {
  if (gLock >= 0) close(gLock);
  gLock = -1;
}
