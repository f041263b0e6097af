// Blocks as XHTML inside a section document: paragraphs, headings, scene breaks, quotations,
// verse, pictures, lists and tables; the opening paragraph of a chapter and opener pictures.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "model/block.h"
#include "xhtml.h"

namespace marrowleaf::epub {

// Top level: a block of the section itself (headings get ids, pictures honour their placement).
void write_block(XhtmlWriter& w, const model::Block& block, bool top_level);
void write_plain_paragraph(XhtmlWriter& w, const std::vector<model::Inline>& runs);
// `css_class` is "opening" or "lead".
void write_opening_paragraph(XhtmlWriter& w, const std::vector<model::Inline>& runs,
                             const char* css_class);
void write_opener_image(XhtmlWriter& w, std::size_t section, bool below);
// "align-center" or "align-right" when the alignment is kept and the paragraph asks for it.
std::optional<std::string_view> paragraph_align_class(bool keep_alignment,
                                                      const model::Block::Paragraph& paragraph);

}  // namespace marrowleaf::epub
