// The host: what shows the emulated PC and feeds it input (a window, the terminal, or the
// scripted device of the tests). These are the only host calls the machine makes.
#pragma once

#if defined(GRUPMARK_PROGRAM)
#error \
    "The program reaches the host only through the machine: its console, graphics kernel, mouse driver and text files."
#endif

#include <string_view>

#include "platform/machine/machine_config.h"

// Starts the host device chosen for this run and fits the machine to it.
void HostStart(MachineConfigRecord& config);
// Brings host input into the machine. When none is pending it may wait up to waitMs for it;
// a negative waitMs waits until input comes or Ctrl-Break is raised.
void HostPoll(int waitMs);
// Ctrl-Break was raised: a wait of HostPoll ends at once. Safe to call from a signal handler.
void HostBreakRaised();
// Shows the screen if it changed.
void HostPresent();
// The speaker's tone; 0 is off.
void HostTone(unsigned hertz);
void HostDelay(unsigned milliseconds);
// Console text written in text mode; the text screen cleared; the cursor placed at 0-based
// (column, row) in text mode.
void HostTextOutput(std::string_view bytes);
void HostTextCleared();
void HostTextCursor(int column, int row);
// The mouse driver placed its pointer at (x, y) of its coordinate space.
void HostMousePlaced(int x, int y);
// The run time's end: closes the window, restores the terminal.
void HostShutdown();
// Forgets the device, so that the next start chooses again (tests).
void HostReset();
