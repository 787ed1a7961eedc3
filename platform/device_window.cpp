// Placeholder: replaced by the SDL2 window.
#include "platform/device.h"

bool WindowStart() { return false; }
void WindowPoll(int) {}
void WindowPresent() {}
void WindowTone(unsigned) {}
void WindowMousePlaced(int, int) {}
void WindowShutdown() {}
