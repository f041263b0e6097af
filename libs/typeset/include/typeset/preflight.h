// The print preflight: a typeset book, the PDF written from it, its text, metadata and pictures
// measured against the print target's requirements and the product's own rules. Also the
// metadata check the application runs on its own, and the scan of the PDF's fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/block.h"
#include "model/book.h"
#include "model/print_target.h"
#include "model/project.h"
#include "typeset/engine_document.h"
#include "typeset/finding.h"
#include "typeset/marks.h"
#include "typeset/page_setup.h"

namespace marrowleaf::typeset {

// What the preflight reads of a typesetting result.
struct PreflightLayout {
  const Document& document;
  const std::vector<std::string>& page_labels;  // as printed, by page index
  const std::vector<TableSpan>& tables;
  std::uint64_t contents_pages = 0;
  const std::optional<PageSetup>& setup;  // none: no geometry
  model::PrintTarget target;
  bool settled = true;  // false: the engine stopped before the layout settled (layout_settled)
};

// Sorted, error first; never fails (checks that cannot run add nothing).
std::vector<Finding> preflight_print(const model::Book& book, const std::vector<model::Asset>& pictures,
                                     const PreflightLayout& layout, std::string_view pdf);

// Title, author, language and ISBNs, in that order, unsorted; no locations.
std::vector<Finding> metadata_findings(const model::Metadata& metadata);

// The fonts of a PDF that are not embedded, in order, neighbouring repeats once; a nameless
// entry when no font was seen at all in a document with text.
std::vector<std::optional<std::string>> scan_pdf_fonts(std::string_view pdf, bool has_text);

// Whether a block holds text (a picture always does).
bool block_has_text(const model::Block& block);

// The inside margin the gutter table asks for at a page count, in millimetres.
double gutter_mm(std::uint64_t pages);

}  // namespace marrowleaf::typeset
