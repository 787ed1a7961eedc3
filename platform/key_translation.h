// What a host key press delivers to the emulated keyboard. Printable characters come through
// text input instead, except while Ctrl or the left Alt is held.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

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

KeyTranslation TranslateKey(SDL_Keycode key, SDL_Keymod modifiers);

// True when a key pressed with these modifiers is translated here and any text SDL sends
// for the same press must be dropped.
bool KeySuppressesText(SDL_Keymod modifiers);

// The Latin-1 codes of UTF-8 text input. Characters beyond Latin-1 and malformed bytes are
// dropped.
std::vector<std::uint8_t> TextInputCodes(std::string_view utf8);

// Bytes read from a terminal in raw mode as key deliveries (Code, Extended or CtrlBreak).
// Escape sequences are recognised within the bytes of one read; an ESC that ends them is the
// Escape key.
std::vector<KeyTranslation> TranslateTerminalBytes(std::string_view bytes);
