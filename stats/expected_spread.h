// What extreme spread to expect of a group of n shots from a given sigma.
#pragma once

#include <cstdint>

namespace stats {

// The group sizes a report gives.
inline constexpr int kExpectedSpreadShots[] = {3, 5, 10};

// The mean extreme spread of n hits (2 to 10) of a circular normal with sigma 1; NaN for other
// n. A fixed table: the mean of the largest of n (n - 1) / 2 distances has no closed form
// beyond n = 2 (sqrt(pi)), so each value is the mean of 4 * 10^8 simulated groups (standard
// error 4e-5), good to 1e-4. The benchmark runs its own long simulation against it.
double ExpectedExtremeSpread(int n);

}  // namespace stats
