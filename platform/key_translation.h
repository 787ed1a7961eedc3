// What a host key press delivers to the emulated keyboard. Printable characters come through
// text input instead, except while Ctrl or the left Alt is held.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

enum class KeyDelivery {
  Nothing,
  Code,         // one DOS key code
  Extended,     // 0, then the scan code
  CtrlBreak,
  PrintScreen,  // taken by the host: saves a screenshot
};

struct KeyTranslation {
  KeyDelivery kind = KeyDelivery::Nothing;
  std::uint8_t code = 0;  // the key code or the scan code
};

KeyTranslation TranslateKey(SDL_Keycode key, SDL_Keymod modifiers);

// True when a key pressed with these modifiers is translated here and any text SDL sends
// for the same press must be dropped.
bool KeySuppressesText(SDL_Keymod modifiers);
