// Reading the library's marks back from a compiled book.
#include "run/marks.h"

#include <algorithm>
#include <charconv>

#include "typeset/compile.h"

namespace marrowleaf::typeset {

namespace {

// A section mark's value is the section index: a JSON integer of at least 0.
std::optional<std::uint64_t> section_index(const std::string& json) {
  std::uint64_t value = 0;
  const char* end = json.data() + json.size();
  auto [ptr, ec] = std::from_chars(json.data(), end, value);
  // The whole value must be digits: a minus sign or an opening quote fails at once, a number past
  // 64 bits gives an error, and 3.5 stops at the point with ptr short of end.
  if (ec != std::errc() || ptr != end || json.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string page_label(std::uint64_t number, bool roman) {
  if (!roman || number == 0 || number > 3999) return std::to_string(number);
  // Values run from largest to smallest, with pairs such as cm and iv as entries of their own, so
  // taking off the largest that fits is enough: 1994 gives m, cm, xc, iv.
  static constexpr std::pair<unsigned, const char*> kDigits[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [value, text] : kDigits) {
    while (number >= value) {
      out += text;
      number -= value;
    }
  }
  return out;
}

DocumentMarks interpret_marks(const RawMarks& raw) {
  DocumentMarks out;
  out.page_labels.reserve(raw.page_numbers.size());
  for (std::size_t page = 0; page < raw.page_numbers.size(); ++page) {
    // The page index counts from 0, so a body start of 6 makes indexes 0 to 5 Roman; with no body
    // mark every label is decimal.
    const bool roman = raw.body_start && page < *raw.body_start;
    out.page_labels.push_back(page_label(raw.page_numbers[page], roman));
  }
  for (const auto& [value, page] : raw.sections) {
    // A mark whose value is no index is dropped, and the rest keep their order, repeats included.
    if (auto index = section_index(value)) out.section_pages.emplace_back(*index, page);
  }
  // Starts and ends pair by position, so both lists must come in the same table order; a surplus
  // mark on either side is left out.
  const std::size_t tables = std::min(raw.table_starts.size(), raw.table_ends.size());
  for (std::size_t i = 0; i < tables; ++i) {
    out.tables.push_back({raw.table_starts[i].first, raw.table_starts[i].second,
                          raw.table_ends[i].first, raw.table_ends[i].second});
  }
  if (!raw.contents_starts.empty() && !raw.contents_ends.empty()) {
    const std::uint64_t first = raw.contents_starts.front(), last = raw.contents_ends.back();
    // Both ends count: pages 4 to 6 make 3. The comparison keeps the unsigned subtraction from
    // wrapping round.
    out.contents_pages = last < first ? 0 : last - first + 1;
  }
  return out;
}

DocumentMarks read_marks(const Document& document) {
  RawMarks raw;
  auto pages_of = [&](const char* label) {
    std::vector<std::uint64_t> pages;
    for (const auto& hit : query_label(document, label)) pages.push_back(hit.page);
    return pages;
  };
  auto places_of = [&](const char* label) {
    std::vector<std::pair<std::uint64_t, double>> places;
    for (const auto& hit : query_label(document, label)) places.emplace_back(hit.page, hit.y);
    return places;
  };
  if (auto body = pages_of("vellar-body"); !body.empty()) raw.body_start = body.front();
  for (const auto& hit : query_label(document, "vellar-section")) {
    raw.sections.emplace_back(hit.value, hit.page);
  }
  raw.table_starts = places_of("vellar-table-start");
  raw.table_ends = places_of("vellar-table-end");
  raw.contents_starts = pages_of("vellar-contents");
  raw.contents_ends = pages_of("vellar-contents-end");
  const std::size_t count = document.page_count();
  raw.page_numbers.reserve(count);
  for (std::size_t page = 0; page < count; ++page) {
    // A page without a counter value gets its position counted from 1, so that each page still has
    // a label.
    raw.page_numbers.push_back(document.page_number(page).value_or(page + 1));
  }
  return interpret_marks(raw);
}

}  // namespace marrowleaf::typeset
