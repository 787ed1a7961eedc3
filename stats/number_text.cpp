#include "stats/number_text.h"

#include <charconv>
#include <cmath>

namespace stats {

std::string FixedText(double v, int decimals) {
  if (!std::isfinite(v)) return "-";
  char buffer[400];  // room for the largest double in fixed notation
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "-";
  std::string s(buffer, r.ptr);
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string ExactText(double v) {
  if (!std::isfinite(v)) return "";
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

}  // namespace stats
