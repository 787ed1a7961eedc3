/*
 * Replaces a file by way of a temporary one, in the order start, write, finish. The
 * ReplacementFile carries the descriptor, both paths and the first failure between the calls, so
 * callers can write on without checking and learn the outcome at the end. Once started, a
 * replacement must be finished even when abandoned, or the descriptor and temporary file stay
 * behind.
 */
#include "stats/plot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace stats {

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

// The file a path names: its link's target when it is a link.
std::string Resolved(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

}  // namespace

bool CheckReplaceable(const std::string& path, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;  // made new
  if (S_ISREG(st.st_mode)) return true;
  error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
  return false;
}

bool StartReplacement(const std::string& path, ReplacementFile& file, std::string& error) {
  if (!CheckReplaceable(path, error)) return false;
  file.target = Resolved(path);
  const std::size_t slash = file.target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : file.target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? file.target : file.target.substr(slash + 1);
  // In the target's own folder, so that the rename stays within one file system: out/a.svg gives
  // out/.a.svg.grupmark-stats-XXXXXX, whose X's mkostemp fills in place.
  file.temporary = folder + "." + name + ".grupmark-stats-XXXXXX";
  file.fd = mkostemp(file.temporary.data(), O_CLOEXEC);
  if (file.fd < 0) {
    error = Reason(errno);
    return false;
  }
  // The mode the old file had, or what a new file gets.
  struct stat st;
  mode_t mode = 0;
  if (stat(file.target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // umask can only be read by setting it, hence the second call to put it back. A mask of 022
    // gives 0644; mkostemp alone would leave 0600.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(file.fd, mode) != 0) {
    file.failed = true;
    file.error = errno;
  }
  return true;
}

void WriteReplacement(ReplacementFile& file, const void* bytes, std::size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0 && !file.failed) {
    // May take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = write(file.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file.failed = true;
      file.error = n < 0 ? errno : EIO;
      return;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool FinishReplacement(ReplacementFile& file, bool keep, std::string& error) {
  if (file.fd < 0) return false;
  // Synced before the rename, so that a crash cannot leave the target's name on unwritten data.
  if (keep && !file.failed && fsync(file.fd) != 0) {
    file.failed = true;
    file.error = errno;
  }
  if (close(file.fd) != 0 && !file.failed) {
    file.failed = true;
    file.error = errno;
  }
  file.fd = -1;
  if (keep && !file.failed && rename(file.temporary.c_str(), file.target.c_str()) != 0) {
    file.failed = true;
    file.error = errno;
  }
  // An abandoned file returns false with error untouched unless something had failed.
  if (!keep || file.failed) {
    unlink(file.temporary.c_str());
    if (file.failed) error = Reason(file.error);
    return false;
  }
  return true;
}

}  // namespace stats
