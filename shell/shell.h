// The program's main sequence, command loop and end.
#pragma once

#include <cstdint>

// Set to false by StartGraphics, to true only by the Escape key.
extern bool quitRequested;

// The whole program: start-up, command loop, shutdown. Does not return.
[[noreturn]] void RunProgram();

// Title screen; returns as soon as a key is waiting, without reading it, or a file dropped.
void ShowBanner();
// Help over the target, then WaitAnyKey, then RedrawTarget.
void ShowCommandSummary();
// Reads and dispatches keys and follows the mouse until quitRequested.
void RunCommandLoop();
// The first target and N's next one (the finished group is in the journal's hands already):
// StartNewTarget (the report, range and comments), the new group the journal's from then on,
// and the pictures dropped during its prompts taken.
void SetUpNextTarget();
// The crosshair moves of the key map: true when key is one of them (and it was made).
bool MoveCrosshairByKey(std::uint8_t key);
// Polls the mouse and lets the crosshairs follow it; true when a press was latched.
bool TrackMouse();
// The program's link in the exit-handler chain: closes graphics and the report file, puts a
// group not yet in the journal there as unfinished and says goodbye.
void ExitHandler();
void InstallExitHandler();

// Puts the program's records and the machine back into their state at load, so that the
// program can run again in the same process (tests).
void ResetProgram();
