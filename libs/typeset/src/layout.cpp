// The layout views: text items and lines of a page, the page-end word, hyphen runs and table
// overlaps, measured against the page's trim and text band.
#include "typeset/layout.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>
#include <unordered_map>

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

// The marks of a columns run (the style layer's): at the top of its block, its value a dictionary
// with the run's number under "run", and at the foot of the block's last page, its value the
// number.
constexpr std::string_view kColumnsStart = "vellar-cols-start";
constexpr std::string_view kColumnsFoot = "vellar-cols-foot";
// A run whose notes' paragraphs go on to the next column is set in two blocks: the text before
// the last such paragraph (marked at its top with this) and the run balanced from there on.
constexpr std::string_view kColumnsHead = "vellar-cols-head";

// Runs of one line abut; the columns of a run stand 0.8em and more apart.
constexpr double kRunGap = 0.4;
// How far a word space set at the font's own width may measure from it (kerning beside a space);
// justification stretches or shrinks spaces further.
constexpr double kNaturalSpace = 0.01;

std::optional<std::uint64_t> run_number(std::string_view json) {
  const bool entry = json.starts_with("{");
  if (entry) {
    constexpr std::string_view key = "\"run\":";
    const std::size_t at = json.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    json.remove_prefix(at + key.size());
  }
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(json.data(), json.data() + json.size(), n);
  if (ec != std::errc() || (!entry && end != json.data() + json.size())) return std::nullopt;
  return n;
}

const std::vector<ColumnsSpan>& spans_of(const LayoutInput& input, std::vector<ColumnsSpan>& own) {
  if (!input.texts) return own = columns_spans(input.document);
  auto& spans = input.texts->columns;
  if (!spans) spans = columns_spans(input.document);
  return *spans;
}

// The part of a page that a columns run holds, when it holds the baseline y.
std::optional<TextBand> columns_band(const LayoutInput& input, std::size_t page, double y) {
  std::vector<ColumnsSpan> own;
  for (const ColumnsSpan& span : spans_of(input, own)) {
    if (page < span.start_page || page > span.end_page) continue;
    TextBand band;
    if (page == span.start_page) band.low = span.start_y;
    if (page == span.end_page) band.high = span.end_y;
    if (band.holds(y)) return band;
  }
  return std::nullopt;
}

// The last line of a columns run on a page: the columns follow each other in frame order, so the
// run last set is in the column the text ended in; that column's line is its runs on one
// baseline that abut, and the lowest of them that stands over that run (a note mark raised
// above its line is set after the line).
std::optional<TextLine> last_column_line(const LayoutInput& input, std::size_t page, const TextBand& body,
                                         const TextBand& run, TableLines tables) {
  std::vector<TextItem> own;
  const std::vector<TextItem>& items = page_items(input, page, own);
  const TextBand band = text_band(input, page);
  const auto in_table = [&](double y) {
    return !input.tables.empty() && band.holds(y) && in_tables(input.tables, page, y);
  };
  std::vector<std::size_t> inside;
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TextItem& item = items[i];
    if (!body.holds(item.y) || !run.holds(item.y)) continue;
    if (tables == TableLines::Skip && in_table(item.y)) continue;
    inside.push_back(i);
    if (!is_blank(item.text)) last = i;
  }
  if (!last) return std::nullopt;
  std::stable_sort(inside.begin(), inside.end(),
                   [&](std::size_t a, std::size_t b) { return by_position(items[a], items[b]); });
  std::vector<TextLine> lines;
  std::size_t ending = 0;
  for (auto first = inside.begin(); first != inside.end();) {
    // The runs on one baseline, from left to right: the columns' baselines at one height may
    // differ in their last digits.
    auto end = first;
    while (end != inside.end() && std::abs(items[*end].y - items[*first].y) < 0.5) ++end;
    std::stable_sort(first, end, [&](std::size_t a, std::size_t b) {
      return total_key(items[a].x_start) < total_key(items[b].x_start);
    });
    for (bool fresh = true; first != end; ++first, fresh = false) {
      const TextItem& item = items[*first];
      if (!fresh && item.x_start - lines.back().x_end <= kRunGap * std::max(item.size, lines.back().size)) {
        TextLine& line = lines.back();
        line.x_end = std::max(line.x_end, item.x_end);
        line.size = item.size;
        line.text += item.text;
        line.space_width = std::max(line.space_width, item.space_width);
      } else {
        lines.push_back(item);
      }
      if (*first == *last) ending = lines.size() - 1;
    }
  }
  const TextLine& end = lines[ending];
  const TextLine* lowest = &end;
  for (const TextLine& line : lines) {
    const bool over = line.x_start <= end.x_end + 1 && line.x_end >= end.x_start - 1;
    if (over && line.y > lowest->y && !is_blank(line.text)) lowest = &line;
  }
  TextLine out = *lowest;
  out.in_table = in_table(out.y);
  return out;
}

// The line the page's text ends on, and the part of the page the columns run it stands in holds.
struct EndingLine {
  TextLine line;
  std::optional<TextBand> run;
};

std::optional<EndingLine> ending_line(const LayoutInput& input, std::size_t page, TableLines tables) {
  if (page >= input.document.page_count()) return std::nullopt;
  std::vector<TextLine> own;
  const std::vector<TextLine>& lines = unlimited_lines(input, page, own);
  const TextBand band = body_band(input, page);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (is_blank(it->text) || !band.holds(it->y) || (tables == TableLines::Skip && it->in_table)) continue;
    // The lowest line joins the lines of all columns at its height.
    if (const auto run = columns_band(input, page, it->y)) {
      if (auto line = last_column_line(input, page, band, *run, tables)) return EndingLine{std::move(*line), run};
    }
    return EndingLine{*it, std::nullopt};
  }
  return std::nullopt;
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
    Document::WalkParts parts{.texts = false, .picture_hashes = false, .glyph_boxes = false, .tag_label = label.c_str()};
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

void read_all_pages(const LayoutInput& input) {
  if (!input.texts) return;
  PageTextCache& cache = *input.texts;
  const std::size_t pages = input.document.page_count();
  // What is read once for the whole document first, and every slot made: each thread then
  // writes only the slots of its own pages.
  if (!cache.any_notes) cache.any_notes = !input.document.query(std::string(kNoteLabel)).empty();
  std::vector<ColumnsSpan> own_spans;
  spans_of(input, own_spans);
  if (cache.items.size() < pages) cache.items.resize(pages);
  if (cache.lines.size() < pages) cache.lines.resize(pages);
  if (*cache.any_notes && cache.notes_tops.size() < pages) cache.notes_tops.resize(pages);
  std::atomic<std::size_t> next{0};
  const auto read = [&] {
    std::vector<TextLine> own;
    for (std::size_t page = next++; page < pages; page = next++) {
      unlimited_lines(input, page, own);
      notes_top(input, page);
    }
  };
  constexpr std::size_t kPagesPerThread = 32;
  const std::size_t threads =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, pages / kPagesPerThread + 1});
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back(read);
  read();
}

std::optional<std::vector<TextLine>> page_lines(const LayoutInput& input, std::size_t page, double gap_limit) {
  if (page >= input.document.page_count()) return std::nullopt;
  return join_lines(input, page, gap_limit);
}

bool ends_on_hyphen(std::string_view text) {
  text = without_trailing_space(text);
  return text.size() >= 2 && text.substr(text.size() - 2) == "\u00AD";
}

std::vector<ColumnsSpan> columns_spans(const Document& document) {
  std::vector<ColumnsSpan> out;
  std::vector<LabelHit> starts = document.query(std::string(kColumnsStart));
  for (LabelHit& head : document.query(std::string(kColumnsHead))) starts.push_back(std::move(head));
  if (starts.empty()) return out;
  const auto before = [](const LabelHit& a, const LabelHit& b) { return std::tie(a.page, a.y) < std::tie(b.page, b.y); };
  std::stable_sort(starts.begin(), starts.end(), before);
  // Each run's foot marks in page order: each closes the first of the run's blocks not yet closed
  // that starts above it.
  const std::vector<LabelHit> foot_marks = document.query(std::string(kColumnsFoot));
  std::unordered_map<std::uint64_t, std::vector<const LabelHit*>> feet;
  for (const LabelHit& foot : foot_marks) {
    const auto run = run_number(foot.value);
    if (foot.has_position && run) feet[*run].push_back(&foot);
  }
  for (auto& [run, marks] : feet) {
    std::stable_sort(marks.begin(), marks.end(), [&](const LabelHit* a, const LabelHit* b) { return before(*a, *b); });
  }
  std::unordered_map<std::uint64_t, std::size_t> closed;
  for (const LabelHit& start : starts) {
    const auto run = run_number(start.value);
    if (!start.has_position || !run) continue;
    const auto marks = feet.find(*run);
    if (marks == feet.end()) continue;
    std::size_t& next = closed[*run];
    while (next < marks->second.size() && before(*marks->second[next], start)) ++next;
    if (next == marks->second.size()) continue;
    const LabelHit& foot = *marks->second[next++];
    out.push_back(ColumnsSpan{start.page, start.y, foot.page, foot.y});
  }
  return out;
}

std::optional<TextLine> last_body_line(const LayoutInput& input, std::size_t page, TableLines tables) {
  auto last = ending_line(input, page, tables);
  if (!last) return std::nullopt;
  return std::move(last->line);
}

bool ends_ragged(const LayoutInput& input, std::size_t page) {
  const auto last = ending_line(input, page, TableLines::Count);
  if (!last) return false;
  std::vector<TextLine> own;
  const TextBand band = body_band(input, page);
  bool natural = false;
  for (const TextLine& line : unlimited_lines(input, page, own)) {
    if (!band.holds(line.y) || (last->run && !last->run->holds(line.y)) || line.space_width == 0) continue;
    if (std::abs(line.space_width - 1) >= kNaturalSpace) return false;
    natural = true;
  }
  return natural;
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
