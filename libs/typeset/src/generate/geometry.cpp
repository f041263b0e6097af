// Page geometry: the theme's margins for its reference trim, scaled to the book's trim and
// margin setting and raised to the retailer's minimums, with the gutter for the page count.
#include "typeset/geometry.h"

#include <algorithm>
#include <cmath>

namespace marrowleaf::typeset {

namespace {

double round_up(double v) { return std::ceil(100 * v - 0.001) / 100; }
// The same tolerance the other way, so that a difference landing a hair under a hundredth keeps
// that hundredth.
double round_down(double v) { return std::floor(100 * v + 0.001) / 100; }

// Single-precision constants as the retailers' tables hold them, widened.
constexpr double kQuarterInch = static_cast<double>(6.35f);
constexpr double kEdgeWithBleed = static_cast<double>(9.525f);
constexpr double kHalfInch = static_cast<double>(12.7f);
constexpr double kEighthInch = static_cast<double>(3.175f);

// Takes the first row whose page count is not exceeded, so the rows must stay in ascending order:
// 150 pages give 9.525 mm, 151 give 12.7 mm. Above 828 pages the last row goes on applying.
double gutter_table_mm(std::uint64_t pages) {
  struct Row { std::uint64_t pages; double inches; };
  static constexpr Row kRows[] = {{150, 0.375}, {300, 0.5}, {500, 0.625}, {700, 0.75}, {828, 0.875}};
  for (const Row& row : kRows) {
    if (pages <= row.pages) return row.inches * 25.4;
  }
  return kRows[4].inches * 25.4;
}

// The fallback serves both when the built-in themes cannot be had and when the id matches none of
// them, so a caller gets usable geometry either way.
PageGeometry theme_page(std::string_view theme_id) {
  PageGeometry fallback{{152.4f, 228.6f}, 20, 15, 19, 21, 7.6, 7.35};
  auto themes = built_in_themes();
  if (!themes) return fallback;
  const Theme* theme = find_theme(*themes, theme_id);
  return theme ? theme->page : fallback;
}

// NaN is tested first because std::clamp would hand it back unchanged; it becomes the smallest
// trim, 50 mm, while infinity ends at 500 mm.
double clamp_trim(float v) {
  if (std::isnan(v)) return 50.0f;
  return static_cast<double>(std::clamp(v, 50.0f, 500.0f));
}

}  // namespace

PageSetup page_geometry(const ResolvedDesign& design, bool bleed, std::optional<model::Retailer> retailer,
                        std::uint64_t page_count, float width_mm, float height_mm) {
  std::string_view id = design.theme ? std::string_view(design.theme->id) : std::string_view();
  return page_geometry(design.values, id, bleed, retailer, page_count, width_mm, height_mm);
}

PageSetup page_geometry(const ParamList& values, std::string_view theme_id, bool bleed,
                        std::optional<model::Retailer> retailer, std::uint64_t page_count,
                        float width_mm, float height_mm) {
  // A body size that is missing or not in points leaves 11. Large print only raises the size: 11
  // becomes 16, but 18 stays 18.
  double body = 11;
  if (const auto* v = find_value(values, "body-size")) {
    if (const auto* len = std::get_if<LengthValue>(v); len && len->unit == LengthUnit::Pt) body = len->value;
  }
  if (const auto* v = find_value(values, "large-print")) {
    if (const auto* b = std::get_if<BoolValue>(v); b && b->value) body = std::max(body, 16.0);
  }

  PageGeometry page = theme_page(theme_id);
  // The setting is a percentage of the theme's four margins, so 120 multiplies each by 1.2. Header
  // ascent and footer descent keep the theme's values.
  if (const auto* v = find_value(values, "margins")) {
    if (const auto* len = std::get_if<LengthValue>(v); len && len->value != 100) {
      const double f = len->value / 100;
      page.inside *= f;
      page.outside *= f;
      page.top *= f;
      page.bottom *= f;
    }
  }

  const float width = static_cast<float>(clamp_trim(width_mm));
  const float height = static_cast<float>(clamp_trim(height_mm));
  const double sx = width / static_cast<double>(page.reference.width_mm);
  const double sy = height / static_cast<double>(page.reference.height_mm);

  const double gutter = gutter_table_mm(page_count);
  // Without a retailer the gutter still bounds the inside margin, while the outer edges have no
  // minimum beyond the safety strip.
  double min_inside = gutter, edge = 0, extra = 0, bleed_size = 3.0;
  bool bleed_inside = false;
  if (retailer) {
    extra = 0.3 * body;
    switch (*retailer) {
      case model::Retailer::Kdp:
        edge = bleed ? kEdgeWithBleed : kQuarterInch;
        bleed_size = kEighthInch;
        break;
      case model::Retailer::IngramSpark:
        min_inside = std::max(kHalfInch, gutter);
        edge = kHalfInch;
        bleed_size = kEighthInch;
        break;
      case model::Retailer::Bod:
        min_inside = std::max(5.0, gutter);
        edge = 5.0;
        bleed_size = 5.0;
        bleed_inside = true;
        break;
      case model::Retailer::Generic:
        min_inside = std::max(15.0, gutter);
        edge = 10.0;
        bleed_size = 3.0;
        break;
    }
  }
  // A fifth of the body size, converted from points to millimetres: 11 pt gives about 0.78 mm.
  const double safety = body * 0.2 * 25.4 / 72;

  // A minimum that is no number leaves the scaled theme value.
  auto larger = [](double scaled, double minimum) { return std::isnan(minimum) ? scaled : std::max(scaled, minimum); };

  PageSetup setup;
  setup.width_mm = width;
  setup.height_mm = height;
  // With a 12.7 mm gutter as minimum and 11 pt text, the bound is 13.476 mm, set as 13.48 if the
  // scaled theme margin is smaller.
  setup.margin_inside = round_up(larger(page.inside * sx, min_inside + safety));
  setup.margin_outside = round_up(larger(page.outside * sx, edge + safety));
  // Ascent and descent are rounded before the top and bottom margins, whose minimums add the
  // rounded values.
  setup.header_ascent = round_up(page.header_ascent * sy);
  setup.footer_descent = round_up(page.footer_descent * sy);
  setup.margin_top = round_up(larger(page.top * sy, extra + edge + setup.header_ascent));
  setup.margin_bottom = round_up(larger(page.bottom * sy, extra + edge + setup.footer_descent));
  // What the margin leaves beyond the bare minimum, rounded down so as not to eat into it: 13.48
  // less 12.7 gives 0.78.
  setup.hang_inside = round_down(setup.margin_inside - min_inside);
  setup.hang_outside = round_down(setup.margin_outside - edge);
  setup.page_count = page_count;
  if (bleed) setup.bleed = PageBleed{static_cast<float>(bleed_size), bleed_inside};
  return setup;
}

}  // namespace marrowleaf::typeset
