// Software interrupts and memory of the emulated PC: DOS's get-vector service, the INT 33h
// mouse driver and the BIOS data area.
#include "platform/dos.h"

#include "platform/device.h"
#include "platform/machine.h"

namespace {

// Where the INT 33h vector points for each kind of installation, and the first byte there.
constexpr std::uint16_t kDriverSegment = 0xC800, kDriverOffset = 0x0010;
constexpr std::uint16_t kIretSegment = 0xF000, kIretOffset = 0xFF53;
constexpr std::uint8_t kIret = 0xCF, kJump = 0xE9;

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Both limits are the last valid coordinate, not a size: a 640 x 480 graphics mode gives 639 and
// 479. Without a graphics mode the pointer still counts in pixels, 0 to 639 across and 0 to 199
// down.
void SetDriverRangeForMode() {
  if (Video.graphics && Video.mode != nullptr) {
    MouseDriver.maxX = Video.width - 1;
    MouseDriver.maxY = Video.height - 1;
  } else {
    MouseDriver.maxX = 639;
    MouseDriver.maxY = 199;
  }
}

void MouseDriverCall(Registers& regs) {
  // With no driver installed the call returns with its registers as they were, so a reset leaves
  // AX at 0.
  if (MouseDriver.vector != MouseVector::Driver) return;
  switch (regs.ax) {
    case 0:
      SetDriverRangeForMode();
      // The limits must be set before this, since the centre comes from them: 639 gives 320 and
      // 199 gives 100.
      MouseDriver.x = (MouseDriver.maxX + 1) / 2;
      MouseDriver.y = (MouseDriver.maxY + 1) / 2;
      regs.ax = MouseDriver.resetAnswer;
      regs.bx = 2;
      // A reset centres the pointer, the host's too, so the crosshairs do not jump later.
      DeviceMousePlaced(MouseDriver.x, MouseDriver.y);
      break;
    case 2:
      break;
    case 3:
      regs.bx = MouseDriver.buttons;
      regs.cx = static_cast<std::uint16_t>(MouseDriver.x);
      regs.dx = static_cast<std::uint16_t>(MouseDriver.y);
      break;
    case 4:
      MouseDriver.requestedX = static_cast<std::int16_t>(regs.cx);
      MouseDriver.requestedY = static_cast<std::int16_t>(regs.dx);
      // The registers are read as signed, so CX = 0xFFFF is -1 and is held at 0. The position
      // asked for stays in requestedX and requestedY, unclamped.
      MouseDriver.x = Clamp(static_cast<std::int16_t>(regs.cx), 0, MouseDriver.maxX);
      MouseDriver.y = Clamp(static_cast<std::int16_t>(regs.dx), 0, MouseDriver.maxY);
      DeviceMousePlaced(MouseDriver.x, MouseDriver.y);
      break;
    default:
      break;
  }
}

}  // namespace

void Intr(std::uint8_t number, Registers& regs) {
  // AH holds the service and AL the vector asked for, so AX = 0x3533 asks for the mouse vector.
  if (number == 0x21 && (regs.ax >> 8) == 0x35 && (regs.ax & 0xFF) == 0x33) {
    switch (MouseDriver.vector) {
      case MouseVector::Null:
        regs.es = 0;
        regs.bx = 0;
        break;
      case MouseVector::Iret:
        regs.es = kIretSegment;
        regs.bx = kIretOffset;
        break;
      case MouseVector::Driver:
        regs.es = kDriverSegment;
        regs.bx = kDriverOffset;
        break;
    }
  } else if (number == 0x21 && (regs.ax >> 8) == 0x35) {
    // Each vector other than 33h reads as 0000:0000.
    regs.es = 0;
    regs.bx = 0;
  } else if (number == 0x33) {
    MouseDriverCall(regs);
  }
}

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  // Addresses are matched as written, not by the linear address they make: 0040:0049 gives the
  // video mode, 0000:0449 gives 0.
  if (segment == 0x40) {
    switch (offset) {
      case 0x49:
        return Video.biosMode;
      case 0x4A:
        return kTextColumns;
      case 0x4B:
        return 0;
      case 0x84:
        if (Video.graphics && Video.mode != nullptr) return Video.mode->biosLastRow;
        return kTextRows - 1;
      default:
        return 0;
    }
  }
  // These two bytes answer whatever MouseDriver.vector holds; a caller reaches them through the
  // address that Intr returned.
  if (segment == kIretSegment && offset == kIretOffset) return kIret;
  if (segment == kDriverSegment && offset == kDriverOffset) return kJump;
  return 0;
}

std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  // The low byte comes first, so the word at C800:0010 is 0x00E9. The cast wraps the second offset
  // from 0xFFFF to 0 within the segment.
  return static_cast<std::uint16_t>(PeekByte(segment, offset) |
                                    PeekByte(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}
