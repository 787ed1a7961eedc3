// A picture file dropped on the window, or by the headless device's script.
#pragma once

#include <string>

// Opened and shown when the program takes drops now (the group has no hits); otherwise, or
// when it cannot be used, the short beep, and for a bad picture one line on standard error.
void DropPicture(const std::string& path);
