// Graphics start-up.
#pragma once

#include <string>

// From the text-mode title to a ready graphics screen: exit handler, drivers, graphics,
// geometry, text colours, calibration, sprites, report file. Ends the program on failure.
void StartGraphics();
// "Could not register driver:" and name; exit code 1.
[[noreturn]] void FatalDriverError(const std::string& name);
