/*
 * Checks the UTC text made from seconds since 1970 plus nanoseconds, and from a system_clock time
 * point. A table covers fractions, a leap day, times before 1970 and both ends of the years 0000
 * to 9999, outside which there is no text.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace marrowleaf::base {
namespace {

TEST(Rfc3339, Texts) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    const char* text;  // nullptr: no text
  };
  // Nanoseconds count forward even before 1970: -1 s plus 500'000'000 ns is half a second before
  // the epoch, 23:59:59.5. A full 1'000'000'000 is refused, not carried into the seconds.
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {1714555800, 0, "2024-05-01T09:30:00Z"},
      {1714555800, 250'000'000, "2024-05-01T09:30:00.25Z"},
      {1714555800, 1, "2024-05-01T09:30:00.000000001Z"},
      {1714555800, 999'999'999, "2024-05-01T09:30:00.999999999Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
      {-1, 500'000'000, "1969-12-31T23:59:59.5Z"},
      {-62'167'219'200, 0, "0000-01-01T00:00:00Z"},
      {253'402'300'799, 0, "9999-12-31T23:59:59Z"},
      {253'402'300'800, 0, nullptr},  // year 10000
      {-62'167'219'201, 0, nullptr},
      {0, 1'000'000'000, nullptr},
  };
  for (const Case& c : cases) {
    const auto text = rfc3339_utc(c.seconds, c.nanos);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << c.seconds;
    } else {
      ASSERT_TRUE(text.has_value()) << c.seconds;
      EXPECT_EQ(*text, c.text);
    }
  }
}

TEST(Rfc3339, TimePointKeepsTheFraction) {
  using namespace std::chrono;
  // 70 ms is 0.070 s: the leading zero of the fraction must stay and the trailing one goes.
  const system_clock::time_point t{seconds(1714555800) + milliseconds(70)};
  EXPECT_EQ(rfc3339_utc(t), "2024-05-01T09:30:00.07Z");
}

}  // namespace
}  // namespace marrowleaf::base
