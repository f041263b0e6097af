/*
 * Checks the update logic on plain values: parsing a version, reading the offered information and
 * classifying it against the running version. The steps build on each other: reading checks the
 * date and leaves the version text as it came, and classifying parses that text, compares it and
 * tidies the notes for display.
 */
#include "app_api/update.h"

#include <gtest/gtest.h>

namespace marrowleaf::app {
namespace {

TEST(Update, ParseVersion) {
  struct Case {
    const char* text;
    std::optional<Version> version;
  };
  // Each part must fit 32 bits: 4294967295 passes and 4294967296 is refused. The limit is on the
  // value and not on the number of digits, so a long run of zeros before a 1 still gives 1.
  const Case cases[] = {
      {"1.4.0", Version{1, 4, 0}},
      {"  v1.4.0 \n", Version{1, 4, 0}},
      {"\u00a0\u30001.4.0\u2003", Version{1, 4, 0}},  // Unicode white space
      {"0.0.0", Version{0, 0, 0}},
      {"999999999.0.10", Version{999999999, 0, 10}},
      {"V1.4.0", std::nullopt},
      {"vv1.4.0", std::nullopt},
      {"v 1.4.0", std::nullopt},
      {"1.4", std::nullopt},
      {"1.4.0.1", std::nullopt},
      {"1.04.0", Version{1, 4, 0}},  // leading zeros disappear
      {"v01.004.0000", Version{1, 4, 0}},
      {"1.4.0-beta", std::nullopt},
      {"1..0", std::nullopt},
      {"1.4.", std::nullopt},
      {".1.4", std::nullopt},
      {"1.4.4294967295", Version{1, 4, 4294967295u}},
      {"1.4.4294967296", std::nullopt},
      {"1.4.00000000000000000001", Version{1, 4, 1}},
      {"1.4.+1", std::nullopt},
      {"\u0661.4.0", std::nullopt},  // a non-ASCII digit
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_version(c.text), c.version) << c.text;
  }
}

TEST(Update, ReleaseDates) {
  struct Case {
    std::int32_t year;
    std::uint32_t month, day;
    bool ok;
  };
  // Covers the century rule for leap years: 2000 divides by 400 and has a 29 February, 1900
  // divides by 100 but not by 400 and has none.
  const Case cases[] = {
      {2024, 2, 29, true}, {2000, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false},
      {2023, 2, 28, true}, {2024, 13, 1, false}, {2024, 0, 1, false},  {2024, 1, 0, false},
      {2024, 4, 31, false}, {2024, 12, 31, true},
  };
  for (const Case& c : cases) {
    auto info = read_update_info("1.0.0", std::nullopt, ReleaseDate{c.year, c.month, c.day});
    EXPECT_EQ(info.ok(), c.ok) << c.year << "-" << c.month << "-" << c.day;
    if (!info.ok()) {
      EXPECT_EQ(info.error().message(), "could not check for updates: the release date in the update information");
      EXPECT_EQ(info.error().code(), ErrorCode::UpdateCheckFailed);
    }
  }
  EXPECT_TRUE(read_update_info(" v9.9.9 ", std::nullopt, std::nullopt).ok());
  // The text is kept with its spaces and its v; the cleaned form appears when the update is
  // classified.
  EXPECT_EQ(read_update_info(" v9.9.9 ", std::nullopt, std::nullopt)->version, " v9.9.9 ");
}

// The running version is fixed at 0.2.0. A failure is recorded and gives a default UpdateCheck, so
// the calling test goes on.
UpdateCheck classify(const char* offered, std::optional<std::string> notes = std::nullopt,
                     std::optional<ReleaseDate> released = std::nullopt) {
  auto check = classify_update("0.2.0", UpdateInfo{offered, std::move(notes), released});
  EXPECT_TRUE(check.ok());
  return check.ok() ? *check : UpdateCheck{};
}

TEST(Update, Classify) {
  EXPECT_EQ(update_check_type(classify("0.2.0")), "up-to-date");
  EXPECT_EQ(update_check_type(classify("0.1.9")), "up-to-date");
  // An offered version that cannot be parsed is an ordinary result, while an unparsable running
  // version, as at the end of this test, is an error.
  EXPECT_EQ(update_check_type(classify("0.2")), "unreadable");
  // Parts compare as numbers: 10 is above 2, though "0.10.0" sorts before "0.2.0" as text.
  const UpdateCheck newer = classify(" v0.10.0 ");
  ASSERT_EQ(update_check_type(newer), "available");
  EXPECT_EQ(std::get<UpdateCheck::Available>(newer.variant),
            (UpdateCheck::Available{"0.10.0", std::nullopt, std::nullopt}));
  // The year 33 is padded to four digits and the notes lose their outer white space.
  const UpdateCheck dated = classify("1.0.0", "  Fixes.\n", ReleaseDate{33, 5, 7});
  EXPECT_EQ(std::get<UpdateCheck::Available>(dated.variant),
            (UpdateCheck::Available{"1.0.0", "Fixes.", "0033-05-07"}));

  auto bad_running = classify_update("0.2", UpdateInfo{"1.0.0", {}, {}});
  ASSERT_FALSE(bad_running.ok());
  EXPECT_EQ(bad_running.error().message(), "could not check for updates: this version");
}

TEST(Update, Notes) {
  const std::string e_acute = "\u00e9";  // two bytes, one character
  std::string exact;
  // Gives 4,000 characters in 8,000 bytes, so a limit counted in bytes would cut this text.
  for (int i = 0; i < 4000; ++i) exact += e_acute;
  struct Case {
    const char* name;
    std::optional<std::string> notes;
    std::optional<std::string> shown;
  };
  // The cut keeps 4,000 characters and then adds the ellipsis. In the last case those are 3,998
  // letters and two spaces, and the spaces go before the ellipsis is added.
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"white space only", " \n\t\u00a0\r\n ", std::nullopt},
      {"exactly 4,000 characters", exact, exact},
      {"4,001 characters", exact + "x", exact + "\u2026"},
      {"trimmed before counting", "\n  " + exact + "  \n", exact},
      {"spaces at the cut", std::string(3998, 'a') + "  bbb", std::string(3998, 'a') + "\u2026"},
  };
  for (const Case& c : cases) {
    const UpdateCheck check = classify("1.0.0", c.notes);
    ASSERT_EQ(update_check_type(check), "available") << c.name;
    EXPECT_EQ(std::get<UpdateCheck::Available>(check.variant).notes, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace marrowleaf::app
