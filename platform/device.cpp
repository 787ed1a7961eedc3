// Dispatch to the device chosen at start-up.
#include "platform/device.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

DeviceKind CurrentDevice = DeviceKind::Terminal;
// Has to be set before DeviceStart runs; setting it later changes nothing.
static bool gHeadlessSelected = false;
static bool gStarted = false;

void DeviceSelectHeadless() {
  gHeadlessSelected = true;
}

void DeviceStart() {
  // Later calls do nothing, even after DeviceShutdown, which leaves gStarted set.
  if (gStarted) return;
  gStarted = true;
  if (gHeadlessSelected) {
    CurrentDevice = DeviceKind::Headless;
    HeadlessStart();
  } else if (WindowStart()) {
    // The mouse vector follows the choice: the window installs the driver's, the terminal fallback
    // a null one, and the headless branch leaves it alone here.
    CurrentDevice = DeviceKind::Window;
    MouseDriver.vector = MouseVector::Driver;
    MouseDriver.resetAnswer = 0xFFFF;
  } else {
    CurrentDevice = DeviceKind::Terminal;
    MouseDriver.vector = MouseVector::Null;
    TerminalStart();
  }
}

void DevicePoll(int waitMs) {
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

void DevicePresent() {
  if (CurrentDevice == DeviceKind::Window) WindowPresent();
}

void DeviceTone(unsigned hertz) {
  if (CurrentDevice == DeviceKind::Window) WindowTone(hertz);
  if (CurrentDevice == DeviceKind::Headless) HeadlessTone(hertz);
}

void DeviceDelay(unsigned milliseconds) {
  // Headless delays go to the script's device instead of sleeping here.
  if (CurrentDevice == DeviceKind::Headless) {
    HeadlessDelay(milliseconds);
    return;
  }
  struct timespec pause {};
  pause.tv_sec = milliseconds / 1000;
  // The nanosecond field must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
  pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // A signal cuts nanosleep short and writes the remaining time back into pause, so looping
  // completes the full delay.
  while (nanosleep(&pause, &pause) != 0) {
  }
}

Adapter DeviceAdapter() {
  switch (CurrentDevice) {
    case DeviceKind::Window:
      return Adapter::Vga;
    case DeviceKind::Terminal:
      return Adapter::None;
    case DeviceKind::Headless:
      return HeadlessAdapter();
  }
  return Adapter::None;
}

// Outside the headless device, registration is never reported as failing.
bool DeviceRegistrationFails(LinkedDriver driver) {
  return CurrentDevice == DeviceKind::Headless && HeadlessRegistrationFails(driver);
}

void DeviceVideoModeChanged() {
  // Set for both directions of the switch, so the next DevicePresent redraws even if no pixel is
  // written.
  Video.changed = true;
  if (!Video.graphics) {
    // Setting a text mode clears the text screen and homes the cursor, as the BIOS does.
    for (auto& row : TextScreen.cells)
      for (auto& cell : row) cell = TextCell{' ', 0x07};
    TextScreen.cursorColumn = 0;
    TextScreen.cursorRow = 0;
  }
}

void DeviceMousePlaced(int x, int y) {
  if (CurrentDevice == DeviceKind::Window) WindowMousePlaced(x, y);
}

void DeviceTextOutput(std::string_view bytes) {
  if (CurrentDevice == DeviceKind::Terminal) {
    TerminalTextOutput(bytes);
    return;
  }
  // Window and headless text is echoed to standard output with carriage returns dropped, so "\r\n"
  // ends a line as "\n". The flush makes it appear at once.
  for (char c : bytes)
    if (c != '\r') std::fputc(c, stdout);
  std::fflush(stdout);
}

void DeviceTextCleared() {
  if (CurrentDevice == DeviceKind::Terminal) TerminalTextCleared();
}

void DeviceTextCursor(int column, int row) {
  if (CurrentDevice == DeviceKind::Terminal) TerminalTextCursor(column, row);
}

void DeviceShutdown() {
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
