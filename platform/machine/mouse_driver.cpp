/*
 * Answers INT 33h calls from the one MouseDriver record, which the host updates through
 * MouseHardwareMoved and MouseHardwareButtons. The coordinate range is taken from the video mode
 * only at function 0, so after a mode change positions are still clamped to the old range until
 * the next reset. Function 4 goes through the same clamping as host movement.
 */
#include "platform/machine/mouse_driver.h"

#include <algorithm>

#include "platform/machine/host.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/machine_reset.h"
#include "platform/machine/video.h"

MouseDriverState MouseDriver;

namespace {

void SetRangeForMode() {
  if (Video.graphics && Video.mode != nullptr) {
    MouseDriver.maxX = Video.width - 1;
    MouseDriver.maxY = Video.height - 1;
  } else {
    MouseDriver.maxX = 639;
    MouseDriver.maxY = 199;
  }
}

}  // namespace

void MouseDriverInterrupt(Registers& regs) {
  if (MachineConfig.mouseVector != MouseVector::Driver) return;
  switch (regs.ax) {
    case 0:
      SetRangeForMode();
      // The range 0..639 by 0..199 gives the centre (320, 100).
      MouseDriver.x = (MouseDriver.maxX + 1) / 2;
      MouseDriver.y = (MouseDriver.maxY + 1) / 2;
      regs.ax = MachineConfig.mouseResetAnswer;
      regs.bx = 2;
      // A reset centres the pointer, the host's too, so the crosshairs do not jump later.
      HostMousePlaced(MouseDriver.x, MouseDriver.y);
      break;
    case 3:
      regs.bx = MouseDriver.buttons;
      regs.cx = static_cast<std::uint16_t>(MouseDriver.x);
      regs.dx = static_cast<std::uint16_t>(MouseDriver.y);
      break;
    case 4:
      // The registers are read as signed: 0xFFFF asks for -1, which requestedX keeps while the
      // position is clamped to 0.
      MouseDriver.requestedX = static_cast<std::int16_t>(regs.cx);
      MouseDriver.requestedY = static_cast<std::int16_t>(regs.dx);
      MouseHardwareMoved(MouseDriver.requestedX, MouseDriver.requestedY);
      HostMousePlaced(MouseDriver.x, MouseDriver.y);
      break;
    default:  // 2, hide: the driver's pointer is never shown
      break;
  }
}

void MouseHardwareMoved(int x, int y) {
  MouseDriver.x = std::clamp(x, 0, MouseDriver.maxX);
  MouseDriver.y = std::clamp(y, 0, MouseDriver.maxY);
}

void MouseHardwareButtons(std::uint16_t buttons) {
  MouseDriver.buttons = buttons;
}

void ResetMouseDriver() {
  MouseDriver = MouseDriverState{};
}
