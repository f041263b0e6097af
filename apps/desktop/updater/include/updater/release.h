// Release information as the update endpoint serves it:
//   {"version": "1.4.0", "notes": "…", "pub_date": "2026-03-01T01:30:00+03:00",
//    "platforms": {"linux-x86_64-tar": {"url": "https://…", "signature": "<minisign file>"}}}
// "notes" and "pub_date" may be absent or null; other members are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/failure.h"

namespace marrowleaf::desktop::updater {

// A date and time as written, with its offset from UTC. The calendar date is not checked here
// (the application checks it once converted), only the shape and the ranges of the clock.
struct OffsetDateTime {
  std::int32_t year = 0;
  std::uint32_t month = 1, day = 1;
  std::uint32_t hour = 0, minute = 0, second = 0;
  std::int32_t offset_minutes = 0;  // east of UTC

  bool operator==(const OffsetDateTime&) const = default;
};

struct CalendarDate {
  std::int32_t year = 0;
  std::uint32_t month = 1, day = 1;

  bool operator==(const CalendarDate&) const = default;
};

struct Release {
  std::string version;  // as offered
  std::optional<std::string> notes;
  std::optional<OffsetDateTime> pub_date;
  std::string kind;       // the platform key whose package was taken
  std::string url;        // of the package
  std::string signature;  // the package's minisign signature file, as text

  bool operator==(const Release&) const = default;
};

inline constexpr std::string_view kFolderKind = "linux-x86_64-tar";
inline constexpr std::string_view kFallbackKind = "linux-x86_64";

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)"; "t", "z" and a space for "T" are taken too.
std::optional<OffsetDateTime> parse_rfc3339(std::string_view text);

// The date in UTC. A date that is no calendar date (30 February) is given back unchanged, so
// that the caller's own check refuses it.
CalendarDate utc_date(const OffsetDateTime& time);

// `kinds` in order of preference. ReleaseInvalid for anything malformed; NoPackage when
// "platforms" has none of the kinds.
Result<Release, Failure> parse_release(std::string_view json, std::span<const std::string_view> kinds);

}  // namespace marrowleaf::desktop::updater
