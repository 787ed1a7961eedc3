// Numbers as text in the C locale, whatever the user's locale.
#pragma once

#include <string>

namespace stats {

// v with the given decimals, never "-0.0"; "-" when v is not finite.
std::string FixedText(double v, int decimals);
// The shortest text that reads back as v; "" when v is not finite.
std::string ExactText(double v);

}  // namespace stats
