// The device that shows the emulated PC and feeds it host input: the SDL2 window, the
// terminal, or the scripted headless device of the tests. Chosen once at start-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graph.h"
#include "platform/machine.h"

enum class DeviceKind { Window, Terminal, Headless };
extern DeviceKind CurrentDevice;

// Opens the window, or falls back to the terminal, unless the headless device was selected.
void DeviceStart();
// Brings host input into the machine. When none is pending it may wait up to waitMs for it.
void DevicePoll(int waitMs);
// Shows the screen when it changed.
void DevicePresent();
void DeviceTone(unsigned hertz);  // 0: off
void DeviceDelay(unsigned milliseconds);
// What adapter detection finds.
Adapter DeviceAdapter();
bool DeviceRegistrationFails(LinkedDriver driver);
// The video mode switched (graphics opened or closed).
void DeviceVideoModeChanged();
// Mouse driver function 4 placed the pointer at (x, y) of the driver's space.
void DeviceMousePlaced(int x, int y);
// Console output written in text mode, also for standard output.
void DeviceTextOutput(std::string_view bytes);
// The text screen was cleared, or the cursor placed at 0-based (column, row), in text mode.
void DeviceTextCleared();
void DeviceTextCursor(int column, int row);
// The run time's end: closes the window, restores the terminal.
void DeviceShutdown();

// Latency probe of the window device, for the benchmark; off unless this is called before the
// device starts. Appends to the file at path, per presented frame:
//   present N T            the Nth present (from 1; the first 16) at CLOCK_MONOTONIC T ns
//   event K C L D P X R    an input event that changed the machine's input, taken from SDL's
//                          queue L ns before the frame went to the display, D ns of them in
//                          the device making the frame; sending it took P ns. K key (C its
//                          SDL keycode), motion or button (C 0); X pixels of the screen in R
//                          rectangles converted and sent
void WindowLatencyProbe(const char* path);

// The devices' own halves, dispatched by the functions above.
bool WindowStart();
void WindowPoll(int waitMs);
void WindowPresent();
void WindowTone(unsigned hertz);
void WindowMousePlaced(int x, int y);
void WindowShutdown();
void TerminalStart();
void TerminalPoll(int waitMs);
void TerminalTextOutput(std::string_view bytes);
void TerminalTextCleared();
void TerminalTextCursor(int column, int row);
void TerminalShutdown();
void HeadlessStart();
void HeadlessPoll();
void HeadlessTone(unsigned hertz);
void HeadlessDelay(unsigned milliseconds);
Adapter HeadlessAdapter();
bool HeadlessRegistrationFails(LinkedDriver driver);
// Makes DeviceStart choose the headless device.
void DeviceSelectHeadless();
