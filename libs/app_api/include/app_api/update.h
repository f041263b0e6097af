// Update information: the version, release notes and date that the update plug-in reported,
// checked and compared with the running version into the answer the interface shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app_api/error.h"
#include "base/result.h"

namespace marrowleaf::app {

struct ReleaseDate {
  std::int32_t year = 0;
  std::uint32_t month = 1;
  std::uint32_t day = 1;

  bool operator==(const ReleaseDate&) const = default;
};

struct UpdateInfo {
  std::string version;  // as reported, not trimmed
  std::optional<std::string> notes;
  std::optional<ReleaseDate> released;
};

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  auto operator<=>(const Version&) const = default;
};

struct UpdateCheck {
  struct UpToDate {
    bool operator==(const UpToDate&) const = default;
  };
  struct Unreadable {
    bool operator==(const Unreadable&) const = default;
  };
  struct Available {
    std::string version;               // "1.4.0"
    std::optional<std::string> notes;  // trimmed, at most 4,000 characters and "…"
    std::optional<std::string> released;  // "2024-05-01"
    bool operator==(const Available&) const = default;
  };
  std::variant<UpToDate, Unreadable, Available> variant;

  bool operator==(const UpdateCheck&) const = default;
};

// "up-to-date", "unreadable", "available".
std::string_view update_check_type(const UpdateCheck& check);

inline constexpr std::size_t kNotesLimit = 4000;  // characters

// UpdateCheck "the release date in the update information" for a date that is no calendar date.
Result<UpdateInfo, AppError> read_update_info(std::string version, std::optional<std::string> notes,
                                              std::optional<ReleaseDate> released);
// "1.4.0", "v1.4.0" with white space around; three unsigned 32-bit decimal parts (leading
// zeros allowed: "1.04.0" is 1.4.0).
std::optional<Version> parse_version(std::string_view text);
// UpdateCheck "this version" when the running version does not read.
Result<UpdateCheck, AppError> classify_update(std::string_view running, const UpdateInfo& info);

}  // namespace marrowleaf::app
