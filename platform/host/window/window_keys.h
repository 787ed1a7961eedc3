// The window's keys as the emulated keyboard's codes. Printable characters come through SDL's
// text input instead, except while Ctrl or the left Alt is held.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host/key_delivery.h"

KeyTranslation TranslateKey(SDL_Keycode key, SDL_Keymod modifiers);

// True when a key pressed with these modifiers is translated here and any text SDL sends
// for the same press must be dropped.
bool KeySuppressesText(SDL_Keymod modifiers);

// The Latin-1 codes of UTF-8 text input. Characters beyond Latin-1 and malformed bytes are
// dropped.
std::vector<std::uint8_t> TextInputCodes(std::string_view utf8);
