// In-process tests of the program's operations on the headless device's screen.
#pragma once

#include <string>

#include "platform/machine/adapters.h"

// A fresh program on the headless device with the given adapter: graphics open, the screen
// geometry and the text colours set and the sprites built, as graphics start-up does.
void StartHeadlessGraphics(Adapter adapter = Adapter::Vga);
// The text of a 1-based row of the console grid as last written.
std::string ConsoleRow(int row);
