// The mouse: driver detection and reset, polled position and buttons, press latching.
#pragma once

#include <cstdint>

extern bool MousePresent;
extern std::int16_t MouseX, MouseY;
extern std::int16_t MouseMinX, MouseMinY, MouseMaxX, MouseMaxY;
extern std::int16_t MouseCellWidth, MouseCellHeight;
extern std::int16_t MouseColumns, MouseRows;
extern std::uint16_t MouseLastButtons;
extern bool MouseClickLatch;

// The module's variables as at load (a fresh run in the same process).
void MouseClearState();
// Module start-up: locates the BIOS data area, then MouseReset.
void MouseInit();
// Finds and resets the driver for the current video mode.
void MouseReset();
// Limits and start values for the current video mode.
void MouseSetDefaults();
// Reads position and buttons; latches a new press.
void MousePoll();
// True once for each latched press.
bool MouseClicked();
// Stores the position clamped to the limits; the driver gets it as passed.
void MouseMoveTo(std::int16_t x, std::int16_t y);
