// The emulated PC that the platform keeps in memory: video mode and framebuffer, the text
// screen, the keyboard buffer, the mouse driver's state and the BIOS data area. Only the
// platform includes this; the program sees it through graph.h, console.h and dos.h.
#pragma once

#include <cstdint>
#include <vector>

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
const AdapterInfo& AdapterData(Adapter adapter);

// --- Video ---
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCellHeight = 16;  // text mode: 640 x 400 of glyphs
inline constexpr std::uint8_t kTextModeByte = 3;

struct VideoState {
  bool graphics = false;
  const AdapterInfo* mode = nullptr;  // the graphics mode while graphics is true
  int width = 0, height = 0;          // of the graphics framebuffer
  std::vector<std::uint8_t> pixels;   // colour indices, row by row
  std::uint8_t biosMode = kTextModeByte;
  bool changed = true;                    // the screen changed since it was last presented
  int changedTop = 0, changedBottom = 0;  // rows changed in graphics mode (inclusive)
};
extern VideoState Video;

// Records that graphics rows top..bottom (or the text screen) changed; during long drawing
// it lets the device present a frame now and then.
void MarkScreenChanged(int top, int bottom);
void MarkTextChanged();

struct TextCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // background << 4 | foreground
};
struct TextScreenState {
  TextCell cells[kTextRows][kTextColumns];
  int cursorColumn = 0, cursorRow = 0;  // 0-based
};
extern TextScreenState TextScreen;

// Glyphs of the console fonts, compiled in: cellHeight 16, 14 or 8 rows of 8 pixels (most
// significant bit on the left) for a Latin-1 character code.
const std::uint8_t* GlyphRows(int cellHeight, std::uint8_t ch);
// Draws a whole 8-pixel-wide cell of the graphics framebuffer: glyph in fg on bg.
void DrawGlyphCell(int column, int row, std::uint8_t ch, int fg, int bg);
// Moves graphics text rows firstRow+1..lastRow up by one and fills lastRow with bg.
void ScrollGraphicsText(int firstRow, int lastRow, int bg);

// The 16-colour EGA/VGA palette as 0xRRGGBB.
extern const std::uint32_t kPalette[16];
// The colour a pixel value shows in the current mode (monochrome modes show 0 black, else white).
std::uint32_t PixelColor(std::uint8_t value);

// --- Keyboard buffer of DOS key codes ---
void PushKey(std::uint8_t code);
void PushExtendedKey(std::uint8_t scanCode);
bool KeyBufferEmpty();
std::uint8_t PopKey();
void ClearKeyBuffer();

// --- Mouse driver (INT 33h) ---
enum class MouseVector { Null, Iret, Driver };
struct MouseDriverState {
  MouseVector vector = MouseVector::Null;
  std::uint16_t resetAnswer = 0xFFFF;
  int x = 0, y = 0;  // the driver's own position, in its coordinate space
  int maxX = 639, maxY = 199;
  std::uint16_t buttons = 0;           // left 1, right 2, middle 4
  int requestedX = 0, requestedY = 0;  // what the last function 4 asked for
};
extern MouseDriverState MouseDriver;
// Device side: host pointer at screen pixel (x, y) of the current mode; buttons held.
void MouseHardwareMoved(int x, int y);
void MouseHardwareButtons(std::uint16_t buttons);
