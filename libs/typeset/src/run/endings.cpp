// Which of the words a run kept whole at page ends still stand at a page end of its document:
// a book's next run starts from those and from the ones the run found, not from every ending
// the book ever had.
#include "run/endings.h"

#include <limits>
#include <string_view>

#include "generate/runs.h"

namespace marrowleaf::typeset {

namespace {

constexpr std::string_view kSpaces = " \t\u00A0";

std::string_view trimmed_end(std::string_view text) {
  while (!text.empty()) {
    if (text.back() == ' ' || text.back() == '\t') {
      text.remove_suffix(1);
    } else if (text.ends_with("\u00A0")) {
      text.remove_suffix(2);
    } else {
      break;
    }
  }
  return text;
}

std::string_view trimmed_start(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kSpaces);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Letters as page-end words count them, roughly: ASCII letters and every character beyond ASCII.
bool letters_only(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!(u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))) return false;
  }
  return true;
}

// The first and the last line of body text of a page ("" for none), tables and notes left out;
// the last is the line the page's text ends on, in columns the last column's.
struct PageEdges {
  std::string first, last;
};

PageEdges page_edges(const LayoutInput& input, std::size_t page) {
  PageEdges out;
  const auto lines = page_lines(input, page, std::numeric_limits<double>::infinity());
  if (!lines) return out;
  const TextBand band = body_band(input, page);
  for (const TextLine& line : *lines) {
    if (line.in_table || !band.holds(line.y) || trimmed_start(line.text).empty()) continue;
    out.first = line.text;
    break;
  }
  if (auto last = last_body_line(input, page, TableLines::Skip)) out.last = std::move(last->text);
  return out;
}

// The word an ending protects stands at this page end: whole at the end of the page's last line
// (the ending's text followed by the rest of the word's letters), or moved whole to the top of
// the next page (the last line ends with the text before the word, the next begins with it).
bool stands_at(const PageEndWord& ending, std::string_view last, std::string_view next_first) {
  const std::string_view context = ending.context;
  last = trimmed_end(last);
  if (context.empty() || last.empty()) return false;
  for (std::size_t at = last.rfind(context); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : last.rfind(context, at - 1)) {
    if (letters_only(last.substr(at + context.size()))) return true;
  }
  // The word's letters at the end of the context.
  const std::string_view fragment = gen::last_characters(context, ending.letters);
  const std::string_view before = trimmed_end(context.substr(0, context.size() - fragment.size()));
  if (before.empty() || fragment.empty()) return false;
  return last.ends_with(before) && trimmed_start(next_first).starts_with(fragment);
}

}  // namespace

std::vector<PageEndWord> endings_at_page_ends(const LayoutInput& input, const std::vector<PageEndWord>& endings) {
  std::vector<PageEndWord> out;
  if (endings.empty()) return out;
  const std::size_t count = input.document.page_count();
  std::vector<PageEdges> edges;
  edges.reserve(count);
  for (std::size_t page = 0; page < count; ++page) edges.push_back(page_edges(input, page));
  for (const PageEndWord& ending : endings) {
    for (std::size_t page = 0; page < count; ++page) {
      const std::string_view next = page + 1 < count ? std::string_view(edges[page + 1].first) : std::string_view();
      if (stands_at(ending, edges[page].last, next)) {
        out.push_back(ending);
        break;
      }
    }
  }
  return out;
}

}  // namespace marrowleaf::typeset
