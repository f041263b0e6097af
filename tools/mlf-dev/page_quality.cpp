// Measuring the page-quality figures: the lines of each page from the layout views, sorted into
// header and text, paragraph ends found by the shape of the lines, and loose lines by how wide
// justification set their word spaces.
#include "page_quality.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "base/unicode.h"

namespace marrowleaf::dev {
namespace {

using namespace marrowleaf::typeset;
namespace uc = base::unicode;

// Runs on one baseline further apart than this stand in different columns (the narrowest column
// gap is 0.8em of 9pt text).
constexpr double kColumnGap = 6.0;
// A line whose word spaces justification set more than this many times as wide as the font's own
// space is loose. Against the font, not against the other lines of the page or book: a line
// counts the same wherever page breaks put it, and however tight the lines around it are.
constexpr double kLooseSpace = 2.0;

struct Words {
  std::size_t count = 0;
  bool letters = false;
};

Words words_of(std::string_view text) {
  Words w;
  bool in_word = false;
  for (uc::Utf8Char c : uc::Utf8Chars(text)) {
    if (uc::is_white_space(c.code_point)) {
      in_word = false;
      continue;
    }
    if (c.code_point == 0xAD) continue;
    if (!in_word) ++w.count;
    in_word = true;
    if (uc::is_alphabetic(c.code_point)) w.letters = true;
  }
  return w;
}

// The text lines of one page: those in the text band outside tables, and the header's baselines.
struct PageText {
  std::vector<TextLine> body;
  std::set<long> head_baselines;  // in half points, so that runs within 0.5pt count once
  std::optional<double> last_baseline;  // from the trim's top
};

PageText page_text(const LayoutInput& input, std::size_t page) {
  PageText out;
  const auto lines = page_lines(input, page, kColumnGap);
  if (!lines) return out;
  const TextBand band = text_band(input, page);
  const double top = page_trim(input.document, page, input.setup).y0;
  for (const TextLine& line : *lines) {
    if (uc::trim_white_space(line.text).empty()) continue;
    if (line.y < band.low) {
      if (line.y >= top) out.head_baselines.insert(std::lround(line.y * 2));
      continue;
    }
    if (line.y > band.high) continue;
    out.last_baseline = std::max(out.last_baseline.value_or(line.y - top), line.y - top);
    if (!line.in_table) out.body.push_back(line);
  }
  return out;
}

// The right edge of the column a line stands in: the furthest line end among the lines that
// start near it (an indent away at most).
double column_edge(const std::vector<TextLine>& body, const TextLine& line) {
  double edge = line.x_end;
  for (const TextLine& other : body) {
    if (std::abs(other.x_start - line.x_start) <= 2 * line.size) edge = std::max(edge, other.x_end);
  }
  return edge;
}

bool reaches_edge(const std::vector<TextLine>& body, const TextLine& line) {
  return line.x_end >= column_edge(body, line) - 0.6 * line.size;
}

// The line right above in the same column: the nearest one higher up that overlaps it
// horizontally, at most a little more than two lines' pitch away.
const TextLine* line_above(const std::vector<TextLine>& body, const TextLine& line) {
  const TextLine* best = nullptr;
  for (const TextLine& other : body) {
    if (other.y >= line.y - 0.5 || line.y - other.y > 2.2 * line.size) continue;
    if (std::max(other.x_start, line.x_start) >= std::min(other.x_end, line.x_end)) continue;
    if (std::abs(other.size - line.size) > 0.5) continue;
    if (best == nullptr || other.y > best->y ||
        (other.y == best->y && std::abs(other.x_start - line.x_start) < std::abs(best->x_start - line.x_start)))
      best = &other;
  }
  return best;
}

// A line continues the paragraph of the line above it when that line is full and it is not
// indented further.
bool continues(const std::vector<TextLine>& body, const TextLine& above, const TextLine& line) {
  return reaches_edge(body, above) && line.x_start <= above.x_start + 0.3 * line.size;
}

void last_lines(const PageText& text, std::uint64_t page, const std::optional<PatternLang>& lang, PageQuality& q) {
  for (const TextLine& line : text.body) {
    const Words w = words_of(line.text);
    if (w.count != 1 || !w.letters) continue;
    const TextLine* above = line_above(text.body, line);
    if (above == nullptr || !continues(text.body, *above, line)) continue;
    if (line.x_end >= column_edge(text.body, *above) - line.size) continue;
    if (!ends_on_hyphen(above->text) || !one_syllable_end(lang, above->text, line.text)) {
      q.one_word_last_lines.push_back(page);
      continue;
    }
    q.syllable_last_lines.push_back(page);
    const TextLine* before = line_above(text.body, *above);
    if (before != nullptr && continues(text.body, *before, *above)) q.long_syllable_last_lines.push_back(page);
  }
}

// The letters of the word that ends a text (soft hyphens and what follows the word left out), or
// that starts it.
std::string_view end_letters(std::string_view text) {
  std::size_t start = text.size(), end = text.size();
  bool in_word = false;
  for (uc::Utf8Char c : uc::Utf8Chars(text)) {
    if (uc::is_alphabetic(c.code_point)) {
      if (!in_word) start = c.offset;
      in_word = true;
      end = c.offset + c.length;
    } else if (c.code_point != 0xAD && !uc::is_white_space(c.code_point)) {
      in_word = false;
      start = end = text.size();
    } else {
      in_word = false;
    }
  }
  return start < end ? text.substr(start, end - start) : std::string_view();
}

std::string_view start_letters(std::string_view text) {
  text = uc::trim_start(text);
  std::size_t end = 0;
  for (uc::Utf8Char c : uc::Utf8Chars(text)) {
    if (!uc::is_alphabetic(c.code_point)) break;
    end = c.offset + c.length;
  }
  return text.substr(0, end);
}

void loose_lines(const PageText& text, std::uint64_t page, PageQuality& q) {
  for (const TextLine& line : text.body) {
    if (words_of(line.text).count >= 2 && reaches_edge(text.body, line) && line.space_width > kLooseSpace)
      q.loose_lines.push_back(page);
  }
}

}  // namespace

bool one_syllable_end(const std::optional<PatternLang>& lang, std::string_view head, std::string_view tail) {
  if (!lang) return true;
  const std::string_view front = end_letters(head), back = start_letters(tail);
  const std::string word = std::string(front) + std::string(back);
  for (std::size_t b : syllable_breaks(*lang, word)) {
    if (b > front.size() && b < word.size()) return false;
  }
  return true;
}

PageQuality measure_page_quality(const LayoutInput& input, const LayoutMarks& marks,
                                 const std::vector<std::uint64_t>& display_pages,
                                 const std::optional<PatternLang>& lang) {
  PageQuality q;
  const std::size_t pages = input.document.page_count();
  q.pages = pages;
  q.page_end_hyphens = pages_ending_on_hyphen(input);
  std::vector<PageText> texts;
  texts.reserve(pages);
  for (std::size_t page = 0; page < pages; ++page) {
    texts.push_back(page_text(input, page));
    const PageText& text = texts.back();
    if (text.head_baselines.size() > 1) q.multi_line_heads.push_back(page);
    last_lines(text, page, lang, q);
    loose_lines(text, page, q);
  }
  std::set<std::uint64_t> starts, displays(display_pages.begin(), display_pages.end());
  for (const auto& [section, page] : marks.section_pages) starts.insert(page);
  auto blank = [&](std::size_t page) { return collect_text_items(input.document, page).empty(); };
  // The last page of a section: the next page starts one, or is empty before one that does.
  auto section_end = [&](std::size_t page) {
    const std::size_t next = page + 1;
    if (next >= pages || starts.count(next) || displays.count(next)) return true;
    return blank(next) && (next + 1 >= pages || starts.count(next + 1) || displays.count(next + 1));
  };
  for (std::size_t verso = 1; verso + 1 < pages; verso += 2) {
    const std::size_t recto = verso + 1;
    const auto& a = texts[verso].last_baseline;
    const auto& b = texts[recto].last_baseline;
    if (!a || !b || displays.count(verso) || displays.count(recto)) continue;
    if (section_end(verso) || section_end(recto)) continue;
    if (std::abs(*a - *b) > 0.5) q.uneven_spreads.push_back(verso);
  }
  return q;
}

}  // namespace marrowleaf::dev
