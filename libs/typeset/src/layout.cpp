// The layout views: text items and lines of a page, the page-end word, hyphen runs and table
// overlaps, measured against the page's trim and text band.
#include "typeset/layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/unicode.h"
#include "generate/runs.h"

namespace marrowleaf::typeset {
namespace {

namespace uc = base::unicode;

// IEEE total order of doubles, as an integer key.
std::int64_t total_key(double d) {
  auto bits = std::bit_cast<std::int64_t>(d);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

bool by_position(const TextItem& a, const TextItem& b) {
  const auto ya = total_key(a.y), yb = total_key(b.y);
  if (ya != yb) return ya < yb;
  return total_key(a.x_start) < total_key(b.x_start);
}

bool is_blank(std::string_view text) { return uc::trim_start(text).empty(); }

// The text without trailing white space, read from its end (lines are long, their ends short).
std::string_view without_trailing_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const uc::Utf8Char c = uc::decode_utf8(text, start);
    if (c.offset + c.length != end || !uc::is_white_space(c.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

bool in_tables(const std::vector<TableSpan>& tables, std::uint64_t page, double y) {
  for (const TableSpan& t : tables) {
    const bool after = page > t.start_page || (page == t.start_page && y >= t.start_y);
    const bool before = page < t.end_page || (page == t.end_page && y <= t.end_y);
    if (after && before) return true;
  }
  return false;
}

bool near(double a, double b) { return std::abs(a - b) < 0.5; }

// The page's text items, read once per input.
const std::vector<TextItem>& page_items(const LayoutInput& input, std::size_t page, std::vector<TextItem>& own) {
  if (!input.texts) return own = collect_text_items(input.document, page);
  auto& slots = input.texts->items;
  if (slots.size() <= page) slots.resize(page + 1);
  if (!slots[page]) slots[page] = collect_text_items(input.document, page);
  return *slots[page];
}

std::vector<TextLine> join_lines(const LayoutInput& input, std::size_t page, double gap_limit) {
  std::vector<TextItem> own;
  const std::vector<TextItem>& items = page_items(input, page, own);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return by_position(items[a], items[b]); });
  std::vector<TextLine> lines;
  for (std::size_t i : order) {
    const TextItem& item = items[i];
    if (!lines.empty()) {
      TextLine& line = lines.back();
      if (std::abs(item.y - line.y) < 0.5 && item.x_start - line.x_end <= gap_limit) {
        line.x_start = std::min(line.x_start, item.x_start);
        line.x_end = std::max(line.x_end, item.x_end);
        line.size = item.size;
        line.text += item.text;
        line.space_width = std::max(line.space_width, item.space_width);
        continue;
      }
    }
    lines.push_back(item);
  }
  if (!input.tables.empty()) {
    const TextBand band = text_band(input, page);
    for (TextLine& line : lines) {
      line.in_table = band.holds(line.y) && in_tables(input.tables, page, line.y);
    }
  }
  return lines;
}

// The page's lines without a gap limit, joined once per input.
const std::vector<TextLine>& unlimited_lines(const LayoutInput& input, std::size_t page, std::vector<TextLine>& own) {
  const double inf = std::numeric_limits<double>::infinity();
  if (!input.texts) return own = join_lines(input, page, inf);
  auto& slots = input.texts->lines;
  if (slots.size() <= page) slots.resize(page + 1);
  if (!slots[page]) slots[page] = join_lines(input, page, inf);
  return *slots[page];
}

}  // namespace

PageBox page_trim(const Document& document, std::size_t page, const std::optional<PageSetup>& setup) {
  const auto size = document.page_size(page);
  if (!size) return PageBox{};
  PageBox page_box{0, 0, size->first, size->second};
  if (!setup) return page_box;
  const double trim_w = mm_to_pt(setup->width_mm), trim_h = mm_to_pt(setup->height_mm);
  if (near(size->first, trim_w) && near(size->second, trim_h)) return page_box;
  if (!setup->bleed) return page_box;
  const double bleed = mm_to_pt(setup->bleed->size_mm);
  const double inside = setup->bleed->inside ? bleed : 0;
  const bool recto = page % 2 == 0;  // the inside edge is on the left
  const double left = recto ? inside : bleed, right = recto ? bleed : inside;
  if (near(size->first, trim_w + left + right) && near(size->second, trim_h + 2 * bleed)) {
    return PageBox{left, bleed, left + trim_w, bleed + trim_h};
  }
  return page_box;
}

TextBand text_band(const LayoutInput& input, std::size_t page) {
  if (!input.setup) return TextBand{};
  const PageSetup& s = *input.setup;
  const double top = page_trim(input.document, page, input.setup).y0;
  return TextBand{top + mm_to_pt(s.margin_top) - 1, top + mm_to_pt(double{s.height_mm} - s.margin_bottom) + 1};
}

double notes_top_in(const std::vector<WalkItem>& items) {
  double top = std::numeric_limits<double>::infinity();
  for (const WalkItem& item : items) {
    if (item.kind == WalkKind::GroupStart && item.label == kNoteLabel) top = std::min(top, item.transform.ty);
  }
  return top;
}

double notes_top(const LayoutInput& input, std::size_t page) {
  const double none = std::numeric_limits<double>::infinity();
  const std::string label(kNoteLabel);
  const auto read = [&] {
    Document::WalkParts parts{.texts = false, .picture_hashes = false, .tag_label = label.c_str()};
    return notes_top_in(input.document.walk(page, parts));
  };
  if (!input.texts) return input.document.query(label).empty() ? none : read();
  PageTextCache& cache = *input.texts;
  // A book without notes is not walked for them: an entry that runs on to a later page starts on one.
  if (!cache.any_notes) cache.any_notes = !input.document.query(label).empty();
  if (!*cache.any_notes) return none;
  if (cache.notes_tops.size() <= page) cache.notes_tops.resize(page + 1);
  if (!cache.notes_tops[page]) cache.notes_tops[page] = read();
  return *cache.notes_tops[page];
}

TextBand body_band(const LayoutInput& input, std::size_t page) {
  TextBand band = text_band(input, page);
  band.high = std::min(band.high, notes_top(input, page));
  return band;
}

std::vector<TextItem> collect_text_items(const Document& document, std::size_t page) {
  std::vector<TextItem> items;
  for (PageTextRun& run : document.text_runs(page)) {
    const double advance = std::isfinite(run.advance) ? run.advance : 0;
    items.push_back(TextItem{std::move(run.text), run.y, run.x, run.x + advance, run.size, false, run.space_width});
  }
  return items;
}

std::optional<std::vector<TextLine>> page_lines(const LayoutInput& input, std::size_t page, double gap_limit) {
  if (page >= input.document.page_count()) return std::nullopt;
  return join_lines(input, page, gap_limit);
}

bool ends_on_hyphen(std::string_view text) {
  text = without_trailing_space(text);
  return text.size() >= 2 && text.substr(text.size() - 2) == "\u00AD";
}

std::optional<TextLine> last_body_line(const LayoutInput& input, std::size_t page) {
  if (page >= input.document.page_count()) return std::nullopt;
  std::vector<TextLine> own;
  const std::vector<TextLine>& lines = unlimited_lines(input, page, own);
  const TextBand band = body_band(input, page);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!is_blank(it->text) && band.holds(it->y)) return *it;
  }
  return std::nullopt;
}

std::optional<PageEndWord> page_end_word(const LayoutInput& input, std::size_t page) {
  const std::optional<TextLine> last = last_body_line(input, page);
  if (!last || last->in_table || !ends_on_hyphen(last->text)) return std::nullopt;
  std::vector<uc::Utf8Char> chars;
  std::string text;
  for (uc::Utf8Char c : uc::Utf8Chars(last->text)) {
    if (c.code_point == U'\u00AD') continue;
    chars.push_back(uc::Utf8Char{c.code_point, text.size(), c.length});
    text.append(last->text, c.offset, c.length);
  }
  std::uint64_t letters = 0;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    const char32_t c = it->code_point;
    if (!gen::is_word_letter(c)) break;
    ++letters;
  }
  if (letters == 0) return std::nullopt;
  const std::size_t keep = std::min<std::size_t>(chars.size(), letters + 12);
  return PageEndWord{text.substr(chars[chars.size() - keep].offset), letters, std::nullopt};
}

std::vector<PageEndWord> page_end_words(const LayoutInput& input) {
  std::vector<PageEndWord> out;
  for (std::size_t page = 0; page < input.document.page_count(); ++page) {
    if (auto word = page_end_word(input, page)) out.push_back(std::move(*word));
  }
  return out;
}

std::vector<std::uint64_t> pages_ending_on_hyphen(const LayoutInput& input) {
  std::vector<std::uint64_t> out;
  for (std::size_t page = 0; page < input.document.page_count(); ++page) {
    if (page_end_word(input, page)) out.push_back(page);
  }
  return out;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> hyphen_run_pages(const LayoutInput& input) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (std::size_t page = 0; page < input.document.page_count(); ++page) {
    std::vector<TextLine> own;
    const std::vector<TextLine>& lines = unlimited_lines(input, page, own);
    const TextBand band = text_band(input, page);
    const TextLine* previous = nullptr;
    std::uint64_t run = 0, longest = 0;
    for (const TextLine& line : lines) {
      if (!band.holds(line.y) || line.in_table || is_blank(line.text)) continue;
      const bool close = previous != nullptr && line.size * 1.8 >= line.y - previous->y;
      run = ends_on_hyphen(line.text) ? (close ? run + 1 : 1) : 0;
      longest = std::max(longest, run);
      previous = &line;
    }
    if (longest >= 4) out.emplace_back(page, longest);
  }
  return out;
}

std::vector<std::uint64_t> table_overlap_pages(const LayoutInput& input) {
  std::vector<std::uint64_t> out;
  if (input.tables.empty()) return out;
  for (std::size_t page = 0; page < input.document.page_count(); ++page) {
    const TextBand band = text_band(input, page);
    std::vector<TextItem> own, items;
    for (const TextItem& item : page_items(input, page, own)) {
      if (!in_tables(input.tables, page, item.y) || !band.holds(item.y) || is_blank(item.text)) continue;
      items.push_back(item);
    }
    std::stable_sort(items.begin(), items.end(), by_position);
    bool overlap = false;
    for (std::size_t start = 0; start < items.size() && !overlap;) {
      std::size_t end = start + 1;
      while (end < items.size() && std::abs(items[end].y - items[start].y) < 0.5) ++end;
      std::stable_sort(items.begin() + start, items.begin() + end,
                       [](const TextItem& a, const TextItem& b) { return total_key(a.x_start) < total_key(b.x_start); });
      double reach = -std::numeric_limits<double>::infinity();
      for (std::size_t i = start; i < end && !overlap; ++i) {
        overlap = reach - 1 > items[i].x_start;
        reach = std::max(reach, items[i].x_end);
      }
      start = end;
    }
    if (overlap) out.push_back(page);
  }
  return out;
}

std::vector<LocatedElement> located_elements(const std::vector<LabelHit>& hits) {
  std::vector<LocatedElement> out;
  for (const LabelHit& hit : hits) {
    if (hit.has_position) out.push_back(LocatedElement{hit, hit.page});
  }
  return out;
}

}  // namespace marrowleaf::typeset
