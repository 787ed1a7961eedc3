#include "platform/host/terminal/terminal_keys.h"

#include <cstdint>

#include "platform/machine/scan_codes.h"

namespace {

struct Sequence {
  int key;  // the final byte of ESC [ ... or ESC O ..., or the number of ESC [ n ~
  std::uint8_t scan;
};

constexpr Sequence kFinalBytes[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight},  {'D', kScanLeft},   {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF1 + 1}, {'R', kScanF1 + 2}, {'S', kScanF1 + 3},
};

constexpr Sequence kTildeNumbers[] = {
    {1, kScanHome},    {7, kScanHome},    {4, kScanEnd},      {8, kScanEnd},     {2, kScanInsert},
    {3, kScanDelete},  {5, kScanPageUp},  {6, kScanPageDown}, {11, kScanF1},     {12, kScanF1 + 1},
    {13, kScanF1 + 2}, {14, kScanF1 + 3}, {15, kScanF1 + 4},  {17, kScanF1 + 5}, {18, kScanF1 + 6},
    {19, kScanF1 + 7}, {20, kScanF1 + 8}, {21, kScanF10},     {23, kScanF11},    {24, kScanF12},
};

template <std::size_t N>
std::uint8_t Find(const Sequence (&table)[N], int key) {
  for (const Sequence& entry : table)
    if (entry.key == key) return entry.scan;
  return 0;
}

// The scan code of a sequence, 0 for one that is not known.
std::uint8_t SequenceScan(char final, int number) {
  if (final == '~') return Find(kTildeNumbers, number);
  return Find(kFinalBytes, final);
}

constexpr KeyTranslation Code(std::uint8_t code) {
  return {KeyDelivery::Code, code};
}

}  // namespace

std::vector<KeyTranslation> TranslateTerminalBytes(std::string_view bytes) {
  std::vector<KeyTranslation> keys;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == kKeyEscape && i + 1 < n && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      // ESC [ digits and semicolons, then a final byte; ESC O, then one byte.
      std::size_t j = i + 2;
      int number = 0;
      bool firstNumber = true;
      if (bytes[i + 1] == '[') {
        while (j < n && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
          if (bytes[j] == ';')
            firstNumber = false;
          else if (firstNumber && number < 1000)
            number = number * 10 + (bytes[j] - '0');
          ++j;
        }
      }
      if (j < n && bytes[j] >= 0x40 && bytes[j] <= 0x7E) {
        const std::uint8_t scan = SequenceScan(bytes[j], number);
        if (scan != 0) keys.push_back({KeyDelivery::Extended, scan});  // unknown ones are dropped
        i = j + 1;
        continue;
      }
      // An unfinished sequence: the Escape key, then the bytes as they are.
    }
    ++i;
    switch (b) {
      case '\r':
        if (i < n && bytes[i] == '\n') ++i;
        keys.push_back(Code(kKeyEnter));
        break;
      case '\n':
        keys.push_back(Code(kKeyEnter));
        break;
      case 127:
      case kKeyBackspace:
        keys.push_back(Code(kKeyBackspace));
        break;
      case 3:  // Ctrl+C
        keys.push_back({KeyDelivery::CtrlBreak, 0});
        break;
      default:
        keys.push_back(Code(b));
        break;
    }
  }
  return keys;
}
