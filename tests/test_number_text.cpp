// The C-locale number text of the journal, the recovery file and the picture's scale file.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/number_text.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

TEST(NumberText, FixedRoundsTheExactValueAndDropsTheSignOfZero) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {28.125, 2, "28.12"},                      // exactly half: to even, as printf
      {0.125, 2, "0.12"},   {2.675, 2, "2.67"},  // 2.67499999...
      {-0.004, 2, "0.00"},  {-0.0, 1, "0.0"},
      {-0.006, 2, "-0.01"}, {1e21, 0, "1000000000000000000000"},
      {-12.5, 0, "-12"},    {3, -4, "3"},  // decimals held to 0
      {kInf, 2, "inf"},     {-kInf, 2, "-inf"},
      {kNan, 2, "nan"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(common::FixedText(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
  // The largest double, with the most decimals, fits.
  EXPECT_EQ(common::FixedText(std::numeric_limits<double>::max(), 100).size(), 309u + 1 + 100);
}

TEST(NumberText, GeneralAndShortestAsTheJournalWritesThem) {
  struct Case {
    double value;
    const char* general10;
    const char* shortest;
  };
  const Case cases[] = {
      {5, "5", "5"},
      {0.1, "0.1", "0.1"},
      {-2.5, "-2.5", "-2.5"},
      {1.0 / 3, "0.3333333333", "0.3333333333333333"},
      {1.25e-7, "1.25e-07", "1.25e-07"},
      {123456789012.0, "1.23456789e+11", "123456789012"},
      {kInf, "inf", "inf"},
      {kNan, "nan", "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::GeneralText(c.value, 10), c.general10) << c.value;
    EXPECT_EQ(common::ShortestText(c.value), c.shortest) << c.value;
  }
  // The shortest text reads back as the same double.
  for (double v : {0.1 + 0.2, 1e-320, std::numeric_limits<double>::max(), -1.0 / 7}) {
    const std::string text = common::ShortestText(v);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
  }
  EXPECT_EQ(common::IntegerText(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

}  // namespace
