// The first half of a Word import: the package opened, its core properties, styles and
// numbering read, the notes collected, and the main story read, with the pictures and the
// warnings found on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx/records.h"
#include "import/warning.h"

namespace marrowleaf::import::docx {

struct CoreProperties {
  std::optional<std::string> title, creator, language;
};

struct DocxStories {
  std::string main_part;
  CoreProperties core;
  std::optional<std::string> styles_language;
  Story story;
  NoteTable notes;
  PictureStore pictures;
  std::vector<ImportWarning> warnings;
  std::size_t note_warnings = 0;  // the leading warnings that came from the notes parts
  std::size_t alternative_chunks = 0;  // parts in another format the main story names, skipped
};

CoreProperties read_core_properties(std::string_view xml);

// `budget`: the unpacked bytes all part reads may take together (smaller in tests).
Result<DocxStories, ImportError> read_docx_stories(std::string_view bytes, std::uint64_t budget = kUnpackBudget);

}  // namespace marrowleaf::import::docx
