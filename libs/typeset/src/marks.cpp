// Reading the marks of a compiled book: label queries with their pages, the body start,
// section starts, table spans, the length of the printed contents, and the printed page numbers.
#include "typeset/marks.h"

#include "model/json_text.h"
#include "typeset/layout.h"

namespace marrowleaf::typeset {

// Hits without a position are dropped by located_elements, so the result can be shorter than the
// query's own. An empty label gives an empty list without querying.
std::vector<LocatedElement> query_label(const Document& document, std::string_view label) {
  if (label.empty()) return {};
  return located_elements(document.query(std::string(label)));
}

LayoutMarks read_marks(const Document& document) {
  LayoutMarks marks;
  const auto body = query_label(document, "vellar-body");
  if (!body.empty()) marks.body_start = body.front().page;
  for (const auto& mark : query_label(document, "vellar-section")) {
    // A mark whose value isn't an unsigned number is skipped, and the rest are still read.
    auto value = model::json::parse(mark.element.value);
    if (value.ok() && value->is_unsigned()) marks.section_pages.emplace_back(value->as_unsigned(), mark.page);
  }
  const auto starts = query_label(document, "vellar-table-start");
  const auto ends = query_label(document, "vellar-table-end");
  // Tables pair by index, the first start with the first end, so both lists must come in the same
  // order. Surplus marks on the longer side are ignored.
  for (std::size_t i = 0; i < starts.size() && i < ends.size(); ++i) {
    marks.tables.push_back(TableSpan{starts[i].page, starts[i].element.y, ends[i].page, ends[i].element.y});
  }
  const auto contents = query_label(document, "vellar-contents");
  const auto contents_end = query_label(document, "vellar-contents-end");
  if (!contents.empty() && !contents_end.empty()) {
    const std::uint64_t first = contents.front().page, last = contents_end.back().page;
    // Both end pages count: first 2 and last 4 give 3. The comparison comes first because the
    // unsigned subtraction would wrap.
    marks.contents_pages = last < first ? 0 : last - first + 1;
  }
  return marks;
}

std::string roman_numeral(std::uint64_t number) {
  // Bounds the output, since the largest value repeats for each million.
  if (number >= 1'000'000'000) return std::to_string(number);
  static const std::pair<const char*, std::uint64_t> kNumerals[] = {
      {"m\u0305", 1000000}, {"d\u0305", 500000}, {"c\u0305", 100000}, {"l\u0305", 50000},
      {"x\u0305", 10000},   {"v\u0305", 5000},   {"i\u0305v\u0305", 4000}, {"m", 1000},
      {"cm", 900},          {"d", 500},          {"cd", 400},          {"c", 100},
      {"xc", 90},           {"l", 50},           {"xl", 40},           {"x", 10},
      {"ix", 9},            {"v", 5},            {"iv", 4},            {"i", 1}};
  // The loop below would leave zero as an empty string.
  if (number == 0) return "n";
  std::string out;
  // Greedy subtraction needs the values in descending order, with pairs such as "cm" as entries of
  // their own: 1994 gives m, cm, xc, iv.
  for (const auto& [text, value] : kNumerals) {
    while (number >= value) {
      out += text;
      number -= value;
    }
  }
  return out;
}

std::vector<std::string> page_labels(const Document& document, std::optional<std::uint64_t> body_start) {
  std::vector<std::string> labels;
  const std::size_t count = document.page_count();
  labels.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t number = document.page_number(i).value_or(i + 1);
    // body_start is a zero-based index like i, not a printed number: with 4, indices 0 to 3 are
    // roman and index 4 is decimal. Without it, every label is decimal.
    labels.push_back(body_start && i < *body_start ? roman_numeral(number) : std::to_string(number));
  }
  return labels;
}

}  // namespace marrowleaf::typeset
