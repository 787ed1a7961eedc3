/*
 * Keeps key codes in a first-in, first-out byte queue; a 0 from PopKey can mean empty or the start
 * of an extended key, so KeyBufferEmpty tells them apart.
 */
#include "platform/machine/keyboard.h"

#include <deque>

#include "platform/machine/machine_reset.h"

namespace {
std::deque<std::uint8_t> gKeys;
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

std::uint8_t PopKey() {
  if (gKeys.empty()) return 0;
  const std::uint8_t code = gKeys.front();
  gKeys.pop_front();
  return code;
}

void ClearKeyBuffer() {
  gKeys.clear();
}

void ResetKeyboard() {
  gKeys.clear();
}
