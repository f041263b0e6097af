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
  bool break_after_last = false;  // a page break follows the last record
};

// The front matter: records [0, first_heading).
void classify_front_pages(StructureState& state, std::size_t first_heading);
void build_chapter_sections(StructureState& state);
void one_chapter_fallback(StructureState& state);
// The front matter a manuscript without chapter headings opens with, read as it would be before
// a chapter: its title page (its first page, closed by a page break, when it is made of title
// page lines; else the Title- and Subtitle-styled lines at its start with the author lines among
// them) into the book's details, then its copyright and dedication pages as sections. Gives the
// index of the first record after them.
std::size_t take_front_pages(StructureState& state);

}  // namespace marrowleaf::import::docx
