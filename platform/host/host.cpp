// The host interface, dispatched to the device chosen at start-up.
#include "platform/machine/host.h"

#include <time.h>

#include <cstdio>

#include "platform/host/host_options.h"
#include "platform/host/host_private.h"

DeviceKind CurrentDevice = DeviceKind::Terminal;
HostOptionsRecord HostOptions;

namespace {
bool gStarted = false;
}

void HostStart(MachineConfigRecord& config) {
  if (gStarted) return;
  gStarted = true;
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
  struct timespec pause {};
  pause.tv_sec = milliseconds / 1000;
  pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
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
