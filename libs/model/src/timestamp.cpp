// The save time written into meta.json: UTC to the second, "2026-10-21T08:00:00Z", from the
// proleptic Gregorian calendar without the C library's locale or time zone.
#include "timestamp.h"

#include <chrono>

#include <fmt/format.h>

#include "base/rfc3339.h"
#include "model/project.h"

namespace marrowleaf::model {

std::string format_utc(std::int64_t unix_seconds) {
  if (unix_seconds < 0) unix_seconds = 0;
  const base::CivilTime t = base::civil_from_unix(unix_seconds);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

std::string utc_timestamp() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return format_utc(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace marrowleaf::model
