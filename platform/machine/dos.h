// The DOS machine's low-level services used by the mouse module: software interrupts and
// the memory of the BIOS data area and of interrupt handlers.
#pragma once

#include <cstdint>

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, es = 0;
};

// Software interrupt. 0x21 function 0x35 (AH) gets the vector AL into ES:BX; 0x33 is the
// mouse driver (functions 0, 2, 3 and 4 in AX).
void Intr(std::uint8_t number, Registers& regs);

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset);
