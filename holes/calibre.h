// The calibre as typed: `7.62mm`, `.308in`, `6.5mm`.
#pragma once

#include <string>
#include <string_view>

#include "picture/picture_scale.h"

namespace holes {

struct Calibre {
  double millimetres = 0;
  picture::LengthUnit unit = picture::LengthUnit::Millimetre;  // as typed
};

// A length with its unit, of kMinCalibre to kMaxCalibre. False with a short reason ("not a
// calibre: 7.62 (say 7.62mm or .308in)", "not a calibre: 50mm (2 to 30 mm)").
bool ParseCalibre(std::string_view text, Calibre& calibre, std::string& reason);

}  // namespace holes
