// The phases of the structure builder after the paragraph records: heading marks, the front
// matter before the first chapter, and the chapter and part sections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docx/structure/records.h"

namespace marrowleaf::import::docx {

std::vector<HeadingMark> detect_headings(const std::vector<ParagraphInfo>& records, std::uint64_t gap);

struct StructureState {
  const std::vector<ParagraphInfo>& records;
  const std::vector<HeadingMark>& marks;
  std::uint64_t gap = 0;
  std::optional<std::string> core_creator;
  StructureNotes notes;
  TitleCandidates candidates;
  std::vector<model::Section> sections;
  std::vector<std::uint64_t> starts;
  std::vector<ImportWarning>& warnings;
  bool contents_seen = false;
  std::uint64_t contents_location = 0;
};

// The front matter: records [0, first_heading).
void classify_front_pages(StructureState& state, std::size_t first_heading);
void build_chapter_sections(StructureState& state);
void one_chapter_fallback(StructureState& state);
// The title lines a manuscript without chapter headings begins with, taken into the book's
// details: its first page when that holds a Title- or Subtitle-styled line and nothing but title
// page lines, else the styled lines at its start and the author lines among them. Gives the
// index of the first record after them.
std::size_t take_title_lines(StructureState& state);

}  // namespace marrowleaf::import::docx
