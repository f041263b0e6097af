// Paragraph marks and the page-end words kept whole in their place (inside the generation code
// only). Each marked paragraph begins with "#metadata(N)<vellar-paragraph>"; the run finds the
// paragraph of a page's last line by the mark before it and the word by the letters between.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/inline.h"
#include "typeset/literals.h"
#include "typeset/main_file.h"

namespace marrowleaf::typeset {

inline constexpr std::string_view kParagraphLabel = "vellar-paragraph";

// The letters of a text as the marks count them: the letters of words, soft hyphens not.
std::uint64_t mark_letters(std::string_view text);

// Where the pass marks paragraphs (in section bodies, not in notes, wrapped text or long
// paragraphs), writes the
// next mark and opens the paragraph of these prepared runs, choosing the words of it that stay
// whole, and gives true; elsewhere false, nothing written.
bool open_marked_paragraph(MainWriter& writer, const std::vector<model::Inline>& prepared);
void close_marked_paragraph(MainWriter& writer);

// Adds to `ranges` (in the same text) the ranges of the words of the open paragraph that stay
// whole, found in the flow text of all its runs (true when it added one: the ranges then need
// sorting and merging).
bool add_kept_words(const MainWriter& writer, std::string_view flow, std::vector<ByteRange>& ranges);

}  // namespace marrowleaf::typeset
