// The records the structure builder's phases share: one record per kept story paragraph, its
// heading mark, what block building reports back, the title candidates, and the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docx/paragraph_blocks.h"
#include "docx/records.h"
#include "import/warning.h"
#include "model/metadata.h"
#include "model/section.h"

namespace marrowleaf::import::docx {

struct ParagraphInfo {
  StoryItem item;
  std::string text;  // plain text, trimmed
  std::uint64_t blank_before = 0;
  bool page_break = false, centred = false, capitals = false, strong = false, emphasis = false, large = false;
  std::optional<std::uint16_t> size;

  bool has_picture() const;
  bool has_footnote() const;
  // A typed scene-break line, or Word's horizontal line standing alone; never with a picture.
  bool is_typed_break() const;
  bool is_table() const { return item.table.has_value(); }
};

// Codes: 0 none, 1 book-title heading, 2 part, 3 chapter, 4 sub-heading, 5 heading title line.
struct HeadingMark {
  std::uint8_t code = 0;
  std::uint8_t level = 0;  // relative to the chapter level
};

inline constexpr std::uint8_t kNoMark = 0, kBookTitle = 1, kPartMark = 2, kChapterMark = 3, kSubHeading = 4,
                              kTitleLine = 5;

struct SceneBreakNote {
  std::string words;
  std::uint64_t location = 0;
  std::uint64_t block = 0;
};

struct SceneBreakRecord {
  std::string description;
  std::vector<SceneBreakAt> breaks;
  std::uint64_t section = 0;
  std::uint64_t count = 0;
  std::uint64_t location = 0;
};

struct StructureNotes {
  std::string description;
  std::vector<SceneBreakNote> pending;
  std::vector<SceneBreakRecord> records;
  JoinedBreaks joined;
  JoinedBreaks page_breaks;  // count and the location of the first ignored page break
};

void file_scene_break_notes(StructureNotes& notes, std::uint64_t section, std::uint64_t offset);

struct TitleCandidates {
  std::string styled_title, subtitle, heading_title, page_title, page_author, copyright;
  bool replaced = false;
  std::uint64_t replaced_at = 0;
  bool subtitle_from_page = false;
  std::vector<std::string> not_in_book;
};

struct StructureResult {
  model::Metadata metadata;
  std::vector<model::Section> sections;
  std::vector<std::uint64_t> starts;
};

}  // namespace marrowleaf::import::docx
