// In-process tests of the program's operations on the headless device's screen.
#pragma once

#include <string>

#include "platform/machine.h"

// Opens graphics on the headless device with the given adapter and sets the screen geometry
// as graphics start-up does; the sprites are built once per process.
void StartHeadlessGraphics(Adapter adapter = Adapter::Vga);
// The text of a 1-based row of the console grid as last written.
std::string ConsoleRow(int row);
