#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/machine/number_forms.h"

namespace {

constexpr double kInf = HUGE_VAL;

TEST(NumberForms, Integer) {
  struct Case {
    long value;
    int width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, 0, "0"},
      {42, 0, "42"},
      {-5, 3, " -5"},
      {12345, 3, "12345"},
      {7, -1, "7"},
      {-2147483647L - 1, 12, " -2147483648"},
      {LONG_MAX, 0, std::to_string(LONG_MAX)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatInteger(c.value, c.width), c.expected) << c.value << " width " << c.width;
  }
}

TEST(NumberForms, Fixed) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // Exact ties round away from zero, where printf would round to even.
      {0.125, 0, 2, "0.13"},
      {0.375, 0, 2, "0.38"},
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {0.5, 0, 0, "1"},
      {10000000000.5, 0, 0, "10000000001"},
      // The binary value lies just below the decimal tie.
      {1.005, 0, 2, "1.00"},
      {9.995, 0, 2, "9.99"},
      {0.49999999999999994, 0, 0, "0"},
      // Just above.
      {0.005, 0, 2, "0.01"},
      {0.006, 0, 2, "0.01"},
      {0.004, 0, 2, "0.00"},
      {1e-5, 0, 2, "0.00"},
      {2.5e-7, 0, 2, "0.00"},
      // A negative value rounding to zero keeps its sign; negative zero has none.
      {-0.004, 0, 2, "-0.00"},
      {-1e-300, 0, 0, "-0"},
      {-0.0, 0, 2, "0.00"},
      {0.0, 0, 0, "0"},
      {0.0, 5, 1, "  0.0"},
      // At most 11 significant digits; later positions print 0.
      {123456789012.345, 0, 2, "123456789010.00"},
      {0.1, 0, 20, "0.10000000000000000000"},
      {1.0 / 3.0, 0, 15, "0.333333333330000"},
      {1e20, 0, 1, "100000000000000000000.0"},
      {-98765.4321, 0, 10, "-98765.4321000000"},
      // Carries through every digit.
      {99999999999.6, 0, 0, "100000000000"},
      {9.99999999995, 0, 12, "10.000000000000"},
      {0.96, 0, 1, "1.0"},
      // Width pads on the left and never cuts.
      {5, 7, 2, "   5.00"},
      {-3.5, 7, 2, "  -3.50"},
      {12345.678, 7, 2, "12345.68"},
      {-12345.678, 3, 0, "-12346"},
      {kInf, 6, 2, "   Inf"},
      {-kInf, 0, 2, "-Inf"},
      {std::nan(""), 4, 2, " NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected)
        << c.value << " width " << c.width << " decimals " << c.decimals;
  }
  EXPECT_EQ(FormatFixed(DBL_MAX, 0, 0).size(), 309u);
  EXPECT_EQ(FormatFixed(DBL_MAX, 0, 0).substr(0, 12), "179769313490");
}

TEST(NumberForms, Scientific) {
  struct Case {
    double value;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {150, " 1.5000000000E+02"},
      {0, " 0.0000000000E+00"},
      {-0.0, " 0.0000000000E+00"},
      {-120, "-1.2000000000E+02"},
      {1e-5, " 1.0000000000E-05"},
      {0.125, " 1.2500000000E-01"},
      {1, " 1.0000000000E+00"},
      // Ties at the 12th digit round away from zero; a carry moves the exponent.
      {10000000000.5, " 1.0000000001E+10"},
      {-10000000000.5, "-1.0000000001E+10"},
      {9.99999999995, " 1.0000000000E+01"},
      {9.99999999994999, " 9.9999999999E+00"},
      {-9.99999999996e-10, "-1.0000000000E-09"},
      // Three exponent digits widen the field.
      {1e300, " 1.0000000000E+300"},
      {1e-300, " 1.0000000000E-300"},
      {DBL_MAX, " 1.7976931349E+308"},
      {-DBL_TRUE_MIN, "-4.9406564584E-324"},
      {kInf, "              Inf"},
      {-kInf, "             -Inf"},
      {std::nan(""), "              NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatScientific(c.value), c.expected) << c.value;
}

// Token shapes the file reads do not reach: a token from a file never holds a blank.
TEST(NumberForms, TokensWithBlanks) {
  long i = 1;
  double r = 1;
  EXPECT_FALSE(ParseIntegerToken(" 1", i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(ParseIntegerToken("1 ", i));
  EXPECT_FALSE(ParseIntegerToken("", i));
  EXPECT_FALSE(ParseRealToken(" 1.5", r));
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(ParseRealToken("", r));
  EXPECT_FALSE(ParseRealToken(std::string_view("1\0", 2), r));
}

}  // namespace
