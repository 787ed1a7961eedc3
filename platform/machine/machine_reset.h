// Puts the emulated PC back into its state at program load, for runs of the program in one
// process (tests). Each module resets its own state.
#pragma once

void ResetMachine();

void ResetVideo();
void ResetKeyboard();
void ResetMouseDriver();
void ResetGraph();
void ResetConsole();
void ResetTextFiles();
void ResetRuntime();
