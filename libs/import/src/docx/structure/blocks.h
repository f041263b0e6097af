// A stretch of paragraph records turned into a section's blocks: sub-headings, paragraphs,
// pictures with captions, block quotations, verse, lists and tables, with scene breaks from
// typed lines or large gaps; the epigraph of a section, and appending a section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docx/structure/records.h"

namespace marrowleaf::import::docx {

model::Block verse_block(const std::vector<ParagraphInfo>& records, std::size_t begin, std::size_t end,
                         std::uint64_t gap);
model::Block table_block(const StoryTable& table);
// Records [begin, end) with their marks; `body`: a chapter body (ignored page breaks are
// counted, unstyled alignment is kept).
std::vector<model::Block> paragraphs_to_blocks(const std::vector<ParagraphInfo>& records,
                                               const std::vector<HeadingMark>& marks, std::size_t begin,
                                               std::size_t end, std::uint64_t gap, bool body, StructureNotes& notes);
model::Epigraph build_epigraph(const std::vector<ParagraphInfo>& records, std::size_t begin, std::size_t end,
                               std::optional<std::string> attribution);
std::uint64_t push_section(std::vector<model::Section>& sections, std::vector<std::uint64_t>& starts,
                           StructureNotes& notes, std::uint64_t location, model::SectionKind kind,
                           std::vector<model::Block> blocks);

}  // namespace marrowleaf::import::docx
