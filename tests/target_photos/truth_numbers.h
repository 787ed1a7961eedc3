// Reading back the truth that DescribeTruth writes beside a target picture, without a JSON
// library: its numbers are plain and its keys unique within a hole's entry.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace target_photos {

// The numbers that follow "key": in truth at or after from, up to count of them, up to the first
// that is not in a list of them.
inline std::vector<double> TruthNumbers(const std::string& truth, const std::string& key,
                                        std::size_t from, std::size_t count) {
  std::vector<double> numbers;
  const std::size_t at = truth.find("\"" + key + "\":", from);
  if (at == std::string::npos) return numbers;
  const char* p = truth.c_str() + at + key.size() + 3;
  while (numbers.size() < count) {
    while (*p != '\0' && std::strchr(" ,[]", *p) != nullptr) ++p;
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p) break;
    numbers.push_back(value);
    p = end;
  }
  return numbers;
}

}  // namespace target_photos
