// Float layout: shortest digits, ".0" on whole numbers, the thresholds of the exponent form for
// 64-bit and 32-bit values.
#include "base/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowleaf::base {
namespace {

// In these rows plain digits run from 0.00001 to just below 1e16: 1234567890123456.0 is written
// out and 1e16 is not, 0.000012 stays plain and 1e-6 does not. -0.0 keeps its sign although it
// compares equal to 0.0, so a check for value < 0 would lose it.
TEST(NumberFormat, Float64) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {6.0, "6.0"},
      {12.0, "12.0"},
      {-3.0, "-3.0"},
      {0.1, "0.1"},
      {152.4, "152.4"},
      {228.6, "228.6"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {12345678901234567890.0, "1.2345678901234567e19"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {1.25e-7, "1.25e-7"},
      {1e300, "1e300"},
      {-1.5e300, "-1.5e300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {0.30000000000000004, "0.30000000000000004"},
      {123.456, "123.456"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

// The 32-bit limits differ: 1e-6f is still plain and 1e-7f is not, 1e12f is plain and 1e13f is
// not. The digits must be the shortest that identify the float itself; widened to double first,
// 152.4f would come out as 152.39999389648438.
TEST(NumberFormat, Float32) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {6.0f, "6.0"},
      {152.4f, "152.4"},
      {228.6f, "228.6"},
      {127.0f, "127.0"},
      {0.1f, "0.1"},
      {-0.0f, "-0.0"},
      {1e-7f, "1e-7"},
      {1e-6f, "0.000001"},
      {1.5e-6f, "0.0000015"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {16777216.0f, "16777216.0"},
      {3.4028235e38f, "3.4028235e38"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.text;
}

TEST(NumberFormat, NotFiniteHasNoJsonForm) {
  // Both infinities and NaN give the same word, so a reader of the text cannot tell them apart.
  EXPECT_EQ(format_f64(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(format_f64(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(format_f32(-std::numeric_limits<float>::infinity()), "null");
}

}  // namespace
}  // namespace marrowleaf::base
