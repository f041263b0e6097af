// The outline of the open book (one entry of facts per section), the word count rule that the
// outline and the Recovery list share, and the metadata check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_api/error.h"
#include "app_api/workspace.h"
#include "base/result.h"
#include "model/block.h"
#include "model/metadata.h"
#include "model/section.h"

namespace marrowleaf::app {

struct OutlineEntry {
  std::uint64_t id = 0;
  model::SectionKind kind = model::SectionKind::Chapter;
  std::optional<std::string> title;
  model::Numbering numbering;
  std::optional<std::uint32_t> number;  // the number printed; none when it shows none
  bool has_epigraph = false;
  bool has_design = false;
  std::vector<std::string> design_names;  // ascending byte order
  std::string kind_key;                   // "front-matter", "chapters", "parts", "back-matter"
  std::uint64_t blocks = 0;
  std::uint64_t words = 0;
  std::uint64_t epigraph_words = 0;  // its quotation and attribution, which `words` leaves out
};

struct OutlineResponse {
  std::uint64_t revision = 0;
  std::vector<OutlineEntry> sections;
};

Result<OutlineResponse, AppError> get_outline(const Workspace& workspace);
// Words are the non-empty pieces between Unicode white space of the runs' plain text.
std::uint64_t count_inline_words(const std::vector<model::Inline>& inlines);
std::uint64_t count_words(std::uint64_t total, const model::Block& block);
std::uint64_t count_section_words(const model::Section& section);

}  // namespace marrowleaf::app
