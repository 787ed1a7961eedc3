// The screen as the user sees it, saved as a PNG at its own resolution and colours.
#pragma once

#include <string>

// True when the file was written.
bool SaveScreenPng(const std::string& path);
// Print Screen: saves grupmark-NNNN.png, the next free number, in the current directory.
void SaveNextScreenshot();
