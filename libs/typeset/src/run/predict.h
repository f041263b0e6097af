// The page count a book's first pass starts from when no earlier run gave one: the gutter, and
// with it the inside margin, depends on the page count, which is only known after compiling.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/book.h"
#include "model/print_target.h"
#include "model/project.h"
#include "typeset/design.h"

namespace marrowleaf::typeset {

class EngineBase;

// None when every page count gives the same page setup. Otherwise a count from the book's text:
// a rough one where its range lies within one step of the gutter table, else one measured on a
// window of a few typeset sections (characters per page).
std::optional<std::uint64_t> predict_pages(const EngineBase& base, const model::Book& book,
                                           const std::vector<model::Asset>& pictures,
                                           const ResolvedDesign& design, bool bleed,
                                           std::optional<model::Retailer> retailer);

}  // namespace marrowleaf::typeset
