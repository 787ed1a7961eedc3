// Placeholder: replaced by the real number forms.
#include "platform/number_forms.h"

std::string FormatInteger(long value, int) { return std::to_string(value); }
std::string FormatFixed(double value, int, int) { return std::to_string(value); }
std::string FormatScientific(double value) { return std::to_string(value); }
// Sets value even though it reports failure, so a caller that ignores the result reads 0 and not
// an uninitialised number.
bool ParseIntegerToken(std::string_view, long& value) {
  value = 0;
  return false;
}
bool ParseRealToken(std::string_view, double& value) {
  value = 0;
  return false;
}
