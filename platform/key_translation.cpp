#include "platform/key_translation.h"

namespace {

constexpr KeyTranslation Code(std::uint8_t code) { return {KeyDelivery::Code, code}; }
constexpr KeyTranslation Extended(std::uint8_t scan) { return {KeyDelivery::Extended, scan}; }

// PC scan codes of the letters a..z.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool ExtendedScan(SDL_Keycode key, std::uint8_t& scan) {
  switch (key) {
    case SDLK_HOME: scan = 71; return true;
    case SDLK_UP: scan = 72; return true;
    case SDLK_PAGEUP: scan = 73; return true;
    case SDLK_LEFT: scan = 75; return true;
    case SDLK_RIGHT: scan = 77; return true;
    case SDLK_END: scan = 79; return true;
    case SDLK_DOWN: scan = 80; return true;
    case SDLK_PAGEDOWN: scan = 81; return true;
    case SDLK_INSERT: scan = 82; return true;
    case SDLK_DELETE: scan = 83; return true;
    case SDLK_F11: scan = 133; return true;
    case SDLK_F12: scan = 134; return true;
    default: break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    scan = static_cast<std::uint8_t>(59 + (key - SDLK_F1));
    return true;
  }
  return false;
}

// The keypad's cursor keys, which it is while Num Lock is off.
bool KeypadCursor(SDL_Keycode key, std::uint8_t& scan) {
  switch (key) {
    case SDLK_KP_7: scan = 71; return true;
    case SDLK_KP_8: scan = 72; return true;
    case SDLK_KP_9: scan = 73; return true;
    case SDLK_KP_4: scan = 75; return true;
    case SDLK_KP_6: scan = 77; return true;
    case SDLK_KP_1: scan = 79; return true;
    case SDLK_KP_2: scan = 80; return true;
    case SDLK_KP_3: scan = 81; return true;
    case SDLK_KP_0: scan = 82; return true;
    case SDLK_KP_PERIOD: scan = 83; return true;
    default: return false;
  }
}

}  // namespace

bool KeySuppressesText(SDL_Keymod modifiers) {
  return (modifiers & (KMOD_CTRL | KMOD_LALT)) != 0;
}

KeyTranslation TranslateKey(SDL_Keycode key, SDL_Keymod modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Code(13);
    case SDLK_ESCAPE: return Code(27);
    case SDLK_BACKSPACE: return Code(8);
    case SDLK_TAB: return Code(9);
    case SDLK_PRINTSCREEN: return {KeyDelivery::PrintScreen, 0};
    case SDLK_PAUSE: return ctrl ? KeyTranslation{KeyDelivery::CtrlBreak, 0} : KeyTranslation{};
    default: break;
  }
  std::uint8_t scan = 0;
  if (ExtendedScan(key, scan)) return Extended(scan);
  if ((modifiers & KMOD_NUM) == 0 && KeypadCursor(key, scan)) return Extended(scan);
  if (key >= SDLK_a && key <= SDLK_z) {
    const int letter = key - SDLK_a;
    if (ctrl) {
      if (key == SDLK_c) return {KeyDelivery::CtrlBreak, 0};
      return Code(static_cast<std::uint8_t>(letter + 1));
    }
    if ((modifiers & KMOD_LALT) != 0) return Extended(kLetterScan[letter]);
  }
  return {};
}
