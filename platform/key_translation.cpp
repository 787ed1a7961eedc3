/*
 * Turns window key presses, text input and raw terminal bytes into the DOS key codes and scan
 * codes of the emulated keyboard. A key press goes through TranslateKey and its printable text
 * through TextInputCodes; KeySuppressesText tells when the text must give way to the key. A
 * terminal sends both kinds in one byte stream, so TranslateTerminalBytes handles plain keys and
 * escape sequences together. No state is kept between calls: a result depends on the arguments
 * alone.
 */
#include "platform/key_translation.h"

namespace {

constexpr KeyTranslation Code(std::uint8_t code) {
  return {KeyDelivery::Code, code};
}
constexpr KeyTranslation Extended(std::uint8_t scan) {
  return {KeyDelivery::Extended, scan};
}

// PC scan codes of the letters a..z.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Leaves scan untouched when it returns false, so the caller can go on to try KeypadCursor with
// the same variable.
bool ExtendedScan(SDL_Keycode key, std::uint8_t& scan) {
  switch (key) {
    case SDLK_HOME:
      scan = 71;
      return true;
    case SDLK_UP:
      scan = 72;
      return true;
    case SDLK_PAGEUP:
      scan = 73;
      return true;
    case SDLK_LEFT:
      scan = 75;
      return true;
    case SDLK_RIGHT:
      scan = 77;
      return true;
    case SDLK_END:
      scan = 79;
      return true;
    case SDLK_DOWN:
      scan = 80;
      return true;
    case SDLK_PAGEDOWN:
      scan = 81;
      return true;
    case SDLK_INSERT:
      scan = 82;
      return true;
    case SDLK_DELETE:
      scan = 83;
      return true;
    case SDLK_F11:
      scan = 133;
      return true;
    case SDLK_F12:
      scan = 134;
      return true;
    default:
      break;
  }
  // F1 to F10 are consecutive both in SDL and as scan codes: F1 gives 59 and F10 gives 68. F11 and
  // F12 do not continue that run, so the switch above handles them.
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    scan = static_cast<std::uint8_t>(59 + (key - SDLK_F1));
    return true;
  }
  return false;
}

// The keypad's cursor keys, which it is while Num Lock is off.
bool KeypadCursor(SDL_Keycode key, std::uint8_t& scan) {
  switch (key) {
    case SDLK_KP_7:
      scan = 71;
      return true;
    case SDLK_KP_8:
      scan = 72;
      return true;
    case SDLK_KP_9:
      scan = 73;
      return true;
    case SDLK_KP_4:
      scan = 75;
      return true;
    case SDLK_KP_6:
      scan = 77;
      return true;
    case SDLK_KP_1:
      scan = 79;
      return true;
    case SDLK_KP_2:
      scan = 80;
      return true;
    case SDLK_KP_3:
      scan = 81;
      return true;
    case SDLK_KP_0:
      scan = 82;
      return true;
    case SDLK_KP_PERIOD:
      scan = 83;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Right Alt is not tested: held alone, it leaves the characters typed with it to text input.
bool KeySuppressesText(SDL_Keymod modifiers) {
  return (modifiers & (KMOD_CTRL | KMOD_LALT)) != 0;
}

KeyTranslation TranslateKey(SDL_Keycode key, SDL_Keymod modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Code(13);
    case SDLK_ESCAPE:
      return Code(27);
    case SDLK_BACKSPACE:
      return Code(8);
    case SDLK_TAB:
      return Code(9);
    case SDLK_PRINTSCREEN:
      return {KeyDelivery::PrintScreen, 0};
    case SDLK_PAUSE:
      // Pause without Ctrl delivers Nothing.
      return ctrl ? KeyTranslation{KeyDelivery::CtrlBreak, 0} : KeyTranslation{};
    default:
      break;
  }
  std::uint8_t scan = 0;
  if (ExtendedScan(key, scan)) return Extended(scan);
  // With Num Lock on, the keypad digits fall through to Nothing here and arrive as text instead.
  if ((modifiers & KMOD_NUM) == 0 && KeypadCursor(key, scan)) return Extended(scan);
  if (key >= SDLK_a && key <= SDLK_z) {
    const int letter = key - SDLK_a;
    // Ctrl is tested before Alt, so a letter with both held gives the control code. Ctrl+A is 1
    // and Ctrl+Z is 26; Ctrl+C would be 3 but is delivered as a break.
    if (ctrl) {
      if (key == SDLK_c) return {KeyDelivery::CtrlBreak, 0};
      return Code(static_cast<std::uint8_t>(letter + 1));
    }
    if ((modifiers & KMOD_LALT) != 0) return Extended(kLetterScan[letter]);
  }
  return {};
}

std::vector<std::uint8_t> TextInputCodes(std::string_view utf8) {
  std::vector<std::uint8_t> codes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07u;
    } else {
      ++i;  // a stray continuation byte or an invalid lead
      continue;
    }
    int taken = 1;
    // Stops at the first byte that is not a continuation, and that byte is then read as a new
    // lead, so a cut-off sequence loses only itself. For C3 A9 the lead leaves 3, and 3 << 6 |
    // 0x29 is 233.
    while (taken < length && i + taken < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + taken]) & 0xC0u) == 0x80u) {
      point = (point << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3Fu);
      ++taken;
    }
    i += static_cast<std::size_t>(taken);
    // Every Latin-1 character takes at most two bytes; longer forms of one are overlong.
    if (taken == length && length <= 2 && point < 256)
      codes.push_back(static_cast<std::uint8_t>(point));
  }
  return codes;
}

namespace {

// The final byte of ESC [ ... or ESC O ..., with the first number of ESC [ n ~.
std::uint8_t SequenceScan(char final, int number) {
  switch (final) {
    case 'A':
      return 72;
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
      return 59;
    case 'Q':
      return 60;
    case 'R':
      return 61;
    case 'S':
      return 62;
    case '~':
      break;
    default:
      return 0;
  }
  // Reached only for a final '~', where the number names the key. Zero can stand for an unknown
  // sequence because no key here has scan code 0.
  switch (number) {
    case 1:
    case 7:
      return 71;
    case 4:
    case 8:
      return 79;
    case 2:
      return 82;
    case 3:
      return 83;
    case 5:
      return 73;
    case 6:
      return 81;
    case 11:
      return 59;
    case 12:
      return 60;
    case 13:
      return 61;
    case 14:
      return 62;
    case 15:
      return 63;
    case 17:
      return 64;
    case 18:
      return 65;
    case 19:
      return 66;
    case 20:
      return 67;
    case 21:
      return 68;
    case 23:
      return 133;
    case 24:
      return 134;
    default:
      return 0;
  }
}

}  // namespace

std::vector<KeyTranslation> TranslateTerminalBytes(std::string_view bytes) {
  std::vector<KeyTranslation> keys;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // An ESC that ends the bytes, or is followed by something else, skips this block and becomes
    // code 27 in the switch below.
    if (b == 27 && i + 1 < n && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      // ESC [ digits and semicolons, then a final byte; ESC O, then one byte.
      std::size_t j = i + 2;
      int number = 0;
      bool firstNumber = true;
      if (bytes[i + 1] == '[') {
        // Only the first number is kept; later ones are stepped over. ESC [ 1 ; 5 C therefore
        // gives 77, the plain right arrow, whatever the second number says.
        while (j < n && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
          if (bytes[j] == ';')
            firstNumber = false;
          else if (firstNumber && number < 1000)
            number = number * 10 + (bytes[j] - '0');
          ++j;
        }
      }
      // When no final byte follows, i has not moved yet, so the bytes after the ESC are read again
      // as ordinary keys.
      if (j < n && bytes[j] >= 0x40 && bytes[j] <= 0x7E) {
        const std::uint8_t scan = SequenceScan(bytes[j], number);
        if (scan != 0) keys.push_back(Extended(scan));  // unknown sequences are dropped
        i = j + 1;
        continue;
      }
      // An unfinished sequence: the Escape key, then the bytes as they are.
    }
    // Moves on before the switch, so in the '\r' case bytes[i] is already the next byte and CR LF
    // counts as one Enter.
    ++i;
    switch (b) {
      case '\r':
        if (i < n && bytes[i] == '\n') ++i;
        keys.push_back(Code(13));
        break;
      case '\n':
        keys.push_back(Code(13));
        break;
      // Terminals differ in which of these two the Backspace key sends.
      case 127:
      case 8:
        keys.push_back(Code(8));
        break;
      case 3:
        keys.push_back({KeyDelivery::CtrlBreak, 0});
        break;
      default:
        keys.push_back(Code(b));
        break;
    }
  }
  return keys;
}
