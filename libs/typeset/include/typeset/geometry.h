// The page setup of a typesetting pass: the theme's geometry scaled to the book's trim and
// margin setting, raised to what the print target's retailer requires (with a gutter that grows
// with the page count), and the bleed.
#pragma once

#include <cstdint>
#include <optional>

#include "model/print_target.h"
#include "typeset/design.h"
#include "typeset/page_setup.h"

namespace marrowleaf::typeset {

// Never fails: a missing or unreadable input takes its default.
PageSetup page_geometry(const ResolvedDesign& design, bool bleed, std::optional<model::Retailer> retailer,
                        std::uint64_t page_count, float width_mm, float height_mm);

// The same from the parts of the design it reads (values and theme id).
PageSetup page_geometry(const ParamList& values, std::string_view theme_id, bool bleed,
                        std::optional<model::Retailer> retailer, std::uint64_t page_count,
                        float width_mm, float height_mm);

}  // namespace marrowleaf::typeset
