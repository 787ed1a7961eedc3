/*
 * Checks the tables that turn keyboard input into the program's key codes, by two routes that end
 * in the same KeyTranslation of a kind and a code. In a window, TranslateKey handles key presses,
 * while printable characters arrive separately as UTF-8 text through TextInputCodes. A press that
 * text will also deliver must therefore translate to Nothing, and KeySuppressesText says when the
 * text must be dropped instead, or one press would count twice. In a terminal,
 * TranslateTerminalBytes splits a read into plain codes and escape sequences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/terminal/terminal_keys.h"
#include "platform/host/window/window_keys.h"

namespace {

// The modifiers are an int because two SDL_Keymod values joined with | give an int; the test casts
// them back. The code is 0 for the kinds that carry none.
struct KeyCase {
  const char* name;
  SDL_Keycode key;
  int modifiers;
  KeyDelivery kind;
  int code;
};

constexpr int kNone = KMOD_NONE;
constexpr int kNum = KMOD_NUM;

// Extended codes are PC scan codes, and a Ctrl letter gives its place in the alphabet, so Ctrl-B
// is 2. Shift makes no difference to Ctrl-M, which stays 13, but turns Ctrl-Z from 26 into 25, the
// code of Ctrl-Y. Ctrl-C is a break and not code 3. Left Alt gives the scan code of the letter,
// while right Alt is left to text, since many keyboard layouts type characters with it.
const KeyCase kCases[] = {
    {"enter", SDLK_RETURN, kNone, KeyDelivery::Code, 13},
    {"keypad enter with num lock", SDLK_KP_ENTER, kNum, KeyDelivery::Code, 13},
    {"escape", SDLK_ESCAPE, kNone, KeyDelivery::Code, 27},
    {"backspace", SDLK_BACKSPACE, kNone, KeyDelivery::Code, 8},
    {"tab", SDLK_TAB, kNone, KeyDelivery::Code, 9},
    {"shifted enter", SDLK_RETURN, KMOD_LSHIFT, KeyDelivery::Code, 13},
    {"home", SDLK_HOME, kNone, KeyDelivery::Extended, 71},
    {"up", SDLK_UP, kNone, KeyDelivery::Extended, 72},
    {"page up", SDLK_PAGEUP, kNone, KeyDelivery::Extended, 73},
    {"left", SDLK_LEFT, kNone, KeyDelivery::Extended, 75},
    {"right", SDLK_RIGHT, kNone, KeyDelivery::Extended, 77},
    {"end", SDLK_END, kNone, KeyDelivery::Extended, 79},
    {"down", SDLK_DOWN, kNone, KeyDelivery::Extended, 80},
    {"page down", SDLK_PAGEDOWN, kNone, KeyDelivery::Extended, 81},
    {"insert", SDLK_INSERT, kNone, KeyDelivery::Extended, 82},
    {"delete", SDLK_DELETE, kNone, KeyDelivery::Extended, 83},
    {"arrow keys ignore num lock", SDLK_DOWN, kNum, KeyDelivery::Extended, 80},
    // With Ctrl the arrows are keys of their own, as on the PC; Shift leaves them as they are.
    {"ctrl left", SDLK_LEFT, KMOD_LCTRL, KeyDelivery::Extended, 115},
    {"ctrl right", SDLK_RIGHT, KMOD_RCTRL, KeyDelivery::Extended, 116},
    {"ctrl up", SDLK_UP, KMOD_LCTRL, KeyDelivery::Extended, 141},
    {"ctrl down", SDLK_DOWN, KMOD_LCTRL, KeyDelivery::Extended, 145},
    {"ctrl keypad 8 up", SDLK_KP_8, KMOD_LCTRL, KeyDelivery::Extended, 141},
    {"shift up", SDLK_UP, KMOD_LSHIFT, KeyDelivery::Extended, 72},
    {"f1", SDLK_F1, kNone, KeyDelivery::Extended, 59},
    {"f5", SDLK_F5, kNone, KeyDelivery::Extended, 63},
    {"f10", SDLK_F10, kNone, KeyDelivery::Extended, 68},
    {"f11", SDLK_F11, kNone, KeyDelivery::Extended, 133},
    {"f12", SDLK_F12, kNone, KeyDelivery::Extended, 134},
    // Keypad without Num Lock is the cursor block; with it, digits come as text.
    {"keypad 7 home", SDLK_KP_7, kNone, KeyDelivery::Extended, 71},
    {"keypad 8 up", SDLK_KP_8, kNone, KeyDelivery::Extended, 72},
    {"keypad 9 page up", SDLK_KP_9, kNone, KeyDelivery::Extended, 73},
    {"keypad 4 left", SDLK_KP_4, kNone, KeyDelivery::Extended, 75},
    {"keypad 6 right", SDLK_KP_6, kNone, KeyDelivery::Extended, 77},
    {"keypad 1 end", SDLK_KP_1, kNone, KeyDelivery::Extended, 79},
    {"keypad 2 down", SDLK_KP_2, kNone, KeyDelivery::Extended, 80},
    {"keypad 3 page down", SDLK_KP_3, kNone, KeyDelivery::Extended, 81},
    {"keypad 0 insert", SDLK_KP_0, kNone, KeyDelivery::Extended, 82},
    {"keypad period delete", SDLK_KP_PERIOD, kNone, KeyDelivery::Extended, 83},
    {"keypad 5 without num lock", SDLK_KP_5, kNone, KeyDelivery::Nothing, 0},
    {"keypad 7 with num lock", SDLK_KP_7, kNum, KeyDelivery::Nothing, 0},
    {"keypad period with num lock", SDLK_KP_PERIOD, kNum, KeyDelivery::Nothing, 0},
    // Printable keys are left to text input.
    {"plain letter", SDLK_a, kNone, KeyDelivery::Nothing, 0},
    {"shifted letter", SDLK_a, KMOD_LSHIFT, KeyDelivery::Nothing, 0},
    {"digit", SDLK_1, kNone, KeyDelivery::Nothing, 0},
    {"space", SDLK_SPACE, kNone, KeyDelivery::Nothing, 0},
    {"ctrl a", SDLK_a, KMOD_LCTRL, KeyDelivery::Code, 1},
    {"ctrl b", SDLK_b, KMOD_RCTRL, KeyDelivery::Code, 2},
    {"ctrl z", SDLK_z, KMOD_LCTRL, KeyDelivery::Code, 26},
    {"ctrl shift z is ctrl y", SDLK_z, KMOD_LCTRL | KMOD_RSHIFT, KeyDelivery::Code, 25},
    {"ctrl shift m", SDLK_m, KMOD_LCTRL | KMOD_LSHIFT, KeyDelivery::Code, 13},
    {"ctrl c", SDLK_c, KMOD_LCTRL, KeyDelivery::CtrlBreak, 0},
    {"ctrl c with num lock", SDLK_c, KMOD_RCTRL | kNum, KeyDelivery::CtrlBreak, 0},
    {"ctrl digit", SDLK_1, KMOD_LCTRL, KeyDelivery::Nothing, 0},
    {"ctrl pause", SDLK_PAUSE, KMOD_LCTRL, KeyDelivery::CtrlBreak, 0},
    {"pause alone", SDLK_PAUSE, kNone, KeyDelivery::Nothing, 0},
    {"left alt q", SDLK_q, KMOD_LALT, KeyDelivery::Extended, 16},
    {"left alt p", SDLK_p, KMOD_LALT, KeyDelivery::Extended, 25},
    {"left alt a", SDLK_a, KMOD_LALT, KeyDelivery::Extended, 30},
    {"left alt l", SDLK_l, KMOD_LALT, KeyDelivery::Extended, 38},
    {"left alt z", SDLK_z, KMOD_LALT, KeyDelivery::Extended, 44},
    {"left alt m", SDLK_m, KMOD_LALT, KeyDelivery::Extended, 50},
    {"left alt x", SDLK_x, KMOD_LALT | KMOD_CAPS, KeyDelivery::Extended, 45},
    {"right alt letter left to text", SDLK_q, KMOD_RALT, KeyDelivery::Nothing, 0},
    {"ctrl wins over left alt", SDLK_a, KMOD_LCTRL | KMOD_LALT, KeyDelivery::Code, 1},
    {"print screen", SDLK_PRINTSCREEN, kNone, KeyDelivery::PrintScreen, 0},
    {"shift alone", SDLK_LSHIFT, KMOD_LSHIFT, KeyDelivery::Nothing, 0},
};

TEST(KeyTranslation, TableOfKeys) {
  for (const KeyCase& c : kCases) {
    const KeyTranslation got = TranslateKey(c.key, static_cast<SDL_Keymod>(c.modifiers));
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.code, c.code) << c.name;
  }
}

TEST(KeyTranslation, AllLetterScanCodesAreDistinctAndInTheLetterRows) {
  // Indexed by scan code. The assertion on the kind comes before the lookup, so only the code of
  // an extended key is used as an index.
  bool seen[256] = {};
  // SDL gives the letter keys their ASCII values, so a to z run without a gap.
  for (SDL_Keycode key = SDLK_a; key <= SDLK_z; ++key) {
    const KeyTranslation got = TranslateKey(key, KMOD_LALT);
    ASSERT_EQ(got.kind, KeyDelivery::Extended);
    EXPECT_FALSE(seen[got.code]) << static_cast<char>(key);
    seen[got.code] = true;
    // The three rows have 10, 9 and 7 places, 26 in all. As no code repeats and none lies outside
    // them, the 26 letters fill each place exactly once.
    const bool letterRow = (got.code >= 16 && got.code <= 25) ||
                           (got.code >= 30 && got.code <= 38) || (got.code >= 44 && got.code <= 50);
    EXPECT_TRUE(letterRow) << static_cast<char>(key);
  }
}

// Ctrl or left Alt with a letter already gives a key from TranslateKey, so the text of the same
// press must not add a second. Shift, Caps Lock and Num Lock only change which character is typed,
// and right Alt may be typing one.
TEST(KeyTranslation, TextIsDroppedOnlyAfterCtrlOrLeftAlt) {
  EXPECT_TRUE(KeySuppressesText(KMOD_LCTRL));
  EXPECT_TRUE(KeySuppressesText(KMOD_RCTRL));
  EXPECT_TRUE(KeySuppressesText(KMOD_LALT));
  EXPECT_FALSE(KeySuppressesText(KMOD_RALT));
  EXPECT_FALSE(KeySuppressesText(static_cast<SDL_Keymod>(KMOD_LSHIFT | KMOD_NUM | KMOD_CAPS)));
}

// Key deliveries written as text: "c13" a code, "x72" an extended key, "brk" Ctrl-Break.
std::string Describe(const std::vector<KeyTranslation>& keys) {
  std::string text;
  for (const KeyTranslation& key : keys) {
    // The space goes only between keys, so an empty list gives an empty text.
    if (!text.empty()) text += ' ';
    switch (key.kind) {
      case KeyDelivery::Code:
        text += "c" + std::to_string(key.code);
        break;
      case KeyDelivery::Extended:
        text += "x" + std::to_string(key.code);
        break;
      case KeyDelivery::CtrlBreak:
        text += "brk";
        break;
      // Print Screen and Nothing land here. Neither is expected from a terminal, and the mark
      // makes the comparison fail where leaving them out would hide them.
      default:
        text += "?";
        break;
    }
  }
  return text;
}

// A complete sequence gives one key, and an unknown one gives none, up to and including its final
// byte. An unfinished one is handed over byte by byte: Escape and [ become c27 c91. A second
// Escape cuts the first sequence short, so ESC [ ESC [ A gives c27 c91 and then x72 for Up. The
// parameter 12345678901 is too large for 32 bits and must still be dropped like 99.
TEST(TerminalBytes, TableOfReads) {
  const struct {
    // A std::string, so that the last case can hold a zero byte, at which a plain literal would
    // end. Some literals are split in two because a hex escape takes in every hex digit after it:
    // the a after \x1b would become part of the number.
    std::string bytes;
    const char* keys;
  } cases[] = {
      {"ab", "c97 c98"},
      {"\n", "c13"},
      {"\r", "c13"},
      {"\r\n", "c13"},  // one Enter from a file with DOS line ends
      {"\n\n", "c13 c13"},
      {"\x7f\b", "c8 c8"},
      {"\t", "c9"},
      {"x\x03y", "c120 brk c121"},
      {"\x1b", "c27"},
      {"\x1b\x1b", "c27 c27"},
      {"\x1b"
       "a",
       "c27 c97"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "x72 x80 x77 x75"},
      {"\x1bOA", "x72"},  // application cursor mode
      {"\x1b[H\x1b[1~\x1b[7~", "x71 x71 x71"},
      {"\x1b[F\x1b[4~\x1b[8~", "x79 x79 x79"},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "x73 x81 x82 x83"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "x59 x60 x61 x62"},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~", "x63 x64 x65 x66"},
      {"\x1b[20~\x1b[21~\x1b[23~\x1b[24~", "x67 x68 x133 x134"},
      {"\x1b[1;5A", "x72"},  // modifiers are ignored
      {"\x1b[3;2~z", "x83 c122"},
      {"\x1b[99~q", "c113"},  // an unknown sequence is dropped whole
      {"\x1b[12345678901~q", "c113"},
      {"\x1b[", "c27 c91"},  // unfinished: Escape, then the bytes
      {"\x1b[1", "c27 c91 c49"},
      {"\x1bO", "c27 c79"},
      {"\x1b[\x1b[A", "c27 c91 x72"},
      {"\xe9", "c233"},  // other bytes as they are
      {std::string(1, '\0'), "c0"},
  };
  // The expected keys name the case on failure, as the bytes themselves may be control codes.
  for (const auto& c : cases)
    EXPECT_EQ(Describe(TranslateTerminalBytes(c.bytes)), c.keys) << c.keys;
}

// A lead of C3 adds 0xC0 to the low six bits of the next byte, so C3 A9 is 0xE9. Characters above
// 0xFF are dropped whole and the text after them is kept. A broken sequence loses only its own
// bytes: in C3 followed by a, the a still comes through. Overlong forms give nothing, though C0 A9
// would work out as 0x29 and E0 81 81 as 0x41, the letter A.
TEST(TextInput, Utf8BecomesLatin1) {
  const struct {
    std::string utf8;
    std::vector<std::uint8_t> codes;
  } cases[] = {
      {"Az 9", {'A', 'z', ' ', '9'}},
      {"\xc3\xa9\xc3\xbf", {0xE9, 0xFF}},  // two-byte Latin-1 letters
      {"\xc2\xa0", {0xA0}},
      {"a\xe2\x82\xac"
       "b",
       {'a', 'b'}},                  // the euro sign is beyond Latin-1
      {"\xf0\x9f\x98\x80!", {'!'}},  // so is an emoji
      {"\xc3", {}},                  // truncated
      {"\xc3"
       "a",
       {'a'}},  // lead without its continuation
      {"\x80\xbf"
       "c",
       {'c'}},           // stray continuation bytes
      {"\xc0\xa9", {}},  // overlong forms
      {"\xe0\x81\x81", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TextInputCodes(c.utf8), c.codes) << c.utf8;
}

}  // namespace
