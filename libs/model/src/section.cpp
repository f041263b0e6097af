// Sections: the kinds' JSON words and the numbers that chapters and parts carry.
#include "model/section.h"

#include <limits>

#include "model/book.h"

namespace marrowleaf::model {

// The order must be that of SectionKind: the JSON reader casts a position in this table to the
// kind, and the writer indexes the table by kind.
const char* const kSectionKindNames[kSectionKindCount] = {
    "half-title", "title-page", "copyright", "dedication",      "epigraph",
    "table-of-contents", "foreword", "preface", "prologue",     "part",
    "chapter",    "epilogue",   "afterword", "acknowledgments", "about-the-author",
    "also-by",    "other"};

// Returns one entry per section, in order, empty where no number is carried. Chapters and parts
// count separately, and a part does not restart the chapters. Chapters marked auto, explicit 5,
// none, auto give 1, 5, empty, 6.
std::vector<std::optional<std::uint32_t>> section_numbers(const std::vector<Section>& sections) {
  std::uint32_t chapters = 0;
  std::uint32_t parts = 0;
  std::vector<std::optional<std::uint32_t>> numbers;
  numbers.reserve(sections.size());
  for (const Section& s : sections) {
    std::uint32_t* counter = s.kind == SectionKind::Chapter ? &chapters
                             : s.kind == SectionKind::Part  ? &parts
                                                            : nullptr;
    // Leaving before the counter is touched means that an unnumbered chapter uses up no number.
    if (counter == nullptr || s.numbering.kind == Numbering::Kind::None) {
      numbers.emplace_back();
      continue;
    }
    if (s.numbering.kind == Numbering::Kind::Explicit) {
      *counter = s.numbering.value;
    } else if (*counter < std::numeric_limits<std::uint32_t>::max()) {
      ++*counter;  // held at the maximum rather than wrapping to 0
    }
    numbers.emplace_back(*counter);
  }
  return numbers;
}

std::vector<std::optional<std::uint32_t>> section_numbers(const Book& book) {
  return section_numbers(book.sections);
}

}  // namespace marrowleaf::model
