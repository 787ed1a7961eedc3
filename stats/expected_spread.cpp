#include "stats/expected_spread.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace stats {

double ExpectedExtremeSpread(int n) {
  // Simulated with independent N(0, 1) coordinates (Mersenne Twister, 4 * 10^8 groups of each
  // size); n = 2 came out 1.77245 against sqrt(pi) = 1.772454.
  static constexpr double kMeans[] = {2.4087, 2.7935, 3.0659, 3.2751,
                                      3.4443, 3.5854, 3.7062, 3.8116};
  if (n == 2) return std::sqrt(std::numbers::pi);
  if (n < 3 || n > 10) return std::numeric_limits<double>::quiet_NaN();
  return kMeans[n - 3];
}

}  // namespace stats
