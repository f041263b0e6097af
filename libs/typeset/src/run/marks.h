// The marks the library and the main document leave in a compiled book, read back: page
// labels as printed, section starts, table spans and the length of the contents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "typeset/engine_document.h"
#include "typeset/typeset.h"

namespace marrowleaf::typeset {

struct DocumentMarks {
  std::vector<std::string> page_labels;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> section_pages;
  std::vector<TableSpan> tables;
  std::uint64_t contents_pages = 0;
};

// Marks as found: kept apart from the document so the rules are tested on made-up marks.
struct RawMarks {
  std::optional<std::uint64_t> body_start;  // page of the first "vellar-body"
  std::vector<std::pair<std::string, std::uint64_t>> sections;  // (value JSON, page)
  std::vector<std::pair<std::uint64_t, double>> table_starts, table_ends;
  std::vector<std::uint64_t> contents_starts, contents_ends;
  std::vector<std::uint64_t> page_numbers;  // the engine's page counter, per page
};

DocumentMarks interpret_marks(const RawMarks& raw);
DocumentMarks read_marks(const Document& document);

// Lower-case Roman numerals for 1 to 3999, decimal for what they cannot write.
std::string page_label(std::uint64_t number, bool roman);

}  // namespace marrowleaf::typeset
