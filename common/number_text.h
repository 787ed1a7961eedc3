// Numbers as text in the C locale, whatever the user's locale: what the files of the additions
// (the journal, the recovery file, the picture's scale file) and the statistics write.
#pragma once

#include <string>

namespace common {

// The shortest text that reads back as the same double ("0.1", "1e+300"); "inf", "-inf" or
// "nan" for what is not finite.
std::string ShortestText(double value);

// value with `decimals` digits after the point, rounded from its exact binary value as printf's
// "%.*f" does; a value that rounds to zero has no minus sign. "inf", "-inf" or "nan" for what is
// not finite. decimals is held to 0..100.
std::string FixedText(double value, int decimals);

// value with `significant` digits, as printf's "%.*g" does ("12.5", "1.25e-07"); "inf", "-inf"
// or "nan" for what is not finite. significant is held to 1..17.
std::string GeneralText(double value, int significant);

std::string IntegerText(long long value);

}  // namespace common
