// The display adapters that detection can find and the graphics mode each one opens.
#pragma once

#include <cstdint>

enum class Adapter { None, Cga, Ega, Vga, Herc, Att, Pc3270 };

struct AdapterInfo {
  Adapter adapter;
  const char* name;
  int width, height;
  int maxColor;   // GetMaxColor
  double aspect;  // y radius of a circle per unit of x radius
  std::uint8_t biosMode;
  std::uint8_t biosLastRow;  // BIOS data area 0x40:0x84 in this mode (0: not kept)
  int cellHeight;            // text cell height in pixels (cells are 8 wide)
  int bgiDriver, bgiMode;
};

// The adapter's data; Adapter::None has a zero-sized mode.
const AdapterInfo& AdapterData(Adapter adapter);
