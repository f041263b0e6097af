// UTC times as RFC 3339 text ("2024-05-01T09:30:00Z", "2024-05-01T09:30:00.25Z") and the
// civil date under them, without the C library's locale or time zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace marrowleaf::base {

struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
  unsigned hour = 0, minute = 0, second = 0;
};

// The proleptic Gregorian date and time of a count of seconds since 1970-01-01T00:00:00Z
// (negative counts give earlier times).
CivilTime civil_from_unix(std::int64_t unix_seconds);

// Four-digit year, "T", "Z"; the fraction only when nanoseconds is not zero, without trailing
// zeros. None for a year outside 0 to 9999 or nanoseconds of a second or more.
std::optional<std::string> rfc3339_utc(std::int64_t unix_seconds, std::uint32_t nanoseconds);
std::optional<std::string> rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace marrowleaf::base
