/*
 * Turns key presses and typed text into codes for the emulated keyboard. TranslateKey tries the
 * fixed keys first, then the scan code tables, then letters held with Ctrl or the left Alt, and a
 * key that matches none of these gives a default KeyTranslation. Characters take the other path,
 * through TextInputCodes, and KeySuppressesText tells when that path must be ignored so that one
 * press is not delivered twice. No state is kept between calls.
 */
#include "platform/host/window/window_keys.h"

#include "platform/machine/scan_codes.h"

namespace {

constexpr KeyTranslation Code(std::uint8_t code) {
  return {KeyDelivery::Code, code};
}
constexpr KeyTranslation Extended(std::uint8_t scan) {
  return {KeyDelivery::Extended, scan};
}

struct KeyScan {
  SDL_Keycode key;
  std::uint8_t scan;
};

// Keys without a character code.
constexpr KeyScan kExtendedKeys[] = {
    {SDLK_HOME, kScanHome},     {SDLK_UP, kScanUp},
    {SDLK_PAGEUP, kScanPageUp}, {SDLK_LEFT, kScanLeft},
    {SDLK_RIGHT, kScanRight},   {SDLK_END, kScanEnd},
    {SDLK_DOWN, kScanDown},     {SDLK_PAGEDOWN, kScanPageDown},
    {SDLK_INSERT, kScanInsert}, {SDLK_DELETE, kScanDelete},
    {SDLK_F1, kScanF1},         {SDLK_F2, kScanF1 + 1},
    {SDLK_F3, kScanF1 + 2},     {SDLK_F4, kScanF1 + 3},
    {SDLK_F5, kScanF1 + 4},     {SDLK_F6, kScanF1 + 5},
    {SDLK_F7, kScanF1 + 6},     {SDLK_F8, kScanF1 + 7},
    {SDLK_F9, kScanF1 + 8},     {SDLK_F10, kScanF10},
    {SDLK_F11, kScanF11},       {SDLK_F12, kScanF12},
};

// The keypad's cursor keys, which it is while Num Lock is off.
constexpr KeyScan kKeypadCursorKeys[] = {
    {SDLK_KP_7, kScanHome},        {SDLK_KP_8, kScanUp},       {SDLK_KP_9, kScanPageUp},
    {SDLK_KP_4, kScanLeft},        {SDLK_KP_6, kScanRight},    {SDLK_KP_1, kScanEnd},
    {SDLK_KP_2, kScanDown},        {SDLK_KP_3, kScanPageDown}, {SDLK_KP_0, kScanInsert},
    {SDLK_KP_PERIOD, kScanDelete},
};

// The arrows with Ctrl, as the PC's keyboard gives them.
struct CtrlArrow {
  std::uint8_t scan, withCtrl;
};
constexpr CtrlArrow kCtrlArrows[] = {{kScanLeft, kScanCtrlLeft},
                                     {kScanRight, kScanCtrlRight},
                                     {kScanUp, kScanCtrlUp},
                                     {kScanDown, kScanCtrlDown}};

// scan is written only on a match, so a caller can try a second table with the same variable.
template <std::size_t N>
bool FindScan(const KeyScan (&table)[N], SDL_Keycode key, std::uint8_t& scan) {
  for (const KeyScan& entry : table) {
    if (entry.key == key) {
      scan = entry.scan;
      return true;
    }
  }
  return false;
}

}  // namespace

// The right Alt is not in the mask, so characters typed with it still arrive as text.
bool KeySuppressesText(SDL_Keymod modifiers) {
  return (modifiers & (KMOD_CTRL | KMOD_LALT)) != 0;
}

KeyTranslation TranslateKey(SDL_Keycode key, SDL_Keymod modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Code(kKeyEnter);
    case SDLK_ESCAPE:
      return Code(kKeyEscape);
    case SDLK_BACKSPACE:
      return Code(kKeyBackspace);
    case SDLK_TAB:
      return Code(kKeyTab);
    case SDLK_PRINTSCREEN:
      return {KeyDelivery::PrintScreen, 0};
    case SDLK_PAUSE:
      return ctrl ? KeyTranslation{KeyDelivery::CtrlBreak, 0} : KeyTranslation{};
    default:
      break;
  }
  std::uint8_t scan = 0;
  // With Num Lock on, a keypad digit skips its table and ends in the default result, which leaves
  // the digit to text input.
  if (FindScan(kExtendedKeys, key, scan) ||
      ((modifiers & KMOD_NUM) == 0 && FindScan(kKeypadCursorKeys, key, scan))) {
    // Arrows are matched by scan code, not by key, so keypad 4 without Num Lock becomes
    // kScanCtrlLeft too. Other keys keep their plain scan code under Ctrl.
    if (ctrl)
      for (const CtrlArrow& arrow : kCtrlArrows)
        if (arrow.scan == scan) return Extended(arrow.withCtrl);
    return Extended(scan);
  }
  if (key >= SDLK_a && key <= SDLK_z) {
    const int letter = key - SDLK_a;
    // Ctrl is tested before Alt, so a letter with both held gives the control code.
    if (ctrl) {
      if (key == SDLK_c) return {KeyDelivery::CtrlBreak, 0};
      // Ctrl+Shift+Z, redo where Ctrl+Z undoes, is the Ctrl+Y the PC has for it.
      if (key == SDLK_z && (modifiers & KMOD_SHIFT) != 0) return Code('Y' - '@');
      // Ctrl+A gives 0 + 1 = 1 and Ctrl+Z gives 25 + 1 = 26.
      return Code(static_cast<std::uint8_t>(letter + 1));
    }
    if ((modifiers & KMOD_LALT) != 0) return Extended(kLetterScanCodes[letter]);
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
      // C3 A9 gives 3 from the lead, then 3 * 64 + 41 = 233, one Latin-1 code.
      length = 2;
      point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      // Longer forms are decoded only to step over them whole.
      length = 3;
      point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07u;
    } else {
      ++i;  // a stray continuation byte or an invalid lead
      continue;
    }
    // Stops at the first byte that is not a continuation, which the outer loop then reads as a new
    // lead, so a cut-off sequence does not swallow the character after it.
    int taken = 1;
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
