// The preflight's checks of the book's text, structure and design and of a few measurements of
// the typeset pages, run after the metadata findings.
#pragma once

#include <vector>

#include "typeset/design.h"
#include "typeset/finding.h"
#include "typeset/layout.h"
#include "typeset/preflight.h"
#include "typeset/scopes.h"

namespace marrowleaf::typeset {

struct CheckContext {
  const model::Book& book;
  const ResolvedDesign* design;   // nullptr when the design does not resolve
  const SectionParams* sections;  // with the design
  const PreflightLayout& layout;
  const LayoutInput& pages;  // the layout views' input, with the pages' texts read so far
};

// The checks that read only the book, its design and the number of contents pages: empty
// sections, chapter numbers, notes to self, redacted text, descriptions, chapter titles printed
// nowhere and long contents.
void book_checks(const model::Book& book, const ResolvedDesign* design, const SectionParams* sections,
                 std::uint64_t contents_pages, std::vector<Finding>& out);

// Empty sections, chapter numbers, notes to self, redacted text, descriptions, chapter titles
// printed nowhere, long contents, table overflow, notes set apart from their marks, page-end
// hyphens, hyphen runs, large print on a small trim and narrow margins in a thick book, in that
// order.
void text_and_design_checks(const CheckContext& context, std::vector<Finding>& out);

// The page with its printed label (empty when the layout has none for it).
FindingLocation page_location(const PreflightLayout& layout, std::uint64_t page);

}  // namespace marrowleaf::typeset
