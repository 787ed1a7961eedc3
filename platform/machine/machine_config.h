// What the host fits the emulated PC with. Filled by the host once at start; the graphics
// kernel and the mouse driver read it. The program sets calibratedScale before the start.
#pragma once

#include <cstdint>

#include "platform/machine/adapters.h"

// Where the INT 33h vector points: nowhere, at an empty handler (IRET), or at a driver.
enum class MouseVector { Null, Iret, Driver };

struct MachineConfigRecord {
  Adapter adapter = Adapter::None;  // what adapter detection finds
  MouseVector mouseVector = MouseVector::Null;
  std::uint16_t mouseResetAnswer = 0xFFFF;  // AX after the driver's reset
  int failingDriver = -1;                   // a LinkedDriver whose registration fails; -1 none
  int displayScale = 0;     // the window's whole-number scale; 0 when there is no window
  int calibratedScale = 0;  // the window's scale when the screen was calibrated; 0 when unknown
};
extern MachineConfigRecord MachineConfig;

// The largest window scale there is: 640 x 480 times 32 covers any display.
inline constexpr int kLargestDisplayScale = 32;
