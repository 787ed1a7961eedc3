// Preloaded into a run of the program (LD_PRELOAD): counts every call that changes a file in
// the working directory and strikes at the Nth one. The program's libc is shared, so its calls
// reach these definitions first; calls that libc makes inside itself (fopen's open, fclose's
// write) do not, so the stream calls are counted where the program or a library makes them.
//
// Environment:
//   GRUPMARK_FAULT_AT      the number of the call to strike (1 for the first); none: count only
//   GRUPMARK_FAULT         kill-before, kill-after (SIGKILL), enospc, eio (the call fails
//                          without being made) or full (from that call on, every call that
//                          would take space fails with ENOSPC)
//   GRUPMARK_FAULT_TRACE   a file outside the working directory: one line a counted call,
//                          "N<TAB>call<TAB>name"
//   GRUPMARK_FAULT_NO_LOCKS  set: flock fails with ENOLCK, as on a file system without locks
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// All kinds but Full strike a single call; Full is a state that starts at the Nth call and lasts
// to the end of the run.
enum class Fault { None, KillBefore, KillAfter, NoSpace, IoError, Full };

// The one record all the interposed calls share. Start fills it at load, Count advances calls and
// sets full, and the other functions only read it.
struct State {
  // Stays false until Start has run to its end, and for good if getcwd fails; until then calls
  // pass through uncounted.
  bool ready = false;
  char scope[PATH_MAX] = {};  // the working directory at load
  std::size_t scopeLength = 0;
  // Counted from 1. At 0, which atol also gives for text that is no number, no call is struck, but
  // calls are still counted and traced.
  long strikeAt = 0;
  Fault fault = Fault::None;
  long calls = 0;
  bool full = false;
  // A raw descriptor, or -1 when no trace was asked for or its file could not be opened.
  int trace = -1;
};
State gState;

// RTLD_NEXT searches the libraries loaded after this one, so it finds the real function; an
// ordinary lookup would find the wrapper here, which would then call itself. Each wrapper keeps
// the result in a static and looks it up once.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The raw system calls, so that what the library does for itself is neither counted nor
// interposed.
void RawWrite(int fd, const char* text, std::size_t length) {
  // The kernel may take only part of the text, hence the loop. An error drops the rest of the line
  // quietly, so that a lost trace line does not stop the run.
  while (length > 0) {
    const long n = syscall(SYS_write, fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Runs when the library is loaded, before main. The scope is fixed here, so a later chdir does not
// move it.
__attribute__((constructor)) void Start() {
  if (getcwd(gState.scope, sizeof gState.scope) == nullptr) return;
  gState.scopeLength = strlen(gState.scope);
  if (const char* at = getenv("GRUPMARK_FAULT_AT")) gState.strikeAt = atol(at);
  if (const char* kind = getenv("GRUPMARK_FAULT")) {
    // An unknown kind leaves the fault at None: the run is then only counted, even with a strike
    // number set.
    if (strcmp(kind, "kill-before") == 0) gState.fault = Fault::KillBefore;
    if (strcmp(kind, "kill-after") == 0) gState.fault = Fault::KillAfter;
    if (strcmp(kind, "enospc") == 0) gState.fault = Fault::NoSpace;
    if (strcmp(kind, "eio") == 0) gState.fault = Fault::IoError;
    if (strcmp(kind, "full") == 0) gState.fault = Fault::Full;
  }
  // Opened by a raw call because open would be the wrapper below. O_APPEND keeps what the trace
  // file already holds, and O_CLOEXEC keeps the descriptor from programs the process starts.
  if (const char* trace = getenv("GRUPMARK_FAULT_TRACE"))
    gState.trace = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  gState.ready = true;
}

bool InScope(const char* path) {
  if (!gState.ready || path == nullptr) return false;
  // A relative path is taken to start at the working directory; AtInScope sorts out those that
  // start at another directory first.
  if (path[0] != '/') return true;
  // The character after the prefix must end a name: with the scope /tmp/run, /tmp/run and
  // /tmp/run/a match but /tmp/runner does not.
  return strncmp(path, gState.scope, gState.scopeLength) == 0 &&
         (path[gState.scopeLength] == '/' || path[gState.scopeLength] == '\0');
}

// Where descriptor fd leads; empty when it cannot be told.
bool DescriptorPath(int fd, char* path, std::size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlinkat does not end its text with a zero, so one byte is held back for it.
  const long length = syscall(SYS_readlinkat, AT_FDCWD, link, path, size - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return true;
}

// A pipe or socket reads back as something like "pipe:[123]". Without the test for a leading
// slash, InScope would take that for a relative path and count it. On success name holds the path
// for the trace.
bool FdInScope(int fd, char* name, std::size_t size) {
  return DescriptorPath(fd, name, size) && name[0] == '/' && InScope(name);
}

bool AtInScope(int dirfd, const char* path) {
  if (path == nullptr) return false;
  // An absolute path ignores dirfd, as the system call does. For other paths the directory behind
  // the descriptor decides.
  if (path[0] == '/' || dirfd == AT_FDCWD) return InScope(path);
  char dir[PATH_MAX];
  return FdInScope(dirfd, dir, sizeof dir);
}

// The name in the trace: the working directory itself is ".".
const char* BaseName(const char* path) {
  if (strcmp(path, gState.scope) == 0) return ".";
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// What the caller has yet to do. There is no value for a kill before the call, since Count does
// that itself; KillAfter has to wait until the real call has been made.
enum class Verdict { Go, Fail, KillAfter };

// A counted call: writes its trace line and tells what to do with it. takesSpace: the call
// would need room on a full disk.
Verdict Count(const char* call, const char* name, bool takesSpace, int& err) {
  // Raised before anything else, so the first call is number 1.
  const long n = ++gState.calls;
  // The line is written before the strike, so the last line of a killed run names the call that
  // was struck.
  if (gState.trace >= 0) {
    char line[PATH_MAX + 64];
    const int length = snprintf(line, sizeof line, "%ld\t%s\t%s\n", n, call, BaseName(name));
    if (length > 0) RawWrite(gState.trace, line, static_cast<std::size_t>(length));
  }
  if (gState.strikeAt > 0 && n == gState.strikeAt) {
    switch (gState.fault) {
      case Fault::KillBefore:
        // SIGKILL cannot be caught, so no destructor runs and no stream is flushed: what the
        // process held in memory is lost, as in a crash.
        syscall(SYS_kill, getpid(), SIGKILL);
        break;
      case Fault::KillAfter:
        return Verdict::KillAfter;
      case Fault::NoSpace:
        err = ENOSPC;
        return Verdict::Fail;
      case Fault::IoError:
        err = EIO;
        return Verdict::Fail;
      // Breaks out to the test below, so the Nth call itself fails if it takes space. If it is an
      // fsync, say, it goes through, and the next call that takes space is the first to fail.
      case Fault::Full:
        gState.full = true;
        break;
      case Fault::None:
        break;
    }
  }
  if (gState.full && takesSpace) {
    err = ENOSPC;
    return Verdict::Fail;
  }
  return Verdict::Go;
}

void KillNow() {
  syscall(SYS_kill, getpid(), SIGKILL);
}

// O_RDONLY is 0, so a plain read leaves no bit set. An open with O_TMPFILE must also ask for
// writing and is caught by that.
bool OpenChanges(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

// An open that creates a file takes room; one of a file that is there does not.
bool OpenTakesSpace(int dirfd, const char* path, int flags) {
  // Must be asked before the real open, after which the file is there either way. The raw call
  // keeps this look at the file out of the wrappers.
  if ((flags & O_CREAT) == 0) return false;
  struct stat st;
  return syscall(SYS_newfstatat, dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0;
}

// Runs the call under the verdict of a counted call; Fail gives failure with err.
template <typename Result, typename Call>
Result Strike(Verdict verdict, int err, Result failure, Call call) {
  // The real call is not made at all; the caller sees errno and the failure value that function
  // would give.
  if (verdict == Verdict::Fail) {
    errno = err;
    return failure;
  }
  // The call has returned by the time of the kill, so its effect on the files stands while the
  // program never learns the result.
  const Result result = call();
  if (verdict == Verdict::KillAfter) KillNow();
  return result;
}

using RealOpenAt = int (*)(int, const char*, int, ...);
using RealOpen = int (*)(const char*, int, ...);

// Opens that change nothing or lead elsewhere go straight through and take no number. Both
// conditions come before Count, so the numbering depends only on changes in the scope.
int OpenAt(RealOpenAt real, int dirfd, const char* path, int flags, mode_t mode) {
  if (!OpenChanges(flags) || !AtInScope(dirfd, path)) return real(dirfd, path, flags, mode);
  int err = 0;
  const Verdict verdict = Count("open", path, OpenTakesSpace(dirfd, path, flags), err);
  return Strike(verdict, err, -1, [&] { return real(dirfd, path, flags, mode); });
}

// The same for calls without a directory descriptor; AT_FDCWD makes the look at the file resolve
// the path as open does.
int Open(RealOpen real, const char* path, int flags, mode_t mode) {
  if (!OpenChanges(flags) || !InScope(path)) return real(path, flags, mode);
  int err = 0;
  const Verdict verdict = Count("open", path, OpenTakesSpace(AT_FDCWD, path, flags), err);
  return Strike(verdict, err, -1, [&] { return real(path, flags, mode); });
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// A call on a descriptor: counted when the descriptor leads into the working directory.
template <typename Result, typename Call>
Result OnDescriptor(const char* call, int fd, bool takesSpace, Result failure, Call real) {
  // The path is read afresh at each call, since a descriptor number may be reused for another
  // file. Linux marks an unlinked or unnamed file with " (deleted)" after its path, so such a file
  // still counts by its directory.
  char name[PATH_MAX];
  if (!gState.ready || !FdInScope(fd, name, sizeof name)) return real();
  int err = 0;
  const Verdict verdict = Count(call, name, takesSpace, err);
  return Strike(verdict, err, failure, real);
}

// The path given is the one the call creates, replaces or removes. A null path is out of scope and
// is left to the real function.
template <typename Result, typename Call>
Result OnPath(const char* call, int dirfd, const char* path, bool takesSpace, Result failure,
              Call real) {
  if (!AtInScope(dirfd, path)) return real();
  int err = 0;
  const Verdict verdict = Count(call, path, takesSpace, err);
  return Strike(verdict, err, failure, real);
}

template <typename Result, typename Call>
Result OnStream(const char* call, FILE* stream, bool takesSpace, Result failure, Call real) {
  // A null stream, as in fflush(nullptr) for all streams, has no single file to judge and goes
  // through uncounted.
  if (stream == nullptr) return real();
  return OnDescriptor(call, fileno(stream), takesSpace, failure, real);
}

}  // namespace

extern "C" {

// Each variant looks up the libc function of its own name but shares Open, so both appear in the
// trace as "open".
int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static const RealOpen real = Next<RealOpen>("open");
  return Open(real, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static const RealOpen real = Next<RealOpen>("open64");
  return Open(real, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static const RealOpenAt real = Next<RealOpenAt>("openat");
  return OpenAt(real, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static const RealOpenAt real = Next<RealOpenAt>("openat64");
  return OpenAt(real, dirfd, path, flags, mode);
}

// creat is open with these fixed flags, so it is counted and traced as an open.
int creat(const char* path, mode_t mode) {
  static const RealOpen real = Next<RealOpen>("open");
  return Open(real, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
  static const RealOpen real = Next<RealOpen>("open64");
  return Open(real, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// Count sees the pattern before libc fills it in, so the trace shows the X's and stays the same
// from run to run. Each success makes a new file, hence it always takes space.
int mkostemp(char* pattern, int flags) {
  using Real = int (*)(char*, int);
  static const Real real = Next<Real>("mkostemp");
  return OnPath("mkostemp", AT_FDCWD, pattern, true, -1, [&] { return real(pattern, flags); });
}

int mkstemp(char* pattern) {
  using Real = int (*)(char*);
  static const Real real = Next<Real>("mkstemp");
  return OnPath("mkstemp", AT_FDCWD, pattern, true, -1, [&] { return real(pattern); });
}

ssize_t write(int fd, const void* data, size_t size) {
  using Real = ssize_t (*)(int, const void*, size_t);
  static const Real real = Next<Real>("write");
  // A write of no bytes needs no room and still succeeds on the full disk; any other is taken to
  // need some, even over bytes already in the file.
  return OnDescriptor("write", fd, size > 0, static_cast<ssize_t>(-1),
                      [&] { return real(fd, data, size); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  using Real = ssize_t (*)(int, const void*, size_t, off_t);
  static const Real real = Next<Real>("pwrite");
  return OnDescriptor("pwrite", fd, size > 0, static_cast<ssize_t>(-1),
                      [&] { return real(fd, data, size, at); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
  using Real = ssize_t (*)(int, const void*, size_t, off_t);
  static const Real real = Next<Real>("pwrite64");
  return OnDescriptor("pwrite", fd, size > 0, static_cast<ssize_t>(-1),
                      [&] { return real(fd, data, size, at); });
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  using Real = ssize_t (*)(int, const struct iovec*, int);
  static const Real real = Next<Real>("writev");
  // The parts are not added up: a writev is taken to need room whatever their lengths.
  return OnDescriptor("writev", fd, true, static_cast<ssize_t>(-1),
                      [&] { return real(fd, parts, count); });
}

int fsync(int fd) {
  using Real = int (*)(int);
  static const Real real = Next<Real>("fsync");
  // Needs no room, so it goes on working once the disk is full, but it has a number and can be
  // struck by enospc or eio.
  return OnDescriptor("fsync", fd, false, -1, [&] { return real(fd); });
}

int fdatasync(int fd) {
  using Real = int (*)(int);
  static const Real real = Next<Real>("fdatasync");
  return OnDescriptor("fdatasync", fd, false, -1, [&] { return real(fd); });
}

int ftruncate(int fd, off_t length) {
  using Real = int (*)(int, off_t);
  static const Real real = Next<Real>("ftruncate");
  // Taken to need no room even when it lengthens the file.
  return OnDescriptor("ftruncate", fd, false, -1, [&] { return real(fd, length); });
}

int ftruncate64(int fd, off_t length) {
  using Real = int (*)(int, off_t);
  static const Real real = Next<Real>("ftruncate64");
  return OnDescriptor("ftruncate", fd, false, -1, [&] { return real(fd, length); });
}

int fchmod(int fd, mode_t mode) {
  using Real = int (*)(int, mode_t);
  static const Real real = Next<Real>("fchmod");
  return OnDescriptor("fchmod", fd, false, -1, [&] { return real(fd, mode); });
}

int rename(const char* from, const char* to) {
  using Real = int (*)(const char*, const char*);
  static const Real real = Next<Real>("rename");
  // The target decides whether the call is counted and gives the name in the trace, because the
  // target is what gets replaced.
  return OnPath("rename", AT_FDCWD, to, false, -1, [&] { return real(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  using Real = int (*)(int, const char*, int, const char*);
  static const Real real = Next<Real>("renameat");
  return OnPath("rename", toDir, to, false, -1, [&] { return real(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  using Real = int (*)(int, const char*, int, const char*, unsigned);
  static const Real real = Next<Real>("renameat2");
  // All three forms of rename are traced under one name, so a trace does not depend on which one a
  // library picks.
  return OnPath("rename", toDir, to, false, -1,
                [&] { return real(fromDir, from, toDir, to, flags); });
}

int link(const char* from, const char* to) {
  using Real = int (*)(const char*, const char*);
  static const Real real = Next<Real>("link");
  // A new name needs room in its directory, so link counts as taking space while rename does not.
  return OnPath("link", AT_FDCWD, to, true, -1, [&] { return real(from, to); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  using Real = int (*)(int, const char*, int, const char*, int);
  static const Real real = Next<Real>("linkat");
  // linkat of an unnamed temporary (AT_EMPTY_PATH or /proc/self/fd) publishes it.
  return OnPath("link", toDir, to, true, -1, [&] { return real(fromDir, from, toDir, to, flags); });
}

int symlink(const char* target, const char* path) {
  using Real = int (*)(const char*, const char*);
  static const Real real = Next<Real>("symlink");
  // The target is only text kept in the link; path is the name created, so it is the one judged.
  return OnPath("symlink", AT_FDCWD, path, true, -1, [&] { return real(target, path); });
}

int symlinkat(const char* target, int dirfd, const char* path) {
  using Real = int (*)(const char*, int, const char*);
  static const Real real = Next<Real>("symlinkat");
  return OnPath("symlink", dirfd, path, true, -1, [&] { return real(target, dirfd, path); });
}

int unlink(const char* path) {
  using Real = int (*)(const char*);
  static const Real real = Next<Real>("unlink");
  return OnPath("unlink", AT_FDCWD, path, false, -1, [&] { return real(path); });
}

int unlinkat(int dirfd, const char* path, int flags) {
  using Real = int (*)(int, const char*, int);
  static const Real real = Next<Real>("unlinkat");
  // Traced as "unlink" also when the flags ask for a directory to be removed.
  return OnPath("unlink", dirfd, path, false, -1, [&] { return real(dirfd, path, flags); });
}

int mkdir(const char* path, mode_t mode) {
  using Real = int (*)(const char*, mode_t);
  static const Real real = Next<Real>("mkdir");
  return OnPath("mkdir", AT_FDCWD, path, true, -1, [&] { return real(path, mode); });
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  using Real = int (*)(int, const char*, mode_t);
  static const Real real = Next<Real>("mkdirat");
  return OnPath("mkdir", dirfd, path, true, -1, [&] { return real(dirfd, path, mode); });
}

int rmdir(const char* path) {
  using Real = int (*)(const char*);
  static const Real real = Next<Real>("rmdir");
  return OnPath("rmdir", AT_FDCWD, path, false, -1, [&] { return real(path); });
}

// Streams: a failed write leaves nothing of its bytes in the stream's buffer either.
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  using Real = size_t (*)(const void*, size_t, size_t, FILE*);
  static const Real real = Next<Real>("fwrite");
  // Counted when the call is made, though its bytes may only reach the stream's buffer; a kill
  // right after it can therefore lose them.
  return OnStream("fwrite", stream, size * count > 0, static_cast<size_t>(0),
                  [&] { return real(data, size, count, stream); });
}

int fflush(FILE* stream) {
  using Real = int (*)(FILE*);
  static const Real real = Next<Real>("fflush");
  // Only bytes still waiting in the buffer need room. The null test guards __fpending, which is
  // evaluated before OnStream sees the stream.
  return OnStream("fflush", stream, stream != nullptr && __fpending(stream) > 0, EOF,
                  [&] { return real(stream); });
}

int fclose(FILE* stream) {
  using Real = int (*)(FILE*);
  static const Real real = Next<Real>("fclose");
  // Does not go through OnStream, since a failed fclose must still close the stream. The name is
  // read first, while the descriptor is open; streams that cannot write are not counted.
  char name[PATH_MAX];
  if (stream == nullptr || !gState.ready || __fwritable(stream) == 0 ||
      !FdInScope(fileno(stream), name, sizeof name))
    return real(stream);
  int err = 0;
  const Verdict verdict = Count("fclose", name, __fpending(stream) > 0, err);
  if (verdict == Verdict::Fail) {
    // The stream goes, and what it held never reaches the file.
    __fpurge(stream);
    // With the buffer emptied, this frees the stream and closes its descriptor without writing.
    // errno is set afterwards because this call may change it.
    real(stream);
    errno = err;
    return EOF;
  }
  const int result = real(stream);
  if (verdict == Verdict::KillAfter) KillNow();
  return result;
}

int flock(int fd, int operation) {
  using Real = int (*)(int, int);
  static const Real real = Next<Real>("flock");
  // Read at each call and apart from the counting: flock takes no number, so this switch does not
  // shift the others.
  if (getenv("GRUPMARK_FAULT_NO_LOCKS") != nullptr) {
    errno = ENOLCK;
    return -1;
  }
  return real(fd, operation);
}

}  // extern "C"
