// The computed page of one typesetting pass: size, margins, header and footer distances, the
// room for text hung into the margins, the page count the gutter was chosen for, and the bleed.
#pragma once

#include <cstdint>
#include <optional>

namespace marrowleaf::typeset {

struct PageBleed {
  float size_mm = 0;
  bool inside = false;  // the inside edge bleeds too
  bool operator==(const PageBleed&) const = default;
};

// Lengths in millimetres.
struct PageSetup {
  float width_mm = 0;
  float height_mm = 0;
  double margin_inside = 0;
  double margin_outside = 0;
  double margin_top = 0;
  double margin_bottom = 0;
  double header_ascent = 0;
  double footer_descent = 0;
  double hang_inside = 0;
  double hang_outside = 0;
  std::uint64_t page_count = 0;
  std::optional<PageBleed> bleed;
  bool operator==(const PageSetup&) const = default;
};

}  // namespace marrowleaf::typeset
