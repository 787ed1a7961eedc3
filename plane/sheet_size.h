// Sizes typed on the command line: a sheet (`210x297mm`, `8.5x11in`, `a4`, `letter`) and a
// length with its unit (`7.62mm`, `.308in`), any letter case.
#pragma once

#include <string>
#include <string_view>

#include "picture/picture_scale.h"

namespace plane {

struct SheetSize {
  double width = 0, height = 0;  // millimetres, as written (not sorted)
  picture::LengthUnit unit = picture::LengthUnit::Millimetre;  // the unit it was written in
  std::string name;                                            // "A4", "letter", "210 x 297 mm"
};

// A number followed by mm, cm or in (blanks between allowed). False with a short reason ("no
// unit", "not a length") when it is anything else or not above 0.
bool ParseLength(std::string_view text, double& millimetres, picture::LengthUnit& unit,
                 std::string& reason);

// WxH with one unit at the end (`210x297mm`, `8.5 x 11 in`) or a paper name: a3, a4, a5,
// letter, legal. False with a short reason for anything else, a side of 0 or one above 10 m.
bool ParseSheetSize(std::string_view text, SheetSize& size, std::string& reason);

}  // namespace plane
