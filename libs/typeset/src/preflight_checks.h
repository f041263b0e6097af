// The preflight's checks of the book's text, structure and design and of a few measurements of
// the typeset pages, run after the metadata findings.
#pragma once

#include <vector>

#include "typeset/design.h"
#include "typeset/finding.h"
#include "typeset/preflight.h"
#include "typeset/scopes.h"

namespace marrowleaf::typeset {

struct CheckContext {
  const model::Book& book;
  const ResolvedDesign* design;   // nullptr when the design does not resolve
  const SectionParams* sections;  // with the design
  const PreflightLayout& layout;
};

// Empty sections, chapter numbers, notes to self, redacted text, descriptions, chapter titles
// printed nowhere, long contents, table overflow, page-end hyphens, hyphen runs, large print on
// a small trim and narrow margins in a thick book, in that order.
void text_and_design_checks(const CheckContext& context, std::vector<Finding>& out);

// The page with its printed label (empty when the layout has none for it).
FindingLocation page_location(const PreflightLayout& layout, std::uint64_t page);

}  // namespace marrowleaf::typeset
