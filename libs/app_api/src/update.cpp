// Checking and classifying the update information.
#include "app_api/update.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace marrowleaf::app {

namespace {

namespace unicode = base::unicode;

// 2024 and 2000 are leap years, 1900 is not: a century counts only when 400 divides it.
bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly; read_update_info checks it before
// calling.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// An unsigned 32-bit decimal number; leading zeros are allowed and disappear.
std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the value is at most 32 bits wide before the next multiplication
    // and the 64-bit sum cannot overflow. 4294967295 passes; 4294967296 is refused at its last
    // digit.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Trimmed notes, cut to kNotesLimit characters (trailing white space of the cut removed, then
// "…"); none when nothing but white space is left.
std::optional<std::string> shown_notes(const std::optional<std::string>& notes) {
  if (!notes) return std::nullopt;
  const std::string_view trimmed = unicode::trim_white_space(*notes);
  if (trimmed.empty()) return std::nullopt;
  std::size_t count = 0;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(trimmed)) {
    // Reached only by the character after the limit, so notes of exactly kNotesLimit characters
    // stay whole. With a limit of 3, "ab cd" is cut to "ab ", trimmed to "ab" and shown as "ab…".
    if (count++ == kNotesLimit) {
      std::string cut(unicode::trim_end(trimmed.substr(0, c.offset)));
      cut += "\u2026";
      return cut;
    }
  }
  return std::string(trimmed);
}

}  // namespace

std::string_view update_check_type(const UpdateCheck& check) {
  // The numbers follow the order of the alternatives in the variant; reordering those means
  // changing these cases too.
  switch (check.variant.index()) {
    case 0: return "up-to-date";
    case 1: return "unreadable";
    default: return "available";
  }
}

Result<UpdateInfo, AppError> read_update_info(std::string version, std::optional<std::string> notes,
                                              std::optional<ReleaseDate> released) {
  // The month is tested before days_in_month uses it, and the order of the conditions guarantees
  // that. 2023-02-29 is refused, 2024-02-29 accepted. The version text is not examined here;
  // classify_update does that.
  if (released && (released->month < 1 || released->month > 12 || released->day < 1 ||
                   released->day > days_in_month(released->year, released->month))) {
    return err(AppError(AppError::UpdateCheck{"the release date in the update information"}));
  }
  return UpdateInfo{std::move(version), std::move(notes), released};
}

std::optional<Version> parse_version(std::string_view text) {
  text = unicode::trim_white_space(text);
  // Only one "v" is taken off: "v1.2.3" is read, while "vv1.2.3" fails because "v1" is not a
  // number.
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::optional<std::uint32_t> parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;  // exactly two dots
    parts[i] = parse_part(text.substr(0, dot));
    if (!parts[i]) return std::nullopt;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return Version{*parts[0], *parts[1], *parts[2]};
}

Result<UpdateCheck, AppError> classify_update(std::string_view running, const UpdateInfo& info) {
  // An unreadable running version is an error, but an unreadable offered version is an ordinary
  // answer, Unreadable.
  const auto current = parse_version(running);
  if (!current) return err(AppError(AppError::UpdateCheck{"this version"}));
  const auto offered = parse_version(info.version);
  if (!offered) return UpdateCheck{UpdateCheck::Unreadable{}};
  // An equal version counts as up to date, so only a greater one is offered.
  if (*offered <= *current) return UpdateCheck{UpdateCheck::UpToDate{}};
  UpdateCheck::Available available;
  // Built from the parsed numbers and not the received text, so "v01.2.3" is shown as "1.2.3".
  available.version = fmt::format("{}.{}.{}", offered->major, offered->minor, offered->patch);
  available.notes = shown_notes(info.notes);
  if (info.released) {
    // Zero-padded: year 2024, month 3, day 5 gives "2024-03-05". The ranges are not checked again
    // here.
    available.released =
        fmt::format("{:04}-{:02}-{:02}", info.released->year, info.released->month, info.released->day);
  }
  return UpdateCheck{std::move(available)};
}

}  // namespace marrowleaf::app
