// Text forms of numbers, and reading them back. Rounding is half away from zero on the
// magnitude; at most 11 significant digits are shown and later positions print 0.
#pragma once

#include <string>
#include <string_view>

// Decimal, "-" when negative, right-aligned by blanks in width (0: no padding).
std::string FormatInteger(long value, int width);

// Fixed form: optional "-", the integer digits (0 below 1), "." and decimals digits
// (no point when decimals is 0), right-aligned in width, never cut. A negative value that
// rounds to zero keeps its sign. Not finite values print as "Inf", "-Inf" or "NaN".
std::string FormatFixed(double value, int width, int decimals);

// The 17-character scientific form: a blank or "-", a digit, ".", ten digits, "E", the
// exponent's sign and two digits (three when needed, widening the field).
std::string FormatScientific(double value);

// A whole token as the number reads take it. False (value 0) for a bad token: for integers
// an optional sign and decimal digits within 32 bits; for reals an optional sign, digits with
// an optional point and fraction, an optional exponent, and a finite value.
bool ParseIntegerToken(std::string_view token, long& value);
bool ParseRealToken(std::string_view token, double& value);

// Longest token the number reads accept; a longer one is a bad token.
inline constexpr std::size_t kMaxNumberToken = 255;
