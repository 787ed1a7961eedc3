// The extended keys that give commands: each stands for the digit of the same command (the
// keypad's digits with Num Lock on). Any other extended key becomes '?'.
#pragma once

#include <cstdint>

#include "platform/machine/scan_codes.h"

struct ExtendedCommandKey {
  std::uint8_t scanCode;
  std::uint8_t digit;
};

inline constexpr ExtendedCommandKey kExtendedCommandKeys[] = {
    {kScanHome, '7'},  {kScanUp, '8'},  {kScanPageUp, '9'}, {kScanLeft, '4'},
    {kScanRight, '6'}, {kScanEnd, '1'}, {kScanDown, '2'},   {kScanPageDown, '3'},
};

// The command code of an extended key's second code.
constexpr std::uint8_t TranslateExtendedKey(std::uint8_t scanCode) {
  for (const ExtendedCommandKey& key : kExtendedCommandKeys)
    if (key.scanCode == scanCode) return key.digit;
  return '?';
}
