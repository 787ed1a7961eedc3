/*
 * Replaces files so that the target's name leads to the old content or to the complete new one.
 * BeginReplacement makes and registers a temporary beside the target, the caller writes to its
 * descriptor, and a commit renames or links it into place or AbandonReplacement removes it;
 * closing the descriptor stays with the caller. The list of pending temporaries, which has no
 * lock, lets DiscardUnfinishedReplacements clean up when the process ends. What a killed process
 * leaves is later recognised by its name alone and removed by RemoveLeftoverTemporaries.
 * WriteFileReplacing and WriteNumberedFile run the whole sequence for a callback.
 */
#include "common/file_replacement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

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

// A name not in the list is no error, so abandoning a temporary twice does no harm here.
void Forget(const std::string& tempName) {
  auto& list = PendingTemporaries();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->tempName == tempName) {
      list.erase(it);
      return;
    }
  }
}

constexpr char kTemporaryPrefix[] = ".grupmark-";
constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// These lengths, the prefix and the letters are part of the name format: after a change,
// temporaries left by an earlier build are no longer recognised.
constexpr std::size_t kRandomLength = 8, kCheckLength = 4;

// The check that marks a temporary as the program's own: letters from its target's name and
// its random part, which a name chosen by a user does not have.
std::string CheckOf(std::string_view base, std::string_view random) {
  // FNV-1a over the three parts, the multiplication wrapping at 32 bits by design. Characters go
  // in as unsigned, so the result does not depend on the sign of char.
  std::uint32_t hash = 2166136261u;
  for (std::string_view part : {std::string_view("grupmark"), base, random})
    for (const char c : part) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string check;
  // Base 36 digits, the lowest first: a hash of 75 would give "3200", as 75 is 2 x 36 + 3.
  for (std::size_t i = 0; i < kCheckLength; ++i, hash /= 36) check += kLetters[hash % 36];
  return check;
}

std::string RandomPart() {
  unsigned char bytes[kRandomLength] = {};
  // GRND_NONBLOCK fails instead of waiting when the system's random source is not ready. The
  // fallback mixes time, pid and a counter; a name that still collides is caught by O_EXCL in
  // BeginReplacement.
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned long seed = static_cast<unsigned long>(time(nullptr)) ^
                               static_cast<unsigned long>(getpid()) << 16 ^ ++counter * 2654435761u;
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(seed >> i * 7);
  }
  std::string random;
  for (const unsigned char b : bytes) random += kLetters[b % 36];
  return random;
}

bool IsLetters(std::string_view text) {
  return text.find_first_not_of(kLetters) == std::string_view::npos;
}

}  // namespace

// The temporary stays in the target's directory because rename and link cannot cross file systems.
// "out/a.txt" becomes "out/.grupmark-a.txt." followed by 8 random and 4 check letters.
std::string TemporaryNameFor(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string random = RandomPart();
  return directory + kTemporaryPrefix + base + "." + random + CheckOf(base, random);
}

bool IsTemporaryName(std::string_view name) {
  const std::size_t tail = 1 + kRandomLength + kCheckLength;
  const std::size_t prefix = sizeof kTemporaryPrefix - 1;
  // The length test comes first, as the subtractions below are unsigned. Prefix and tail take 10 +
  // 13 characters, so at least one must be left for the base: 28 characters leave 5, such as
  // "a.txt".
  if (name.size() <= prefix + tail || name.substr(0, prefix) != kTemporaryPrefix) return false;
  const std::string_view base = name.substr(prefix, name.size() - prefix - tail);
  const std::string_view random = name.substr(name.size() - tail + 1, kRandomLength);
  const std::string_view check = name.substr(name.size() - kCheckLength);
  return name[name.size() - tail] == '.' && IsLetters(random) && IsLetters(check) &&
         CheckOf(base, random) == check;
}

namespace {}  // namespace

// Follows links by hand while each belongs to the effective user. True means path holds the first
// name that is not a link, which need not exist; false sets errno to EPERM for another user's link
// or ELOOP after 40 steps.
bool ResolveLinks(const std::string& name, std::string& path) {
  path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (st.st_uid != geteuid()) {
      errno = EPERM;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    // A result that fills the buffer may have been cut short, so it is not followed. readlink adds
    // no null either, which is why the string is built from the length.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof link)) return true;
    const std::string to(link, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    // A relative link counts from its own directory: "out/cur" pointing to "b.txt" leads to
    // "out/b.txt".
    if (to[0] == '/' || slash == std::string::npos)
      path = to;
    else
      path = path.substr(0, slash + 1) + to;
  }
  errno = ELOOP;
  return false;
}

int OpenThroughOwnLinks(const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(name.c_str(), flags | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  // With O_NOFOLLOW, ELOOP is how open reports a link as the last part of the name. Other errors
  // go back to the caller unchanged.
  if (fd >= 0 || errno != ELOOP) return fd;
  // A link: followed by the kernel (which knows the links of /proc) once every one on the way
  // is found to be the user's.
  std::string path;
  if (!ResolveLinks(name, path)) return -1;
  do {
    fd = open(name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// lstat looks at the link itself, so the owner compared is the link's and not its target's. A
// missing name gives false.
bool IsForeignLink(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != geteuid();
}

bool BeginReplacement(FileReplacement& r, const std::string& target, mode_t permissions) {
  r = FileReplacement{};
  std::string tempName;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempName = TemporaryNameFor(target);
    fd = open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a taken name is worth another try; a missing directory or a full disk would fail the
    // same way each time.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The file starts as 0600 and gets its final permissions here. fchmod ignores the umask, so
  // callers take the mask off beforehand.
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

// Content still in a stdio buffer must be flushed before this call. The fsync comes before the
// rename so that the target's name does not reach the disk ahead of its data; EINVAL, from files
// that cannot be synced, is let through. On failure the temporary goes and the target stays as it
// was.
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

bool CommitReplacementAsNew(FileReplacement& r, const std::string& name) {
  if (fsync(r.fd) != 0 && errno != EINVAL) {
    const int err = errno;
    AbandonReplacement(r);
    errno = err;
    return false;
  }
  // A new link never takes a name that is there; where the file system has no links, the
  // rename that does not replace.
  bool placed = link(r.tempName.c_str(), name.c_str()) == 0;
  if (!placed && (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS)) {
    placed = renameat2(AT_FDCWD, r.tempName.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0;
    if (placed) {
      // The rename has already taken the temporary's name away, so it only has to leave the list.
      Forget(r.tempName);
      return true;
    }
  }
  if (!placed) {
    if (errno == EEXIST) return false;  // the temporary stays for another name
    const int err = errno;
    AbandonReplacement(r);
    errno = err;
    return false;
  }
  AbandonReplacement(r);  // the temporary's name goes; the file stays under its new one
  return true;
}

// Leaves r.fd open for the caller to close, and may change errno, which is why callers that report
// an error save it first.
void AbandonReplacement(FileReplacement& r) {
  Forget(r.tempName);
  unlink(r.tempName.c_str());
}

void DiscardUnfinishedReplacements() {
  auto& list = PendingTemporaries();
  const pid_t self = getpid();
  for (const Pending& p : list) {
    // A forked child inherits a copy of the list; the owner test keeps it from deleting files its
    // parent is still writing.
    if (p.owner == self) unlink(p.tempName.c_str());
  }
  list.clear();
}

void RemoveLeftoverTemporaries(const std::string& directory, long minimumAgeSeconds) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat st;
    // The age keeps away from temporaries another running process may still be writing. Links and
    // other users' files are passed over.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid() && now - st.st_mtime >= minimumAgeSeconds)
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*)>& write) {
  // A temporary made with O_EXCL: a name planted beside the file is never written through.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put straight back. With a mask of 022 the
  // file gets 0644.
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
  // Flushed first because fsync sees only what has reached the kernel. The flush stands on the
  // left so that it runs even when write failed.
  ok = std::fflush(file) == 0 && ok;
  if (ok)
    ok = CommitReplacement(replacement);
  else
    AbandonReplacement(replacement);
  // fclose also closes replacement.fd, so it must not be closed again.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

// Writes the content once and then tries the names in turn, never replacing a file. With first = 1
// and names 1 and 2 taken, it lands on nameOf(3). On return name holds the last one tried.
bool WriteNumberedFile(const std::function<std::string(int)>& nameOf, int first, int last,
                       const std::function<bool(FILE*)>& write, std::string& name) {
  const mode_t mask = umask(0);
  umask(mask);
  FileReplacement replacement;
  if (!BeginReplacement(replacement, nameOf(first), 0666 & ~mask)) return false;
  FILE* file = fdopen(replacement.fd, "wb");
  if (file == nullptr) {
    const int err = errno;
    AbandonReplacement(replacement);
    close(replacement.fd);
    errno = err;
    return false;
  }
  // Cleared so that a callback that returns false without a system error is reported as EIO and
  // not as some older error.
  errno = 0;
  bool ok = write(file) && std::fflush(file) == 0;
  int err = ok ? 0 : (errno != 0 ? errno : EIO);
  bool placed = false;
  for (int number = first; ok && !placed && number <= last; ++number) {
    name = nameOf(number);
    placed = CommitReplacementAsNew(replacement, name);
    // Only a taken name moves on to the next number; after any other error the temporary is
    // already gone and the loop ends.
    ok = placed || errno == EEXIST;
    if (!placed) err = errno;
  }
  if (!placed) AbandonReplacement(replacement);
  std::fclose(file);
  errno = err;
  return placed;
}

// Syncing the directory is what makes a finished rename or link last through a power cut. It is
// best effort: errors are not reported. "out/a" syncs "out/", a bare name the current directory.
void SyncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace common
