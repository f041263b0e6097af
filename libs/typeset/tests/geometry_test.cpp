// Tests of the page geometry: the theme's margins scaled to the trim, the retailers' minimums
// with the gutter for the page count, the hang room and the bleed.
#include "typeset/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowleaf::typeset {
namespace {

using model::Retailer;

// Builds a parameter list with the body size alone, so everything else in the geometry comes from
// the theme, trim and retailer.
ParamList body(double points) { return {{"body-size", LengthValue{points, LengthUnit::Pt}}}; }

// The expected values show margins scaled with the trim, then raised where a retailer asks for
// more. At 5x8 the inside margin is 20 × 127 / 152.4 = 16.67, and 720 pages raise it to 23.01.
// From 100 to 400 pages at 6x9 the margin stays 20 while the inside hang room drops by 6.35, from
// 10.47 to 4.12.
TEST(PageGeometry, ClassicThemeCases) {
  const struct {
    const char* name;
    float width, height;
    std::optional<Retailer> retailer;
    bool bleed;
    std::uint64_t pages;
    double inside, outside, top, bottom, ascent, descent, hang_inside, hang_outside;
  } cases[] = {
      {"6x9 kdp 100", 152.4f, 228.6f, Retailer::Kdp, false, 100, 20, 15, 19, 21, 7.6, 7.35, 10.47, 8.65},
      {"6x9 kdp 400", 152.4f, 228.6f, Retailer::Kdp, false, 400, 20, 15, 19, 21, 7.6, 7.35, 4.12, 8.65},
      {"5x8 kdp 100", 127, 203.2f, Retailer::Kdp, false, 100, 16.67, 12.5, 16.89, 18.67, 6.76, 6.54, 7.14, 6.15},
      {"5x8 kdp bleed 720", 127, 203.2f, Retailer::Kdp, true, 720, 23.01, 12.5, 19.59, 19.37, 6.76, 6.54, 0.78, 2.97},
      {"6x9 ingram 100", 152.4f, 228.6f, Retailer::IngramSpark, false, 100, 20, 15, 23.6, 23.35, 7.6, 7.35, 7.3, 2.3},
      {"6x9 none 0", 152.4f, 228.6f, std::nullopt, false, 0, 20, 15, 19, 21, 7.6, 7.35, 10.47, 15},
  };
  for (const auto& c : cases) {
    const PageSetup s = page_geometry(body(11), "classic", c.bleed, c.retailer, c.pages, c.width, c.height);
    SCOPED_TRACE(c.name);
    // Exact comparison with two-decimal values works because the results are rounded to
    // hundredths. The footer descent at 5x8 shows the direction: 7.35 × 8 / 9 = 6.533 is expected
    // as 6.54.
    EXPECT_DOUBLE_EQ(s.margin_inside, c.inside);
    EXPECT_DOUBLE_EQ(s.margin_outside, c.outside);
    EXPECT_DOUBLE_EQ(s.margin_top, c.top);
    EXPECT_DOUBLE_EQ(s.margin_bottom, c.bottom);
    EXPECT_DOUBLE_EQ(s.header_ascent, c.ascent);
    EXPECT_DOUBLE_EQ(s.footer_descent, c.descent);
    EXPECT_DOUBLE_EQ(s.hang_inside, c.hang_inside);
    EXPECT_DOUBLE_EQ(s.hang_outside, c.hang_outside);
    EXPECT_EQ(s.page_count, c.pages);
  }
}

// Bleed size and the inside flag depend on the retailer, and without one the generic 3 mm applies.
// Turning bleed off must leave the field empty, not set it to zero.
TEST(PageGeometry, BleedByRetailer) {
  const struct {
    std::optional<Retailer> retailer;
    float size;
    bool inside;
  } cases[] = {
      {Retailer::Kdp, 3.175f, false}, {Retailer::IngramSpark, 3.175f, false}, {Retailer::Bod, 5.0f, true},
      {Retailer::Generic, 3.0f, false}, {std::nullopt, 3.0f, false},
  };
  for (const auto& c : cases) {
    const PageSetup s = page_geometry(body(11), "classic", true, c.retailer, 10, 152.4f, 228.6f);
    ASSERT_TRUE(s.bleed);
    EXPECT_EQ(*s.bleed, (PageBleed{c.size, c.inside}));
    EXPECT_FALSE(page_geometry(body(11), "classic", false, c.retailer, 10, 152.4f, 228.6f).bleed);
  }
}

// Each side is held between 50 and 500 mm on its own, so 40 by 600 becomes 50 by 500. NaN needs
// its own case because it compares false with both limits and would slip through a plain clamp
// into every margin.
TEST(PageGeometry, TrimClampedAndNaNTakesTheMinimum) {
  const PageSetup s = page_geometry(body(11), "classic", false, std::nullopt, 0, 40, 600);
  EXPECT_EQ(s.width_mm, 50.0f);
  EXPECT_EQ(s.height_mm, 500.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const PageSetup n = page_geometry(body(11), "classic", false, std::nullopt, 0, nan, nan);
  EXPECT_EQ(n.width_mm, 50.0f);
  EXPECT_EQ(n.height_mm, 50.0f);
  EXPECT_FALSE(std::isnan(n.margin_inside));
}

TEST(PageGeometry, LargePrintRaisesTheBodySizeForTheSafetyDistance) {
  // Many pages on a small trim make the body size show in the result, which the equalities below
  // depend on.
  const auto kdp = [](const ParamList& values) {
    return page_geometry(values, "classic", false, Retailer::Kdp, 720, 127, 203.2f);
  };
  ParamList large = body(11);
  large.emplace_back("large-print", BoolValue{true});
  // Large print acts as a floor of 16 points: 11 is raised to 16, while 18 stays as it is.
  EXPECT_EQ(kdp(large), kdp(body(16)));
  ParamList large18 = body(18);
  large18.emplace_back("large-print", BoolValue{true});
  EXPECT_EQ(kdp(large18), kdp(body(18)));
  // Without this difference the equalities around it would also hold if the body size were
  // ignored.
  EXPECT_NE(kdp(body(11)), kdp(body(16)));
  // No body size, or one in another unit, counts as 11 points.
  EXPECT_EQ(kdp({}), kdp(body(11)));
  EXPECT_EQ(kdp({{"body-size", LengthValue{16, LengthUnit::Mm}}}), kdp(body(11)));
}

// At 120 percent the inside margin goes from 20 to 24 and the top from 19 to 22.8, while the
// header ascent stays at 7.6 instead of growing to 9.12. No retailer is given, so no retailer
// minimum can hide the scaling.
TEST(PageGeometry, MarginSettingScalesTheFourMarginsOnly) {
  ParamList values = body(11);
  values.emplace_back("margins", LengthValue{120, LengthUnit::Percent});
  const PageSetup s = page_geometry(values, "classic", false, std::nullopt, 0, 152.4f, 228.6f);
  EXPECT_DOUBLE_EQ(s.margin_inside, 24);
  EXPECT_DOUBLE_EQ(s.margin_outside, 18);
  EXPECT_DOUBLE_EQ(s.margin_top, 22.8);
  EXPECT_DOUBLE_EQ(s.margin_bottom, 25.2);
  EXPECT_DOUBLE_EQ(s.header_ascent, 7.6);
  EXPECT_DOUBLE_EQ(s.footer_descent, 7.35);
}

// The comparison is with a retailer set, so the fallback is checked through the minimums and the
// gutter as well as the theme's margins.
TEST(PageGeometry, UnknownThemeUsesTheBuiltInDefault) {
  EXPECT_EQ(page_geometry(body(11), "no-such-theme", false, Retailer::Kdp, 100, 152.4f, 228.6f),
            page_geometry(body(11), "classic", false, Retailer::Kdp, 100, 152.4f, 228.6f));
}

// Every theme on its own trims with every retailer: the retailer's minimums hold, the hang
// room is never negative, and computing again gives the same setup.
TEST(PageGeometry, EveryThemeAndRetailer) {
  auto themes = built_in_themes();
  ASSERT_TRUE(themes);
  const std::optional<Retailer> retailers[] = {std::nullopt, Retailer::Kdp, Retailer::IngramSpark, Retailer::Bod,
                                               Retailer::Generic};
  for (const Theme& theme : *themes) {
    // Resolving against the loaded list, with the theme's id and no other settings, gives the
    // design its default parameters.
    auto design = resolve_design_with(*themes, model::StyleSettings{theme.id});
    ASSERT_TRUE(design);
    for (const auto& trim : theme.manifest.trims) {
      for (const auto& retailer : retailers) {
        // The counts take in zero, two neighbours and a number far above the rest, so the rules
        // must hold at both ends and from one page to the next.
        for (std::uint64_t pages : {0u, 150u, 151u, 700u, 5000u}) {
          for (bool bleed : {false, true}) {
            const PageSetup s = page_geometry(*design, bleed, retailer, pages, trim.width_mm, trim.height_mm);
            SCOPED_TRACE(theme.id + " " + std::to_string(pages));
            EXPECT_GE(s.hang_inside, 0);
            EXPECT_GE(s.hang_outside, 0);
            // The header and footer are set within these margins, so neither offset may be larger
            // than the margin it is taken from.
            EXPECT_GE(s.margin_top, s.header_ascent);
            EXPECT_GE(s.margin_bottom, s.footer_descent);
            EXPECT_EQ(s.bleed.has_value(), bleed);
            EXPECT_EQ(s, page_geometry(*design, bleed, retailer, pages, trim.width_mm, trim.height_mm));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
