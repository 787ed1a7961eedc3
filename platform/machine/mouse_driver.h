// The INT 33h mouse driver of the emulated PC: it keeps its own position and buttons, which the
// host updates, and answers functions 0 (reset), 2 (hide), 3 (position and buttons) and
// 4 (set position).
#pragma once

#include <cstdint>

#include "platform/machine/dos.h"

struct MouseDriverState {
  int x = 0, y = 0;  // the driver's own position, in its coordinate space
  int maxX = 639, maxY = 199;
  std::uint16_t buttons = 0;           // left 1, right 2, middle 4
  int requestedX = 0, requestedY = 0;  // what the last function 4 asked for
};
extern MouseDriverState MouseDriver;

// A call through INT 33h; does nothing unless the vector points at the driver.
void MouseDriverInterrupt(Registers& regs);

// Host side: the pointer moved to screen pixel (x, y) of the current mode (held inside the
// driver's range); the buttons held down.
void MouseHardwareMoved(int x, int y);
void MouseHardwareButtons(std::uint16_t buttons);
