// The book's structure from a Word document's main story: metadata and sections, with the
// warnings that explain what was decided.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docx/stories.h"
#include "docx/structure/records.h"

namespace marrowleaf::import::docx {

// The first passes: one record per kept paragraph (runs cleaned, blank paragraphs counted),
// body size and large text, and the typical gap. Sets `contents_location` when a contents
// paragraph was dropped.
struct RecordPass {
  std::vector<ParagraphInfo> records;
  std::optional<std::uint16_t> body_size;
  std::uint64_t typical_gap = 0;
  std::optional<std::uint64_t> contents_location;
  bool break_after_last = false;  // a page break (or a section starting a page) after the last record
};
RecordPass paragraph_records(std::vector<StoryItem> items);

StructureResult build_structure(std::vector<StoryItem> items, const std::optional<std::string>& styles_language,
                                const CoreProperties& core, std::vector<ImportWarning>& warnings);

}  // namespace marrowleaf::import::docx
