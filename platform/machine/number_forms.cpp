#include "platform/machine/number_forms.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kSignificantDigits = 11;

// Significant decimal digits of a positive finite magnitude: digits[0] stands at 10^exp.
struct Decimal {
  std::string digits;
  int exp = 0;
};

// The scientific form with N digits after the point rounds the exact binary value to N+1
// digits (as printf's "%.Ne" does, several times faster). 770 digits after the point cover the
// longest exact expansion of any double, so that form is the exact value.
Decimal Expand(double magnitude, int precision) {
  char text[800];
  const std::to_chars_result out = std::to_chars(text, text + sizeof text - 1, magnitude,
                                                 std::chars_format::scientific, precision);
  Decimal d;
  if (out.ec != std::errc{}) return d;
  *out.ptr = '\0';
  const char* p = text;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits += *p;
  }
  if (*p == 'e') d.exp = std::atoi(p + 1);
  return d;
}

// True when the digits from position n on read "5" and zeros only: the printed digits were
// rounded, so the exact value may lie on either side of the half.
bool TailIsHalf(const std::string& digits, long long n) {
  if (n < 0 || n >= static_cast<long long>(digits.size()) || digits[n] != '5') return false;
  return std::all_of(digits.begin() + n + 1, digits.end(), [](char c) { return c == '0'; });
}

// Rounds a positive magnitude half away from zero at the lower of two positions: the 11th
// significant digit and 10^lowest. Empty digits mean the result is zero; trailing zeros are
// dropped.
Decimal RoundMagnitude(double magnitude, long long lowest) {
  if (!(magnitude > 0)) return {};
  auto keep = [lowest](int exp) {
    return std::min<long long>(kSignificantDigits, exp - lowest + 1);
  };
  Decimal d = Expand(magnitude, 40);
  if (TailIsHalf(d.digits, keep(d.exp))) d = Expand(magnitude, 770);
  long long n = keep(d.exp);
  if (n < 0 || d.digits.empty()) return {};
  bool up = n < static_cast<long long>(d.digits.size()) && d.digits[n] >= '5';
  Decimal r;
  r.exp = d.exp;
  r.digits = d.digits.substr(0, static_cast<std::size_t>(n));
  if (up) {
    while (!r.digits.empty() && r.digits.back() == '9') r.digits.pop_back();
    if (r.digits.empty()) {
      r.digits.push_back('1');
      r.exp += 1;
    } else {
      r.digits.back() = static_cast<char>(r.digits.back() + 1);
    }
  }
  while (!r.digits.empty() && r.digits.back() == '0') r.digits.pop_back();
  if (r.digits.empty()) return {};
  return r;
}

// Digit of the rounded value at position 10^p.
char DigitAt(const Decimal& r, long long p) {
  long long index = r.exp - p;
  if (r.digits.empty() || index < 0 || index >= static_cast<long long>(r.digits.size())) {
    return '0';
  }
  return r.digits[index];
}

std::string PadLeft(std::string text, int width) {
  if (width > 0 && static_cast<std::size_t>(width) > text.size()) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string NotFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string FormatInteger(long value, int width) {
  return PadLeft(std::to_string(value), width);
}

std::string FormatFixed(double value, int width, int decimals) {
  if (!std::isfinite(value)) return PadLeft(NotFinite(value), width);
  if (decimals < 0) decimals = 0;
  Decimal r = RoundMagnitude(std::fabs(value), -static_cast<long long>(decimals));
  std::string text;
  if (value < 0) text += '-';
  long long top = r.digits.empty() ? 0 : std::max(r.exp, 0);
  for (long long p = top; p >= 0; --p) text += DigitAt(r, p);
  if (decimals > 0) {
    text += '.';
    for (long long p = -1; p >= -static_cast<long long>(decimals); --p) text += DigitAt(r, p);
  }
  return PadLeft(std::move(text), width);
}

std::string FormatScientific(double value) {
  if (!std::isfinite(value)) return PadLeft(NotFinite(value), 17);
  Decimal r = RoundMagnitude(std::fabs(value), LLONG_MIN / 2);
  std::string text(1, value < 0 ? '-' : ' ');
  text += DigitAt(r, r.exp);
  text += '.';
  for (int i = 1; i < kSignificantDigits; ++i) text += DigitAt(r, r.exp - i);
  int exp = r.digits.empty() ? 0 : r.exp;
  text += 'E';
  text += exp < 0 ? '-' : '+';
  std::string expDigits = std::to_string(exp < 0 ? -exp : exp);
  if (expDigits.size() < 2) expDigits.insert(0, 1, '0');
  return text + expDigits;
}

bool ParseIntegerToken(std::string_view token, long& value) {
  value = 0;
  if (token.empty() || token.size() > kMaxNumberToken) return false;
  std::size_t i = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size()) return false;
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long magnitude = 0;
  for (; i < token.size(); ++i) {
    if (!IsDigit(token[i])) return false;
    magnitude = magnitude * 10 + (token[i] - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<long>(negative ? -magnitude : magnitude);
  return true;
}

bool ParseRealToken(std::string_view token, double& value) {
  value = 0;
  if (token.empty() || token.size() > kMaxNumberToken) return false;
  std::size_t i = 0;
  if (token[i] == '+' || token[i] == '-') ++i;
  std::size_t mantissaDigits = 0;
  while (i < token.size() && IsDigit(token[i])) ++i, ++mantissaDigits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && IsDigit(token[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < token.size() && IsDigit(token[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != token.size()) return false;

  // The shape is checked; strtod only converts. The C locale keeps "." the decimal point
  // whatever locale the program runs in.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  std::string text(token);
  char* end = nullptr;
  errno = 0;
  double parsed = cLocale != locale_t{} ? strtod_l(text.c_str(), &end, cLocale)
                                        : std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}
