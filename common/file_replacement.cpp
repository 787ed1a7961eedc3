#include "common/file_replacement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace common {

namespace {

// A temporary not yet committed. The pid keeps a forked child from removing the temporaries of
// its parent when it ends.
struct Pending {
  pid_t owner;
  std::string tempName;
};

// Never destroyed, so the run time's end may use it from any exit handler.
std::vector<Pending>& PendingTemporaries() {
  static auto* list = new std::vector<Pending>;
  return *list;
}

void Forget(const std::string& tempName) {
  auto& list = PendingTemporaries();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->tempName == tempName) {
      list.erase(it);
      return;
    }
  }
}

bool IsTemporarySuffix(const std::string& name, std::size_t at) {
  if (name.size() != at + 7 || name[at] != '.') return false;
  for (std::size_t i = at + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool IsLeftoverOf(const std::string& name, const std::string& base) {
  if (name.size() <= base.size()) return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (base[i] == '#' ? (name[i] < '0' || name[i] > '9') : name[i] != base[i]) return false;
  }
  return IsTemporarySuffix(name, base.size());
}

}  // namespace

bool ResolveLinks(const std::string& name, std::string& path) {
  path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof link)) return true;
    const std::string to(link, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (to[0] == '/' || slash == std::string::npos)
      path = to;
    else
      path = path.substr(0, slash + 1) + to;
  }
  errno = ELOOP;
  return false;
}

bool BeginReplacement(FileReplacement& r, const std::string& target, mode_t permissions) {
  r = FileReplacement{};
  std::string tempName = target + ".XXXXXX";
  const int fd = mkostemp(tempName.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (fchmod(fd, permissions) != 0) {
    const int err = errno;
    close(fd);
    unlink(tempName.c_str());
    errno = err;
    return false;
  }
  PendingTemporaries().push_back({getpid(), tempName});
  r.fd = fd;
  r.tempName = std::move(tempName);
  r.target = target;
  return true;
}

bool CommitReplacement(FileReplacement& r) {
  Forget(r.tempName);
  if ((fsync(r.fd) != 0 && errno != EINVAL) || rename(r.tempName.c_str(), r.target.c_str()) != 0) {
    const int err = errno;
    unlink(r.tempName.c_str());
    errno = err;
    return false;
  }
  return true;
}

void AbandonReplacement(FileReplacement& r) {
  Forget(r.tempName);
  unlink(r.tempName.c_str());
}

void DiscardUnfinishedReplacements() {
  auto& list = PendingTemporaries();
  const pid_t self = getpid();
  for (const Pending& p : list) {
    if (p.owner == self) unlink(p.tempName.c_str());
  }
  list.clear();
}

void RemoveLeftoverTemporaries(const std::vector<std::string>& bases) {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    bool leftover = false;
    for (const std::string& base : bases) leftover = leftover || IsLeftoverOf(name, base);
    struct stat st;
    if (leftover && lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(name.c_str());
  }
  closedir(dir);
}

bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*)>& write) {
  // A temporary made with O_EXCL: a name planted beside the file is never written through.
  const mode_t mask = umask(0);
  umask(mask);
  FileReplacement replacement;
  if (!BeginReplacement(replacement, path, 0666 & ~mask)) return false;
  FILE* file = fdopen(replacement.fd, "wb");
  if (file == nullptr) {
    AbandonReplacement(replacement);
    close(replacement.fd);
    return false;
  }
  bool ok = write(file);
  ok = std::fflush(file) == 0 && ok;
  if (ok)
    ok = CommitReplacement(replacement);
  else
    AbandonReplacement(replacement);
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

void SyncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace common
