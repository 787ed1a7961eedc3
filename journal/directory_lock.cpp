#include "journal/directory_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "journal/journal_files.h"

namespace {

constexpr char kHeld[] = "Grupmark is already running in this directory.\n";
constexpr char kLockFileMagic[] = "grupmark lock";

int gLock = -1;          // the directory, locked
bool gLockFile = false;  // grupmark.lock is this process's
pid_t gLockOwner = 0;    // which process made it (a forked child does not remove it)

std::string CannotLock(int err) {
  return std::string("Grupmark cannot lock this directory (") + std::strerror(err) + ").\n";
}

// When process pid started, in clock ticks after the boot (field 22 of its stat); 0 when it
// does not run.
unsigned long long ProcessStart(pid_t pid) {
  std::string stat;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return 0;
  char buffer[1024];
  const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  stat.assign(buffer, length);
  // The command's name, in parentheses, may hold blanks: the fields after it are counted.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && (fields >> field); ++i) {
  }
  unsigned long long start = 0;
  fields >> start;
  return start;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

std::string LockFileText() {
  return std::string(kLockFileMagic) + "\n" + HostName() + " " + std::to_string(getpid()) + " " +
         std::to_string(ProcessStart(getpid())) + "\n";
}

struct Holder {
  bool read = false;  // the file is a whole lock file
  std::string host;
  pid_t pid = 0;
  unsigned long long start = 0;
};

Holder ReadLockFile() {
  Holder holder;
  const int fd = OpenJournalFile(kLockFileName, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return holder;
  char buffer[512];
  const ssize_t length = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (length <= 0) return holder;
  std::istringstream text(std::string(buffer, static_cast<std::size_t>(length)));
  std::string magic;
  long pid = 0;
  std::getline(text, magic);
  holder.read = magic == kLockFileMagic && (text >> holder.host >> pid >> holder.start) &&
                pid > 0 && text.get() == '\n';
  holder.pid = static_cast<pid_t>(pid);
  return holder;
}

// The file system has no locks: the lock file takes the lock's place.
std::string TakeLockFile() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int fd = open(kLockFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const bool written = WriteWhole(fd, LockFileText()) && fsync(fd) == 0;
      const int err = errno;
      close(fd);
      if (!written) {
        unlink(kLockFileName);
        return CannotLock(err);
      }
      gLockFile = true;
      gLockOwner = getpid();
      return {};
    }
    if (errno != EEXIST) return CannotLock(errno);
    const Holder holder = ReadLockFile();
    struct stat st;
    if (lstat(kLockFileName, &st) != 0) continue;  // gone meanwhile: try again
    if (!holder.read) {
      // Being written right now, or left cut short by a kill in the moment it was made.
      if (!S_ISREG(st.st_mode) || time(nullptr) - st.st_mtime < 10) {
        if (!S_ISREG(st.st_mode)) return std::string(kLockFileName) + " is in the way.\n";
        struct timespec pause {
          0, 100'000'000
        };
        nanosleep(&pause, nullptr);
        continue;
      }
    } else if (holder.host != HostName()) {
      return std::string("Grupmark is already running in this directory on ") + holder.host +
             " (if it is not, remove " + kLockFileName + ").\n";
    } else if (ProcessStart(holder.pid) == holder.start && holder.start != 0) {
      return kHeld;
    }
    // Its holder is gone: the file is taken over.
    if (unlink(kLockFileName) != 0 && errno != ENOENT) return CannotLock(errno);
  }
  return kHeld;
}

}  // namespace

std::string LockWorkingDirectory() {
  if (gLock >= 0 || gLockFile) return {};
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return CannotLock(errno);
  // Kept off descriptors 0 to 2, which the run time fills when the process came without them.
  if (fd <= 2) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int err = errno;
    close(fd);
    if (moved < 0) return CannotLock(err);
    fd = moved;
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    gLock = fd;
    return {};
  }
  const int err = errno;
  close(fd);
  if (err == EWOULDBLOCK) return kHeld;
  if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return TakeLockFile();
  return CannotLock(err);
}

void ReleaseWorkingDirectory() {
  if (gLock >= 0) close(gLock);
  gLock = -1;
  if (gLockFile && gLockOwner == getpid()) unlink(kLockFileName);
  gLockFile = false;
}
