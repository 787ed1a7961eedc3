/*
 * Formats numbers through std::to_chars, which writes no terminating zero, so each string ends at
 * the pointer it returns. Every stack buffer must hold the longest text of its format, and doubles
 * that are not finite go to NotFinite beforehand.
 */
#include "common/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace common {

namespace {

// Room for the largest double in fixed notation with 100 decimals.
constexpr int kFixedRoom = 310 + 100 + 8;

std::string NotFinite(double value) {
  // Tested first, since a NaN compares false with 0 and would come out as "inf".
  if (std::isnan(value)) return "nan";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string ShortestText(double value) {
  if (!std::isfinite(value)) return NotFinite(value);
  // The longest shortest form takes 24 characters, as in -2.2250738585072014e-308.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FixedText(double value, int decimals) {
  if (!std::isfinite(value)) return NotFinite(value);
  char text[kFixedRoom];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                    std::clamp(decimals, 0, 100));
  std::string s(text, result.ptr);
  // -0.004 to 2 decimals is "-0.00": a zero has no sign.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string GeneralText(double value, int significant) {
  if (!std::isfinite(value)) return NotFinite(value);
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                                    std::clamp(significant, 1, 17));
  return std::string(text, result.ptr);
}

std::string IntegerText(long long value) {
  // The lowest 64-bit value, -9223372036854775808, takes 20 characters.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace common
