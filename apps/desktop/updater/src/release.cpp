// Reading the release information: the JSON object, its package for this installation and the
// publication time, converted to a UTC calendar date with the civil calendar of <chrono>.
#include "updater/release.h"

#include <chrono>

#include "model/json_text.h"

namespace marrowleaf::desktop::updater {

namespace {

// Turns the release JSON into a Release, and its publication time into a UTC date. parse_release
// goes through the members in a fixed order and stops at the first one that is wrong, so a caller
// gets either a filled Release or a single Failure. Optional texts pass through optional_text, and
// the time through parse_rfc3339, which keeps the local clock fields and their offset apart.
// utc_date then combines the two into a calendar date.
Failure invalid(std::string detail) { return Failure{FailureKind::ReleaseInvalid, std::move(detail)}; }

// Exactly `width` ASCII digits at `pos`.
std::optional<std::uint32_t> digits(std::string_view text, std::size_t pos, std::size_t width) {
  // Tested before any character is read, so callers may pass a position past the end and simply
  // get none.
  if (pos + width > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

// An optional string member: absent and null are none; another kind is malformed.
Result<std::optional<std::string>, Failure> optional_text(const model::json::Value& object,
                                                          std::string_view key) {
  const auto* v = object.find(key);
  // Two layers: the Result tells malformed from well formed, the optional inside it absent from
  // present. Callers therefore unwrap twice.
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return err(invalid(std::string(key) + " is not a string"));
  return std::optional<std::string>{v->as_string()};
}

}  // namespace

std::optional<OffsetDateTime> parse_rfc3339(std::string_view text) {
  // 2026-03-01T01:30:00
  if (text.size() < 20) return std::nullopt;
  // The length test above leaves room for 19 characters of date and time and at least one more, so
  // the fixed indexes up to 19 exist.
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return std::nullopt;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  // Second 60 is accepted because a leap second is written that way.
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::size_t pos = 19;
  if (text[pos] == '.') {
    // The digits of a fraction are skipped and not stored; a point with no digit after it is
    // refused.
    const std::size_t start = ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
  }
  OffsetDateTime t{static_cast<std::int32_t>(*year), *month, *day, *hour, *minute, *second, 0};
  // A fraction can run to the end of the text, leaving no zone character to read.
  if (pos >= text.size()) return std::nullopt;
  const char zone = text[pos];
  if (zone == 'Z' || zone == 'z') {
    ++pos;
  } else if (zone == '+' || zone == '-') {
    const auto oh = digits(text, pos + 1, 2), om = digits(text, pos + 4, 2);
    // The order matters: once om has been read, the text reaches at least pos + 5, so the index
    // pos + 3 is in range.
    if (!oh || !om || text[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    const auto minutes = static_cast<std::int32_t>(*oh * 60 + *om);
    // Minutes ahead of UTC: "+02:00" gives 120, "-05:30" gives -330.
    t.offset_minutes = zone == '+' ? minutes : -minutes;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  return t;
}

CalendarDate utc_date(const OffsetDateTime& time) {
  using namespace std::chrono;
  const year_month_day local{year{time.year}, month{time.month}, day{time.day}};
  // A date the calendar lacks, such as 30 February, is returned as written, with no offset
  // applied.
  if (!local.ok()) return CalendarDate{time.year, time.month, time.day};
  // Minutes of the local day less the offset; whole days of difference move the date.
  const std::int64_t minutes = static_cast<std::int64_t>(time.hour) * 60 + time.minute - time.offset_minutes;
  std::int64_t shift = minutes / 1440;
  // Division truncates toward zero, so a negative remainder means the day before. 2026-03-01 01:30
  // at +02:00 gives 90 - 120 = -30, quotient 0, shift -1, hence 2026-02-28.
  if (minutes % 1440 < 0) --shift;
  const year_month_day utc{sys_days{local} + days{shift}};
  return CalendarDate{static_cast<int>(utc.year()), static_cast<unsigned>(utc.month()),
                      static_cast<unsigned>(utc.day())};
}

// `kinds` is in order of preference: the first one that has an entry decides, and later ones are
// not looked at even when that entry is incomplete.
Result<Release, Failure> parse_release(std::string_view json, std::span<const std::string_view> kinds) {
  auto parsed = model::json::parse(json);
  if (!parsed) return err(invalid(parsed.error().text()));
  const model::json::Value& root = *parsed;
  if (!root.is_object()) return err(invalid("not an object"));

  Release release;
  const auto* version = root.find("version");
  if (version == nullptr || !version->is_string()) return err(invalid("version is missing"));
  release.version = version->as_string();

  auto notes = optional_text(root, "notes");
  if (!notes) return err(std::move(notes).error());
  release.notes = std::move(*notes);

  auto date = optional_text(root, "pub_date");
  if (!date) return err(std::move(date).error());
  if (*date) {
    release.pub_date = parse_rfc3339(**date);
    // A time that is present but unreadable fails the whole release, while an absent one leaves
    // pub_date empty.
    if (!release.pub_date) return err(invalid("pub_date is not an RFC 3339 time"));
  }

  const auto* platforms = root.find("platforms");
  if (platforms == nullptr || !platforms->is_object()) return err(invalid("platforms is missing"));
  for (const auto kind : kinds) {
    const auto* entry = platforms->find(kind);
    if (entry == nullptr) continue;
    const auto* url = entry->find("url");
    const auto* signature = entry->find("signature");
    if (url == nullptr || !url->is_string() || signature == nullptr || !signature->is_string())
      return err(invalid("the package of " + std::string(kind) + " lacks url or signature"));
    release.kind = std::string(kind);
    release.url = url->as_string();
    release.signature = signature->as_string();
    return release;
  }
  return err(Failure{FailureKind::NoPackage, "no package for this installation"});
}

}  // namespace marrowleaf::desktop::updater
