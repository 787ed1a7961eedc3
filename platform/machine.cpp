// State of the emulated PC shared by the kernel, the console, the mouse driver and the devices.
#include "platform/machine.h"

#include <chrono>
#include <deque>

#include "platform/device.h"

VideoState Video;
TextScreenState TextScreen;
MouseDriverState MouseDriver;

const std::uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

std::uint32_t PixelColor(std::uint8_t value) {
  if (Video.graphics && Video.mode != nullptr && Video.mode->maxColor == 1)
    return value != 0 ? 0xFFFFFF : 0x000000;
  // The mask keeps the index inside the table: a value of 17 shows colour 1.
  return kPalette[value & 15];
}

namespace {

// Long drawing still shows progress: a frame at least this often.
constexpr auto kRefreshInterval = std::chrono::milliseconds(20);
auto gLastFrameCheck = std::chrono::steady_clock::now();
unsigned gChangesSinceCheck = 0;

// Reads the clock only at every 256th change, so that drawing pixel by pixel stays cheap. When the
// interval has not passed, the count still starts over, and the next check comes 256 changes
// later.
void PresentNowAndThen() {
  if (++gChangesSinceCheck < 256) return;
  gChangesSinceCheck = 0;
  auto now = std::chrono::steady_clock::now();
  if (now - gLastFrameCheck < kRefreshInterval) return;
  gLastFrameCheck = now;
  DevicePresent();
}

// An extended key takes two entries, 0 and then its scan code, so its reader must pop twice.
std::deque<std::uint8_t> gKeys;

}  // namespace

// The first change after a present replaces the old range, and later ones widen it: 10..20 and
// then 5..12 gives 5..20. The range is complete before PresentNowAndThen, which may present at
// once.
void MarkScreenChanged(int top, int bottom) {
  if (!Video.changed) {
    Video.changed = true;
    Video.changedTop = top;
    Video.changedBottom = bottom;
  } else {
    if (top < Video.changedTop) Video.changedTop = top;
    if (bottom > Video.changedBottom) Video.changedBottom = bottom;
  }
  PresentNowAndThen();
}

void MarkTextChanged() {
  Video.changed = true;
  Video.changedTop = 0;
  // Without a framebuffer height the range stays at row 0 instead of ending at -1.
  Video.changedBottom = Video.height > 0 ? Video.height - 1 : 0;
  PresentNowAndThen();
}

void PushKey(std::uint8_t code) {
  gKeys.push_back(code);
}
void PushExtendedKey(std::uint8_t scanCode) {
  gKeys.push_back(0);
  gKeys.push_back(scanCode);
}
bool KeyBufferEmpty() {
  return gKeys.empty();
}
// Returns 0 when empty, which is also the first byte of an extended key; KeyBufferEmpty tells the
// two apart.
std::uint8_t PopKey() {
  if (gKeys.empty()) return 0;
  std::uint8_t code = gKeys.front();
  gKeys.pop_front();
  return code;
}
void ClearKeyBuffer() {
  gKeys.clear();
}

static int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Both limits are inclusive: with maxX at 639, an x of 700 becomes 639 and a negative one 0.
void MouseHardwareMoved(int x, int y) {
  MouseDriver.x = Clamp(x, 0, MouseDriver.maxX);
  MouseDriver.y = Clamp(y, 0, MouseDriver.maxY);
}

void MouseHardwareButtons(std::uint16_t buttons) {
  MouseDriver.buttons = buttons;
}
