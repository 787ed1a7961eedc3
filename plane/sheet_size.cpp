/*
 * Reads typed lengths and sheet sizes into millimetres and notes the unit they were typed in. Both
 * parsers first lower the case and drop the spaces, then take the unit off the end, and only then
 * read numbers; the helpers depend on that order. Results are written once the whole text is
 * accepted, so a refusal changes nothing but the reason.
 */
#include "plane/sheet_size.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace plane {

namespace {

constexpr double kMaxSheetMillimetres = 10'000;

std::string Lower(std::string_view text) {
  std::string lower;
  // Only the space character is dropped; a tab stays and makes the number fail later. The cast is
  // needed because tolower is undefined for negative char values.
  for (char c : text)
    if (c != ' ') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool ReadNumber(std::string_view text, double& value) {
  // The minus sign is turned away here because from_chars would accept it.
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  // from_chars takes ".308" but not a leading '+'; blanks are gone already.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         std::isfinite(value);
}

// The unit at the end of text, removed; false when there is none.
bool TakeUnit(std::string& text, double& millimetresPerUnit, picture::LengthUnit& unit) {
  const auto ends = [&text](std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends("mm")) {
    millimetresPerUnit = 1, unit = picture::LengthUnit::Millimetre;
  } else if (ends("cm")) {
    // Centimetres are reported as Millimetre; only the factor of 10 tells them apart, and
    // ParseSheetSize uses it to name them.
    millimetresPerUnit = 10, unit = picture::LengthUnit::Millimetre;
  } else if (ends("in")) {
    millimetresPerUnit = 25.4, unit = picture::LengthUnit::Inch;
  } else {
    return false;
  }
  // Each suffix above is two characters long, so "8.5x11in" leaves "8.5x11".
  text.resize(text.size() - 2);
  return true;
}

}  // namespace

bool ParseLength(std::string_view text, double& millimetres, picture::LengthUnit& unit,
                 std::string& reason) {
  std::string lower = Lower(text);
  double perUnit = 1, value = 0;
  picture::LengthUnit found = picture::LengthUnit::Millimetre;
  if (!TakeUnit(lower, perUnit, found)) {
    double bare = 0;
    // This reading only picks the message: "12" lacks a unit, while "12ft" is no length at all.
    reason =
        ReadNumber(lower, bare) ? "give the unit: mm or in" : "not a length: " + std::string(text);
    return false;
  }
  if (!ReadNumber(lower, value) || !(value > 0)) {
    reason = "not a length";
    return false;
  }
  millimetres = value * perUnit;
  unit = found;
  return true;
}

bool ParseSheetSize(std::string_view text, SheetSize& size, std::string& reason) {
  struct Paper {
    const char* name;
    double width, height;
    picture::LengthUnit unit;
  };
  // Names are in lower case to match the lowered text. Sizes are in millimetres even where the
  // unit is Inch: 8.5 in is 215.9.
  static constexpr Paper kPapers[] = {{"a3", 297, 420, picture::LengthUnit::Millimetre},
                                      {"a4", 210, 297, picture::LengthUnit::Millimetre},
                                      {"a5", 148, 210, picture::LengthUnit::Millimetre},
                                      {"letter", 215.9, 279.4, picture::LengthUnit::Inch},
                                      {"legal", 215.9, 355.6, picture::LengthUnit::Inch}};
  std::string lower = Lower(text);
  for (const Paper& paper : kPapers) {
    if (lower != paper.name) continue;
    size.width = paper.width;
    size.height = paper.height;
    size.unit = paper.unit;
    size.name = paper.name[0] == 'a' ? std::string("A") + (paper.name + 1) : paper.name;
    return true;
  }
  double perUnit = 1;
  picture::LengthUnit unit = picture::LengthUnit::Millimetre;
  // The position stays valid after TakeUnit, which shortens only the end. A second 'x' would land
  // in the height and make it fail.
  const std::size_t cross = lower.find('x');
  double width = 0, height = 0;
  if (cross == std::string::npos || !TakeUnit(lower, perUnit, unit) ||
      !ReadNumber(std::string_view(lower).substr(0, cross), width) ||
      !ReadNumber(std::string_view(lower).substr(cross + 1), height)) {
    reason = "not a sheet size: " + std::string(text) + " (say 210x297mm, 8.5x11in, a4 or letter)";
    return false;
  }
  width *= perUnit, height *= perUnit;
  // Checked after scaling, so the limit is the same in any unit: 1000 cm passes, 400 in (10160 mm)
  // does not.
  if (!(width > 0 && height > 0 && width <= kMaxSheetMillimetres &&
        height <= kMaxSheetMillimetres)) {
    reason = "not a sheet size: " + std::string(text);
    return false;
  }
  size.width = width;
  size.height = height;
  size.unit = unit;
  // Built from the typed digits, not the converted ones: "21 x 29.7cm" becomes "21 x 29.7 cm",
  // though its width is stored as 210.
  size.name = lower.substr(0, cross) + " x " + lower.substr(cross + 1) +
              (unit == picture::LengthUnit::Inch ? " in"
               : perUnit == 10                   ? " cm"
                                                 : " mm");
  return true;
}

}  // namespace plane
