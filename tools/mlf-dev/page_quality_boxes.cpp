// The page check: each page walked once for its text runs with their ink boxes, sorted into the
// body (the frame the page's flow was laid out in), the page's marginals (running heads, folios)
// and edge strips, and joined into lines for the report.
#include "page_quality_boxes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "base/unicode.h"

namespace marrowleaf::dev {
// A namespace of its own: the tool's files are compiled in groups, and the other figures have
// helpers of the same names.
namespace page_boxes {
namespace {

using namespace marrowleaf::typeset;
namespace uc = base::unicode;

// Overlaps and overhangs up to this (points) are rounding, kerning and hairline accents.
constexpr double kHair = 0.5;
// Runs on one baseline further apart than this stand in different columns (as page_quality.cpp).
constexpr double kColumnGap = 6.0;
// Runs whose baselines are closer than this share of the larger size stand on one line: a raised
// note mark beside its word, a dropped initial beside the lines it spans. Their glyphs may reach
// over each other's advance (italics, kerning); only their advances may not overlap.
constexpr double kOneLine = 0.7;
// Body text may reach past the text block by half its size: accents over the first line,
// descenders under the last, punctuation the engine hangs into the margin at a line's end.
constexpr double kBlockTolerance = 0.5;

enum class Role { Body, Margin, Strip };

struct Run {
  std::string text;
  double y = 0, x0 = 0, x1 = 0, size = 0;  // baseline and advance
  PageBox ink;
  Role role = Role::Body;
  bool in_note = false;
  std::size_t line = 0;
  std::size_t order = 0;  // in the walk: the order the flow laid it out in
};

struct Line {
  std::string text;
  double y = 0, x0 = 0, x1 = 0, size = 0;
  Role role = Role::Body;
  bool in_note = false;
  std::size_t first = 0, last = 0;  // the walk order of its first and last run
};

struct PageRuns {
  std::vector<Run> runs;
  std::vector<Line> lines;
  double hang = 0;  // the widest quote mark hung into the margin at a line's start
};

bool near(double a, double b) { return std::abs(a - b) < 0.5; }

// A hang mark's value as the engine writes a length ("\"5.2pt\""); 0 for anything else.
double hang_points(std::string_view json) {
  if (json.size() < 5 || json.front() != '"' || !json.ends_with("pt\"")) return 0;
  const std::string_view number = json.substr(1, json.size() - 4);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return 0;
  return std::abs(value);
}

// The runs of a page and the lines they make. The page's flow stands in a frame of its own at
// the top margin; what stands outside it is the page's marginals. A page of a few items may have
// its flow inlined into the page: then the runs between the margins are the body.
PageRuns read_page(const LayoutInput& input, std::size_t page, const PageBox& trim) {
  const PageSetup& s = *input.setup;
  const double body_top = trim.y0 + mm_to_pt(s.margin_top);
  const double body_bottom = trim.y0 + mm_to_pt(double{s.height_mm} - s.margin_bottom);
  const Document::WalkParts parts{.texts = true, .picture_hashes = false, .tag_label = "vellar-hang"};
  const std::vector<WalkItem> items = input.document.walk(page, parts);
  const auto is_body_frame = [&](const WalkItem& item) {
    return near(item.transform.ty, body_top) && item.transform.tx >= trim.x0 - kHair &&
           item.transform.tx <= trim.x1 && item.transform.sx == 1 && item.transform.sy == 1;
  };
  bool framed = false;
  std::size_t depth = 0;
  for (const WalkItem& item : items) {
    if (item.kind == WalkKind::GroupStart && depth++ == 0 && is_body_frame(item)) framed = true;
    if (item.kind == WalkKind::GroupEnd && depth > 0) --depth;
  }
  PageRuns out;
  struct Open {
    bool body = false, strip = false, note = false;
  };
  std::vector<Open> open;
  for (const WalkItem& item : items) {
    const Open here = open.empty() ? Open{} : open.back();
    switch (item.kind) {
      case WalkKind::GroupStart:
        open.push_back(Open{here.body || (open.empty() && is_body_frame(item)),
                            here.strip || item.label == "vellar-strip-art", here.note || item.label == kNoteLabel});
        break;
      case WalkKind::GroupEnd:
        if (!open.empty()) open.pop_back();
        break;
      case WalkKind::Tag:
        if (item.label == "vellar-hang") out.hang = std::max(out.hang, hang_points(item.text));
        break;
      case WalkKind::Text: {
        Run run{item.text, item.y, item.x, item.x + (std::isfinite(item.width) ? item.width : 0), item.size,
                item.glyph_box};
        if (here.strip) {
          run.role = Role::Strip;
        } else if (here.body || (!framed && item.y >= body_top - 1 && item.y <= body_bottom + 1)) {
          run.role = Role::Body;
        } else {
          run.role = Role::Margin;
        }
        run.in_note = here.note;
        run.order = out.runs.size();
        out.runs.push_back(std::move(run));
        break;
      }
      default:
        break;
    }
  }
  // Lines: runs of one kind on one baseline that follow each other, taken by baseline and start.
  std::vector<std::size_t> order(out.runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Run &ra = out.runs[a], &rb = out.runs[b];
    return ra.y != rb.y ? ra.y < rb.y : ra.x0 < rb.x0;
  });
  for (std::size_t i : order) {
    Run& run = out.runs[i];
    std::optional<std::size_t> joined;
    for (std::size_t l = out.lines.size(); l-- > 0 && near(out.lines[l].y, run.y);) {
      const Line& line = out.lines[l];
      const double gap = run.x0 - line.x1;
      if (line.role == run.role && line.in_note == run.in_note && gap >= -kHair && gap <= kColumnGap) {
        joined = l;
        break;
      }
    }
    if (!joined) {
      out.lines.push_back(Line{"", run.y, run.x0, run.x1, run.size, run.role, run.in_note, run.order, run.order});
      joined = out.lines.size() - 1;
    }
    Line& line = out.lines[*joined];
    line.text += run.text;
    line.x1 = std::max(line.x1, run.x1);
    line.size = std::max(line.size, run.size);
    line.first = std::min(line.first, run.order);
    line.last = std::max(line.last, run.order);
    run.line = *joined;
  }
  return out;
}

double overlap(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); }

void find_overprints(const PageRuns& p, std::uint64_t page, std::vector<Overprint>& out) {
  std::vector<std::size_t> inked;
  for (std::size_t i = 0; i < p.runs.size(); ++i) {
    if (!p.runs[i].ink.empty()) inked.push_back(i);
  }
  std::stable_sort(inked.begin(), inked.end(),
                   [&](std::size_t a, std::size_t b) { return p.runs[a].ink.y0 < p.runs[b].ink.y0; });
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, Overprint>> found;
  for (std::size_t i = 0; i < inked.size(); ++i) {
    const Run& a = p.runs[inked[i]];
    for (std::size_t j = i + 1; j < inked.size() && p.runs[inked[j]].ink.y0 < a.ink.y1 - kHair; ++j) {
      const Run& b = p.runs[inked[j]];
      double w = overlap(a.ink.x0, a.ink.x1, b.ink.x0, b.ink.x1);
      const double h = overlap(a.ink.y0, a.ink.y1, b.ink.y0, b.ink.y1);
      if (w <= kHair || h <= kHair) continue;
      if (std::abs(a.y - b.y) < kOneLine * std::max(a.size, b.size)) {
        w = std::min(w, overlap(a.x0, a.x1, b.x0, b.x1));
        if (w <= kHair) continue;
      }
      std::size_t first = a.line, second = b.line;
      const Line &la = p.lines[first], &lb = p.lines[second];
      if (near(la.y, lb.y) ? lb.x0 < la.x0 : lb.y < la.y) std::swap(first, second);
      const auto key = std::make_pair(first, second);
      auto at = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == key; });
      if (at == found.end()) {
        found.push_back({key, Overprint{page, p.lines[first].text, p.lines[second].text, 0, 0}});
        at = found.end() - 1;
      }
      at->second.width = std::max(at->second.width, w);
      at->second.height = std::max(at->second.height, h);
    }
  }
  std::stable_sort(found.begin(), found.end(), [&](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [key, o] : found) out.push_back(std::move(o));
}

double rounded(double pt) { return std::round(pt * 100) / 100; }

// Per line and edge, how far its runs reach past a box by more than their slack.
template <typename Slack>
void past_edges(const PageRuns& p, std::uint64_t page, const PageBox& box, bool recto, Slack slack,
                std::vector<PastEdge>& out) {
  std::vector<std::pair<std::pair<std::size_t, int>, double>> found;  // ((line, edge), by)
  for (const Run& run : p.runs) {
    if (run.ink.empty()) continue;
    const auto [left, right, top, bottom] = slack(run);
    const double by[4] = {box.y0 - run.ink.y0 - top, run.ink.y1 - box.y1 - bottom, box.x0 - run.ink.x0 - left,
                          run.ink.x1 - box.x1 - right};
    for (int edge = 0; edge < 4; ++edge) {
      if (!(by[edge] > 0)) continue;
      const auto key = std::make_pair(run.line, edge);
      auto at = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == key; });
      if (at == found.end()) {
        found.push_back({key, by[edge]});
      } else {
        at->second = std::max(at->second, by[edge]);
      }
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [key, by] : found) {
    const auto [line, edge] = key;
    // The left edge is the inside one on a recto (the first page is one).
    const char* name = edge == 0 ? "top" : edge == 1 ? "bottom" : (edge == 2) == recto ? "inside" : "outside";
    out.push_back(PastEdge{page, p.lines[line].text, name, rounded(by)});
  }
}

// The letters of a word's end before a trailing hyphen, or of its start; soft hyphens the text
// holds inside the word are left out.
std::string head_letters(std::string_view text) {
  std::vector<uc::Utf8Char> chars;
  for (uc::Utf8Char c : uc::Utf8Chars(text)) chars.push_back(c);
  while (!chars.empty() && uc::is_white_space(chars.back().code_point)) chars.pop_back();
  if (chars.empty() || chars.back().code_point != 0xAD) return {};
  chars.pop_back();
  std::size_t start = chars.size();
  while (start > 0 && (uc::is_alphabetic(chars[start - 1].code_point) || chars[start - 1].code_point == 0xAD)) --start;
  std::string out;
  for (std::size_t i = start; i < chars.size(); ++i) {
    if (chars[i].code_point != 0xAD) out.append(text.substr(chars[i].offset, chars[i].length));
  }
  return out;
}

std::string tail_letters(std::string_view text) {
  text = uc::trim_start(text);
  std::string out;
  for (uc::Utf8Char c : uc::Utf8Chars(text)) {
    if (c.code_point == 0xAD) continue;
    if (!uc::is_alphabetic(c.code_point)) break;
    out.append(text.substr(c.offset, c.length));
  }
  return out;
}

std::uint64_t letter_count(std::string_view text) {
  std::uint64_t n = 0;
  for ([[maybe_unused]] uc::Utf8Char c : uc::Utf8Chars(text)) ++n;
  return n;
}

// The body lines a page-end word is read from (outside notes and tables, not blank), in the
// order the flow set them: in columns the page's last line is the last of its last column, which
// need not stand lowest.
std::vector<const Line*> text_lines(const PageRuns& p, const LayoutInput& input, std::uint64_t page) {
  std::vector<double> table_lines;  // baselines
  if (const auto lines = page_lines(input, page, std::numeric_limits<double>::infinity())) {
    for (const TextLine& line : *lines) {
      if (line.in_table) table_lines.push_back(line.y);
    }
  }
  std::vector<const Line*> out;
  for (const Line& line : p.lines) {
    if (line.role != Role::Body || line.in_note || uc::trim_white_space(line.text).empty()) continue;
    if (std::any_of(table_lines.begin(), table_lines.end(), [&](double y) { return near(y, line.y); })) continue;
    out.push_back(&line);
  }
  std::stable_sort(out.begin(), out.end(), [](const Line* a, const Line* b) { return a->first < b->first; });
  return out;
}

PageBoxes measure(const LayoutInput& input) {
  PageBoxes q;
  if (!input.setup) return q;
  const PageSetup& s = *input.setup;
  const std::size_t pages = input.document.page_count();
  // The size of the last body line of the page before, when it ends on a short word's hyphen.
  std::optional<double> pending;
  for (std::size_t page = 0; page < pages; ++page) {
    const PageBox trim = page_trim(input.document, page, input.setup);
    const PageRuns p = read_page(input, page, trim);
    const bool recto = page % 2 == 0;
    const double left = mm_to_pt(recto ? s.margin_inside : s.margin_outside);
    const double right = mm_to_pt(recto ? s.margin_outside : s.margin_inside);
    const PageBox block{trim.x0 + left, trim.y0 + mm_to_pt(s.margin_top), trim.x1 - right,
                        trim.y0 + mm_to_pt(double{s.height_mm} - s.margin_bottom)};
    find_overprints(p, page, q.overprints);
    PageRuns body = p;
    body.runs.erase(std::remove_if(body.runs.begin(), body.runs.end(), [](const Run& r) { return r.role != Role::Body; }),
                    body.runs.end());
    past_edges(body, page, block, recto, [&](const Run& run) {
      const double t = std::max(1.0, kBlockTolerance * run.size);
      return std::array<double, 4>{t + p.hang, t, t, t};
    }, q.past_block);
    past_edges(p, page, trim, recto, [](const Run&) { return std::array<double, 4>{kHair, kHair, kHair, kHair}; },
               q.past_trim);

    const std::vector<const Line*> lines = text_lines(p, input, page);
    if (pending) {
      // The word goes on in the first line of the page's text at the size it was set in (a
      // caption or a heading above it is not its line).
      std::string tail;
      for (const Line* line : lines) {
        if (std::abs(line->size - *pending) < 0.1) {
          tail = tail_letters(line->text);
          break;
        }
      }
      ShortWordBreak& last = q.short_word_breaks.back();
      last.tail = tail;
      last.letters += letter_count(tail);
      if (last.letters > kShortWordLetters) q.short_word_breaks.pop_back();
      pending.reset();
    }
    // The page's text ends on the last line set at the size most of its lines have (a caption
    // set after it is not its end).
    if (lines.empty()) continue;
    const auto same_size = [&](const Line* line) {
      return std::count_if(lines.begin(), lines.end(), [&](const Line* o) { return near(o->size, line->size); });
    };
    const Line* last = *std::max_element(lines.begin(), lines.end(),
                                         [&](const Line* a, const Line* b) { return same_size(a) < same_size(b); });
    for (const Line* line : lines) {
      if (near(line->size, last->size) && line->last > last->last) last = line;
    }
    std::string head = head_letters(last->text);
    const std::uint64_t letters = letter_count(head);
    if (head.empty() || letters > kShortWordLetters) continue;
    q.short_word_breaks.push_back(ShortWordBreak{page, std::move(head), "", letters});
    pending = last->size;
  }
  return q;
}

}  // namespace
}  // namespace page_boxes

PageBoxes measure_page_boxes(const typeset::LayoutInput& input) { return page_boxes::measure(input); }

}  // namespace marrowleaf::dev
