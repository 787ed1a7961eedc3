// The program's main sequence, command loop and end.
#pragma once

#include <string>

// Set to false by StartGraphics, to true only by the Escape key.
extern bool quitRequested;

// The whole program: start-up, command loop, shutdown. Does not return.
[[noreturn]] void RunProgram();

// Title screen; returns as soon as a key is waiting, without reading it.
void ShowBanner();
// Help over the target, then WaitAnyKey, then RedrawTarget.
void ShowCommandSummary();
// "Touch any key..." on the prompt row; waits for one key press and discards it whole.
void WaitAnyKey();
// The short beep: 440 Hz for 10 ms.
void ShortBeep();
// Writes the prompt and reads a number from the keyboard, discarding the rest of the line. An
// answer that is not a number is rejected with the short beep and asked again, so a typing
// mistake neither stores a value nor leaves an I/O error behind.
long AskWholeNumber(const std::string& prompt);
double AskReal(const std::string& prompt);
// Reads and dispatches keys and follows the mouse until quitRequested.
void RunCommandLoop();
// The program's link in the exit-handler chain: closes graphics and the report file and says
// goodbye.
void ExitHandler();
void InstallExitHandler();
