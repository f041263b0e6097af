// Release information: what is taken, what is refused, and the publication time's UTC date.
#include "updater/release.h"

#include <gtest/gtest.h>

#include <array>

namespace marrowleaf::desktop::updater {
namespace {

// Feeds release information as JSON text to parse_release and time stamps to parse_rfc3339, and
// compares the results with tables of expected values or failures. The order of kKinds is the
// order of preference: the folder kind is taken before the fallback, whichever comes first in the
// JSON. Accepted fields are kept as written, and a publication time becomes a UTC date only when
// utc_date is called on it.
constexpr std::array<std::string_view, 2> kKinds{kFolderKind, kFallbackKind};

// When failure is set, kind and url are not looked at, so those rows leave them out.
struct ReleaseCase {
  const char* name;
  const char* json;
  std::optional<FailureKind> failure;
  const char* kind = "";
  const char* url = "";
};

TEST(Release, PackagesAndMalformedInformation) {
  // An empty platforms object is sound information without a package for us (NoPackage), but a
  // missing one makes the information invalid. The rows with a numeric version or a date without
  // offset also have empty platforms, yet expect ReleaseInvalid: a malformed field outranks the
  // missing package. Notes and date may be null, which is not the same as having the wrong type.
  const ReleaseCase cases[] = {
      ReleaseCase{"folder kind preferred",
                  R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"b","signature":"s"},)"
                  R"("linux-x86_64-tar":{"url":"a","signature":"s"}}})",
                  std::nullopt, "linux-x86_64-tar", "a"},
      ReleaseCase{"fallback kind",
                  R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"b","signature":"s"}}})",
                  std::nullopt, "linux-x86_64", "b"},
      ReleaseCase{"other platforms only",
                  R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"c","signature":"s"}}})",
                  FailureKind::NoPackage},
      ReleaseCase{"empty platforms", R"({"version":"1.0.0","platforms":{}})", FailureKind::NoPackage},
      ReleaseCase{"no platforms", R"({"version":"1.0.0"})", FailureKind::ReleaseInvalid},
      ReleaseCase{"package without signature",
                  R"({"version":"1.0.0","platforms":{"linux-x86_64-tar":{"url":"a"}}})",
                  FailureKind::ReleaseInvalid},
      ReleaseCase{"version not text", R"({"version":1,"platforms":{}})", FailureKind::ReleaseInvalid},
      ReleaseCase{"notes not text",
                  R"({"version":"1","notes":[],"platforms":{"linux-x86_64":{"url":"b","signature":"s"}}})",
                  FailureKind::ReleaseInvalid},
      ReleaseCase{"date without offset",
                  R"({"version":"1","pub_date":"2026-03-01T01:30:00","platforms":{}})",
                  FailureKind::ReleaseInvalid},
      ReleaseCase{"null notes and date",
                  R"({"version":"1","notes":null,"pub_date":null,"platforms":{"linux-x86_64":{"url":"b","signature":"s"}}})",
                  std::nullopt, "linux-x86_64", "b"},
      ReleaseCase{"not JSON", "<html>", FailureKind::ReleaseInvalid},
      ReleaseCase{"array", "[]", FailureKind::ReleaseInvalid},
      ReleaseCase{"deep nesting", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                  "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                  FailureKind::ReleaseInvalid},
  };
  for (const auto& c : cases) {
    const auto release = parse_release(c.json, kKinds);
    // The outcome is asserted before error() or the release is read, since only one of the two is
    // there.
    if (c.failure) {
      ASSERT_FALSE(release) << c.name;
      EXPECT_EQ(release.error().kind, *c.failure) << c.name << ": " << release.error().detail;
    } else {
      ASSERT_TRUE(release) << c.name << ": " << release.error().detail;
      EXPECT_EQ(release->kind, c.kind) << c.name;
      EXPECT_EQ(release->url, c.url) << c.name;
    }
  }
}

TEST(Release, KeepsVersionNotesAndTimeAsWritten) {
  // The version carries spaces, a v and a leading zero to show that nothing is trimmed or
  // normalised at this stage. The unknown key extra is ignored.
  const auto release = parse_release(
      R"({"version":" v01.4.0 ","notes":"  fixes  ","pub_date":"2026-03-01T01:30:00+03:00",)"
      R"("platforms":{"linux-x86_64-tar":{"url":"https://x/p.tar","signature":"sig"}},"extra":true})",
      kKinds);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, " v01.4.0 ");
  EXPECT_EQ(release->notes, "  fixes  ");
  // The fields hold the local time as written, and the last one is the offset in minutes: +03:00
  // is 3 * 60 = 180.
  EXPECT_EQ(release->pub_date, (OffsetDateTime{2026, 3, 1, 1, 30, 0, 180}));
  EXPECT_EQ(release->signature, "sig");
}

struct TimeCase {
  const char* text;
  std::optional<CalendarDate> utc;  // none: not read
};

TEST(Release, PublicationTimesAndTheirUtcDates) {
  // 01:30 at +03:00 is 22:30 UTC on the day before, so 1 March becomes 28 February in 2026 and 29
  // February in the leap year 2024. 22:00 at -05:00 is 03:00 UTC on the next day, here in the next
  // year. Small t and z, a space as separator, and second 60 are accepted. Hour 24, missing
  // seconds, an offset without a colon, a point without digits and trailing text are not.
  const TimeCase cases[] = {
      {"2026-03-01T01:30:00+03:00", CalendarDate{2026, 2, 28}},
      {"2024-03-01T01:30:00+03:00", CalendarDate{2024, 2, 29}},
      {"2026-12-31T22:00:00-05:00", CalendarDate{2027, 1, 1}},
      {"2026-05-01T09:30:00Z", CalendarDate{2026, 5, 1}},
      {"2026-05-01t09:30:00.125z", CalendarDate{2026, 5, 1}},
      {"2026-05-01 23:59:60+00:00", CalendarDate{2026, 5, 1}},
      {"2026-02-30T12:00:00+01:00", CalendarDate{2026, 2, 30}},  // left for the caller to refuse
      {"2026-05-01T24:00:00Z", std::nullopt},
      {"2026-05-01T09:30Z", std::nullopt},
      {"2026-05-01T09:30:00", std::nullopt},
      {"2026-05-01T09:30:00+0300", std::nullopt},
      {"2026-05-01T09:30:00.Z", std::nullopt},
      {"2026-05-01T09:30:00Z ", std::nullopt},
      {"26-05-01T09:30:00Z", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto time = parse_rfc3339(c.text);
    // Compares whether both sides have a value first; after that, a parsed time guarantees that
    // the expected date can be read too.
    ASSERT_EQ(time.has_value(), c.utc.has_value()) << c.text;
    if (time) {
      EXPECT_EQ(utc_date(*time), *c.utc) << c.text;
    }
  }
}

}  // namespace
}  // namespace marrowleaf::desktop::updater
