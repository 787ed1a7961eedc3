// DOS's get-vector service, the INT 33h vector and the BIOS data area.
#include "platform/machine/dos.h"

#include "platform/machine/machine_config.h"
#include "platform/machine/mouse_driver.h"
#include "platform/machine/video.h"

namespace {

// Where the INT 33h vector points for each kind of installation, and the first byte there.
constexpr std::uint16_t kDriverSegment = 0xC800, kDriverOffset = 0x0010;
constexpr std::uint16_t kIretSegment = 0xF000, kIretOffset = 0xFF53;
constexpr std::uint8_t kIret = 0xCF, kJump = 0xE9;

// Answers in ES:BX as the DOS service does. The Iret and Driver addresses are the ones PeekByte
// knows, so a caller that follows the vector finds a matching first byte.
void GetMouseVector(Registers& regs) {
  switch (MachineConfig.mouseVector) {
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
}

}  // namespace

void Intr(std::uint8_t number, Registers& regs) {
  if (number == 0x21 && (regs.ax >> 8) == 0x35) {
    if ((regs.ax & 0xFF) == 0x33) {
      GetMouseVector(regs);
    } else {
      // Vectors other than 33h read as 0:0.
      regs.es = 0;
      regs.bx = 0;
    }
  } else if (number == 0x33) {
    MouseDriverInterrupt(regs);
  }
}

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) {
  if (segment == 0x40) {
    switch (offset) {
      case 0x49:
        return Video.biosMode;
      case 0x4A:
        return kTextColumns;
      case 0x84:
        // Over graphics the row comes from the adapter's table: 0 for CGA, 24 for VGA.
        if (Video.graphics && Video.mode != nullptr) return Video.mode->biosLastRow;
        return kTextRows - 1;
      default:
        return 0;
    }
  }
  if (segment == kIretSegment && offset == kIretOffset) return kIret;
  if (segment == kDriverSegment && offset == kDriverOffset) return kJump;
  // Addresses that are not modelled read as 0.
  return 0;
}

std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  // Low byte first, as on the PC. The offset wraps within the segment, so a word at 0xFFFF takes
  // its high byte from offset 0. Word 0x40:0x4A is 80, since 0x4B reads as 0.
  return static_cast<std::uint16_t>(PeekByte(segment, offset) |
                                    PeekByte(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}
