// What a host key press delivers to the emulated keyboard.
#pragma once

#include <cstdint>

enum class KeyDelivery {
  Nothing,
  Code,      // one DOS key code
  Extended,  // 0, then the scan code
  CtrlBreak,
  PrintScreen,  // taken by the host: saves a screenshot
};

struct KeyTranslation {
  KeyDelivery kind = KeyDelivery::Nothing;
  std::uint8_t code = 0;  // the key code or the scan code
};

// Puts a key into the machine's keyboard buffer, or raises Ctrl-Break. Print Screen and
// Nothing deliver nothing.
void DeliverKey(const KeyTranslation& key);
