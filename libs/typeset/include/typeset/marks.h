// What the Typst library and the main document mark in a compiled book, read back after a
// compile: where the body begins, the pages on which sections start, the spans of tables, how
// many pages the printed contents take, and the page numbers as printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "typeset/engine_document.h"

namespace marrowleaf::typeset {

// A stretch of the laid-out pages from one mark to another: page indexes and baseline-free
// vertical positions in points.
struct MarkSpan {
  std::uint64_t start_page = 0;
  double start_y = 0;
  std::uint64_t end_page = 0;
  double end_y = 0;
  bool operator==(const MarkSpan&) const = default;
};
// One table, from its start mark to its end mark.
using TableSpan = MarkSpan;

struct LayoutMarks {
  std::optional<std::uint64_t> body_start;  // page index of the first "vellar-body" mark
  // (section index, page index), one per "vellar-section" mark with a non-negative integer
  // value, in document order.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> section_pages;
  std::vector<TableSpan> tables;  // i-th start mark with i-th end mark
  std::uint64_t contents_pages = 0;
  bool operator==(const LayoutMarks&) const = default;
};

// An element found for a label, with the index of the page it lies on.
struct LocatedElement {
  LabelHit element;
  std::uint64_t page = 0;
};

// The elements with the label that have a position, each with its page index; an empty label
// gives none.
std::vector<LocatedElement> query_label(const Document& document, std::string_view label);

LayoutMarks read_marks(const Document& document);

// Lower-case Roman numerals as the engine's "i" pattern writes them (0 is "n", thousands of
// thousands overlined). Numbers from 1,000,000,000 on are written in decimal: the pattern would
// repeat its largest numeral without bound (a counter set to 2^64 - 1 would take terabytes).
std::string roman_numeral(std::uint64_t number);

// The number printed on each page: its logical page number in Roman numerals before the body
// start, in decimal from there (and everywhere without a body start).
std::vector<std::string> page_labels(const Document& document, std::optional<std::uint64_t> body_start);

}  // namespace marrowleaf::typeset
