// The host interface, dispatched to the device chosen at start-up.
#include "platform/machine/host.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/host_options.h"
#include "platform/host/host_private.h"
#include "platform/host/window/window_state.h"

// Until HostStart chooses, calls go to the terminal device, whose shutdown does nothing while the
// terminal is not raw.
DeviceKind CurrentDevice = DeviceKind::Terminal;
HostOptionsRecord HostOptions;

namespace {
// Makes later HostStart calls return at once until HostReset clears it.
bool gStarted = false;
// The wake-up pipe; the write end is read by the signal handlers' HostBreakRaised.
int gWakeRead = -1;
// A signal handler may read this at any moment, hence volatile sig_atomic_t; -1 makes WakeHostWait
// do nothing.
volatile sig_atomic_t gWakeWrite = -1;
}  // namespace

// Makes the pipe on the first successful call and hands out the same read end afterwards. A failed
// call leaves both globals at -1, so the next one tries again.
int HostWakeDescriptor() {
  if (gWakeRead < 0) {
    int ends[2];
    // Non-blocking at both ends: DrainHostWake stops at an empty pipe, and a signal handler cannot
    // hang on a full one.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    // Above the standard descriptors, so that a closed standard input stays closed.
    for (int& end : ends) {
      if (end > STDERR_FILENO) continue;
      const int moved = fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      close(end);
      end = moved;
    }
    if (ends[0] < 0 || ends[1] < 0) {
      for (int end : ends)
        if (end >= 0) close(end);
      return -1;
    }
    gWakeRead = ends[0];
    gWakeWrite = ends[1];
  }
  return gWakeRead;
}

void DrainHostWake() {
  char bytes[64];
  while (gWakeRead >= 0 && read(gWakeRead, bytes, sizeof bytes) > 0) {
  }
}

void HostBreakRaised() {
  WakeHostWait();
}

void WakeHostWait() {
  const int fd = gWakeWrite;
  if (fd < 0) return;
  // A signal handler must not change the errno that the interrupted code is about to read.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  errno = saved;
}

void HostStart(MachineConfigRecord& config) {
  if (gStarted) return;
  gStarted = true;
  HostWakeDescriptor();  // before any wait, so that no Ctrl-Break is missed
  // The headless selection wins over the window, and a window that cannot be opened leads to the
  // terminal.
  if (HeadlessSelected()) {
    CurrentDevice = DeviceKind::Headless;
    HeadlessStart(config);
  } else if (WindowStart(config)) {
    CurrentDevice = DeviceKind::Window;
  } else {
    CurrentDevice = DeviceKind::Terminal;
    TerminalStart(config);
  }
}

void HostPoll(int waitMs) {
  switch (CurrentDevice) {
    case DeviceKind::Window:
      WindowPoll(waitMs);
      break;
    case DeviceKind::Terminal:
      TerminalPoll(waitMs);
      break;
    case DeviceKind::Headless:
      HeadlessPoll();
      break;
  }
}

int ShownScale() {
  return CurrentDevice == DeviceKind::Window ? Win.scale : 1;
}

void HostPresent() {
  if (CurrentDevice == DeviceKind::Window) WindowPresent();
}

void HostTone(unsigned hertz) {
  if (CurrentDevice == DeviceKind::Window) WindowTone(hertz);
  if (CurrentDevice == DeviceKind::Headless) HeadlessTone(hertz);
}

void HostDelay(unsigned milliseconds) {
  if (CurrentDevice == DeviceKind::Headless) {
    HeadlessDelay(milliseconds);
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns; the second part stays below a full second, as nanosleep
  // requires.
  struct timespec pause {};
  pause.tv_sec = milliseconds / 1000;
  pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // A signal cuts the sleep short and leaves the rest in pause, so the loop sleeps only what
  // remains.
  while (nanosleep(&pause, &pause) != 0) {
  }
}

void HostTextOutput(std::string_view bytes) {
  if (CurrentDevice == DeviceKind::Terminal)
    TerminalTextOutput(bytes);
  else
    EchoToStandardOutput(bytes);
}

void HostTextCleared() {
  if (CurrentDevice == DeviceKind::Terminal) TerminalTextCleared();
}

void HostTextCursor(int column, int row) {
  if (CurrentDevice == DeviceKind::Terminal) TerminalTextCursor(column, row);
}

void HostMousePlaced(int x, int y) {
  if (CurrentDevice == DeviceKind::Window) WindowMousePlaced(x, y);
}

void HostShutdown() {
  switch (CurrentDevice) {
    case DeviceKind::Window:
      WindowShutdown();
      break;
    case DeviceKind::Terminal:
      TerminalShutdown();
      break;
    case DeviceKind::Headless:
      break;
  }
}

void HostReset() {
  // Shut down first, while CurrentDevice still names the running device. The wake-up pipe stays
  // open for the next start.
  HostShutdown();
  HeadlessReset();
  HostOptions = HostOptionsRecord{};
  gStarted = false;
  CurrentDevice = DeviceKind::Terminal;
}

void EchoToStandardOutput(std::string_view bytes) {
  for (char c : bytes)
    if (c != '\r') std::fputc(c, stdout);
  std::fflush(stdout);
}
