// Inside the host: the three devices and what they share. Only platform/host includes this.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine/machine_config.h"

enum class DeviceKind { Window, Terminal, Headless };
extern DeviceKind CurrentDevice;

// Echoes console text to standard output without the CRs, so a user who started the program
// from a terminal keeps the title and the last lines there after the window has closed.
void EchoToStandardOutput(std::string_view bytes);

// The read end of the pipe that HostBreakRaised writes to, for a device's wait to poll
// together with its own descriptor; -1 when none could be made.
int HostWakeDescriptor();
// Empties that pipe after a wait it ended.
void DrainHostWake();
// Ends a device's wait, from any thread or a signal handler.
void WakeHostWait();

// The factor between the screen and what shows it: the window's scale, else 1.
int ShownScale();

// The window: false when no window can be opened.
bool WindowStart(MachineConfigRecord& config);
void WindowPoll(int waitMs);
void WindowPresent();
void WindowTone(unsigned hertz);
void WindowMousePlaced(int x, int y);
void WindowShutdown();

void TerminalStart(MachineConfigRecord& config);
void TerminalPoll(int waitMs);
void TerminalTextOutput(std::string_view bytes);
void TerminalTextCleared();
void TerminalTextCursor(int column, int row);
void TerminalShutdown();

// True when SelectHeadlessDevice chose the headless device for the next start.
bool HeadlessSelected();
void HeadlessStart(MachineConfigRecord& config);
void HeadlessPoll();
void HeadlessTone(unsigned hertz);
void HeadlessDelay(unsigned milliseconds);
// Forgets the selection and the script.
void HeadlessReset();
