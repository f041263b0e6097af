// Inline markup: typographic preparation, one markup form per inline kind, running text as
// string literals, and the hyphenation controls (no-hyphen ranges, soft hyphens in wrapped text).
#include "typeset/inline_markup.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "base/unicode.h"
#include "model/link.h"
#include "blocks.h"
#include "emergency_breaks.h"
#include "flow.h"
#include "note_keys.h"
#include "paragraph_marks.h"
#include "runs.h"

namespace marrowleaf::typeset {

using gen::char_count;
using gen::children_of;
using gen::is_word_letter;

namespace unicode = base::unicode;
using model::Inline;

namespace {

constexpr std::string_view kSoftHyphen = "\xC2\xAD";
constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";
constexpr char32_t kEmDash = 0x2014;
constexpr std::string_view kEmDashBytes = "\xE2\x80\x94";

bool holds_soft_hyphen(std::string_view text) { return text.find(kSoftHyphen) != std::string_view::npos; }

// Start of the character that ends at `offset` (offset > 0).
std::size_t previous_char(std::string_view text, std::size_t offset) {
  std::size_t i = offset - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

void sort_and_merge(std::vector<ByteRange>& ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<ByteRange> merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  ranges = std::move(merged);
}

// The ranges of one word under the strict walk.
void strict_word_ranges(const MainWriter& w, std::string_view text, ByteRange word, std::vector<ByteRange>& out) {
  const std::string_view letters = text.substr(word.first, word.second - word.first);
  if (holds_soft_hyphen(letters)) {
    out.push_back(word);
    return;
  }
  const std::uint64_t n = char_count(letters);
  const std::size_t first_added = out.size();
  bool allowed = false;
  std::size_t counted = 0;  // the breaks come in order: the letters before each are counted on
  std::uint64_t c = 0;
  for (std::size_t b : w.syllables.breaks(*w.strict_hyphen_lang, letters)) {
    if (b <= counted || b >= letters.size()) continue;
    c += char_count(letters.substr(counted, b - counted));
    counted = b;
    if (n - c < w.hyphen_right) {
      out.emplace_back(word.first + b, word.second);
      break;
    }
    if (c >= w.hyphen_left) {
      allowed = true;
      continue;
    }
    const unicode::Utf8Char next = unicode::decode_utf8(letters, b);
    out.emplace_back(word.first + b, word.first + b + next.length);
  }
  if (!allowed && out.size() > first_added) {
    out.resize(first_added);
    out.push_back(word);
  }
}

// The page-end words given by text alone (without a place) by the fragment their hyphenated
// word starts with on the next page: a word continues an ending when it begins with the ending's last `letters` characters,
// is longer than them, and the text before it ends with the rest of the ending (or with as much
// of it as the text holds). Looked up per word, so that a long text costs its words, not its
// words times the endings.
class EndingIndex {
 public:
  explicit EndingIndex(const std::vector<PageEndWord>& endings) {
    for (const PageEndWord& ending : endings) {
      if (ending.place || ending.letters == 0 || ending.letters > char_count(ending.context)) continue;
      const std::string_view context = ending.context;
      std::size_t cut = context.size();
      for (std::uint64_t k = 0; k < ending.letters; ++k) cut = previous_char(context, cut);
      const std::string_view fragment = context.substr(cut);
      by_fragment_.emplace(fragment, Entry{context.substr(0, cut), ending.letters});
      if (std::find(lengths_.begin(), lengths_.end(), fragment.size()) == lengths_.end()) {
        lengths_.push_back(fragment.size());
      }
    }
  }

  bool empty() const { return by_fragment_.empty(); }

  bool continues_ending(std::string_view text, ByteRange word) const {
    const std::string_view letters = text.substr(word.first, word.second - word.first);
    if (by_fragment_.empty() || holds_soft_hyphen(letters)) return false;
    const std::uint64_t n = char_count(letters);
    const std::string_view before = text.substr(0, word.first);
    for (const std::size_t length : lengths_) {
      if (length > letters.size()) continue;
      auto [it, end] = by_fragment_.equal_range(letters.substr(0, length));
      for (; it != end; ++it) {
        const auto& [rest, fragment_letters] = it->second;
        if (n <= fragment_letters) continue;
        const bool follows = before.size() >= rest.size() ? before.substr(before.size() - rest.size()) == rest
                                                          : rest.substr(rest.size() - before.size()) == before;
        if (follows) return true;
      }
    }
    return false;
  }

 private:
  struct Entry {
    std::string_view rest;
    std::uint64_t letters;
  };
  std::unordered_multimap<std::string_view, Entry> by_fragment_;
  std::vector<std::size_t> lengths_;
};

}  // namespace

namespace {

std::string strip_soft_hyphens(HyphenationMode mode, std::string&& text) {
  if (mode != HyphenationMode::Off || !holds_soft_hyphen(text)) return std::move(text);
  return strip_soft_hyphens(mode, std::string_view(text));
}

}  // namespace

std::string strip_soft_hyphens(HyphenationMode mode, std::string_view text) {
  if (mode != HyphenationMode::Off || !holds_soft_hyphen(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = text.find(kSoftHyphen, i);
    out.append(text.substr(i, at == std::string_view::npos ? std::string_view::npos : at - i));
    if (at == std::string_view::npos) break;
    i = at + kSoftHyphen.size();
  }
  return out;
}

std::string prepare_text(const MainWriter& writer, std::string_view text) {
  model::QuoteState state;
  return strip_soft_hyphens(writer.hyphenation_mode, model::typographic_text(text, state, writer.lang, writer.quote_style));
}

std::vector<Inline> prepare_inlines(const MainWriter& writer, const std::vector<Inline>& runs, model::QuoteState& state) {
  std::vector<Inline> out;
  out.reserve(runs.size());
  for (const Inline& run : runs) {
    if (const auto* text = run.get_if<Inline::Text>()) {
      out.push_back(Inline::Text{strip_soft_hyphens(
          writer.hyphenation_mode, model::typographic_text(text->text, state, writer.lang, writer.quote_style))});
    } else if (run.is<Inline::Footnote>()) {
      out.push_back(run);
    } else if (run.is<Inline::LineBreak>()) {
      out.push_back(run);
      state.previous = U' ';
    } else {
      out.push_back(rebuild_inline(run, prepare_inlines(writer, *children_of(run), state)));
    }
  }
  return out;
}

namespace {

bool has_text_endings(const MainWriter& w) {
  return std::any_of(w.protected_endings.begin(), w.protected_endings.end(),
                     [](const PageEndWord& e) { return !e.place; });
}

}  // namespace

std::vector<ByteRange> no_hyphen_ranges(const MainWriter& w, std::string_view text) {
  std::vector<ByteRange> ranges;
  const bool text_endings = has_text_endings(w);
  // Without the strict walk only words holding a soft hyphen or endings given by text matter.
  if (!w.strict_hyphen_lang && !text_endings &&
      (w.hyphenation_mode != HyphenationMode::Automatic || !holds_soft_hyphen(text))) {
    return ranges;
  }
  const std::vector<ByteRange> words = word_ranges(text);
  if (w.strict_hyphen_lang) {
    for (const ByteRange& word : words) strict_word_ranges(w, text, word, ranges);
    // Ligatures with f keep both letters on one side of a range's edge.
    std::vector<ByteRange> adjusted;
    for (ByteRange r : ranges) {
      if (r.first > 0 && text[r.first - 1] == 'f') r.first -= 1;
      if (r.second > 0 && r.second < text.size() && text[r.second - 1] == 'f') {
        const unicode::Utf8Char at = unicode::decode_utf8(text, r.second);
        if (is_word_letter(at.code_point)) r.second += at.length;
      }
      if (!adjusted.empty() && r.first <= adjusted.back().second) {
        adjusted.back().second = std::max(adjusted.back().second, r.second);
      } else {
        adjusted.push_back(r);
      }
    }
    ranges = std::move(adjusted);
  } else if (w.hyphenation_mode == HyphenationMode::Automatic) {
    for (const ByteRange& word : words) {
      if (holds_soft_hyphen(text.substr(word.first, word.second - word.first))) ranges.push_back(word);
    }
  }
  if (text_endings) {
    const EndingIndex endings(w.protected_endings);
    for (const ByteRange& word : words) {
      if (endings.continues_ending(text, word)) ranges.push_back(word);
    }
    sort_and_merge(ranges);
  }
  return ranges;
}

namespace {

// Characters the line breaker needs but a reader copying the text must not get: each is set as
// a piece of its own in a style of its own, which the engine does not shape, so that it gives
// no glyph and no text in the PDF while it still steers the line breaks. A soft hyphen set so
// still ends its line with a hyphen when the line breaks there.
constexpr std::string_view kSoftHyphenPiece = "#text(hyphenate: false, \"\\u{ad}\")";
// The word joiner (before an em dash, around a note's mark) comes after a sliver of space: no
// line breaks at either, and the engine's word segmentation, which counts a word joiner to the
// word before it, sees that word alone, all letters, and still hyphenates it.
constexpr std::string_view kWordJoinerPiece = "#h(0.01pt)#text(hyphenate: false, \"\xE2\x81\xA0\")";
// A place where a line may break that is no character at all.
constexpr std::string_view kBreakPiece = "#box()";

// Whether the engine hyphenates text set here at all (its patterns apply, the style layer
// switches hyphenation on, the writer is not inside text set without it).
bool engine_hyphenates(const MainWriter& w) {
  return w.hyphenation_mode == HyphenationMode::Automatic && w.wrap_hyphen_lang && w.hyphenates_here;
}

// Characters that the engine's word segmentation joins to a word beside them, so that the word
// is not all letters and the engine does not hyphenate it: digits, the underscore, format
// characters and combining marks; an apostrophe, a full stop or a colon only with a letter
// beyond it.
bool joins_word(char32_t c, char32_t beyond) {
  if (unicode::is_number(c) || c == U'_') return true;
  if (c == 0x00AD || c == 0x200C || c == 0x200D || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF) return true;
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
      (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F)) {
    return true;
  }
  const bool mid = c == U'\'' || c == U'.' || c == U':' || c == 0x00B7 || c == 0x2018 || c == 0x2019 ||
                   c == 0x2024 || c == 0x2027 || c == 0xFF07 || c == 0xFF0E || c == 0xFF1A;
  return mid && is_word_letter(beyond);
}

// Whether the engine's hyphenation reaches the word: it stands apart from what precedes and
// follows it.
bool engine_word(std::string_view text, ByteRange word) {
  if (word.first > 0) {
    const std::size_t at = previous_char(text, word.first);
    const char32_t before = unicode::decode_utf8(text, at).code_point;
    const char32_t beyond = at > 0 ? unicode::decode_utf8(text, previous_char(text, at)).code_point : 0;
    if (joins_word(before, beyond)) return false;
  }
  if (word.second < text.size()) {
    const unicode::Utf8Char after = unicode::decode_utf8(text, word.second);
    const std::size_t next = word.second + after.length;
    const char32_t beyond = next < text.size() ? unicode::decode_utf8(text, next).code_point : 0;
    if (joins_word(after.code_point, beyond)) return false;
  }
  return true;
}

// The pattern breaks of a text that the book's letters before and after a break allow and no
// no-hyphen range (sorted) blocks; with `engine_only`, only in words the engine's hyphenation
// reaches.
std::vector<std::size_t> pattern_breaks(const MainWriter& w, std::string_view s, const std::vector<ByteRange>& ranges,
                                        bool engine_only) {
  std::vector<std::size_t> breaks;
  auto range = ranges.begin();
  for (const ByteRange& word : word_ranges(s)) {
    const std::string_view letters = s.substr(word.first, word.second - word.first);
    if (holds_soft_hyphen(letters) || (engine_only && !engine_word(s, word))) continue;
    const std::uint64_t n = char_count(letters);
    std::size_t counted = 0;  // the breaks come in order: the letters before each are counted on
    std::uint64_t c = 0;
    for (std::size_t b : w.syllables.breaks(*w.wrap_hyphen_lang, letters)) {
      if (b <= counted || b >= letters.size()) continue;
      c += char_count(letters.substr(counted, b - counted));
      counted = b;
      const std::size_t at = word.first + b;
      while (range != ranges.end() && range->second <= at) ++range;
      const bool blocked = range != ranges.end() && range->first <= at;
      if (c >= w.hyphen_left_min && n - c >= w.hyphen_right_min && !blocked) breaks.push_back(at);
    }
  }
  return breaks;
}

// The soft hyphens put into a run of text wrapped around a picture, for the wrap package.
std::vector<std::size_t> wrap_soft_hyphens(const MainWriter& w, std::string_view s, const std::vector<ByteRange>& ranges) {
  if (!w.in_wrapped_text || !w.wrap_hyphen_lang) return {};
  return pattern_breaks(w, s, ranges, false);
}

// Where em dashes get a word joiner before them: every em dash whose preceding character is
// not white space and not a word joiner, and one that begins the run.
std::vector<std::size_t> em_dash_joins(std::string_view text) {
  std::vector<std::size_t> out;
  if (text.find(kEmDashBytes) == std::string_view::npos) return out;
  char32_t previous = 0;
  bool first = true;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(text)) {
    if (c.code_point == kEmDash && (first || (!unicode::is_white_space(previous) && previous != 0x2060))) {
      out.push_back(c.offset);
    }
    previous = c.code_point;
    first = false;
  }
  return out;
}

// What the writer puts into one piece of a paragraph's flow, found over the whole flow: for a
// text run its no-hyphen ranges, the soft hyphens of wrapped text and the breaks put in; for a
// note whether a word touches its mark before or after it.
struct PiecePlan {
  std::vector<ByteRange> no_hyphen;
  std::vector<std::size_t> wrap_hyphens;
  std::vector<std::size_t> forced;
  bool glue_before = false;
  bool glue_after = false;
};

// Something written at a byte offset of a run instead of, or before, its text: a piece from
// above, in place of `skip` bytes of the run.
struct Insert {
  std::size_t at;
  std::string_view markup;
  std::size_t skip;
};

// Appends one text run: string literals, its no-hyphen ranges set without hyphenation, and
// what steers the line breaks. The soft hyphens that mark the places where the wrap package may
// cut wrapped text stand in the literals (the package takes them out); so do the word joiners
// of a long paragraph, where every piece more costs the engine a walk over all the paragraph's
// pieces for each of its glyphs. Everything else stands between literals, as pieces.
void write_text_pieces(MainWriter& w, std::string_view s, const PiecePlan& plan) {
  const std::vector<std::size_t> joins = em_dash_joins(s);
  const std::vector<ByteRange>& ranges = plan.no_hyphen;
  std::vector<Insert> inserts;
  for (std::size_t at : plan.forced) inserts.push_back({at, kBreakPiece, 0});
  std::vector<std::pair<std::size_t, std::string_view>> in_literal;
  for (std::size_t at : joins) {
    if (w.in_long_paragraph) {
      in_literal.emplace_back(at, kWordJoiner);
    } else {
      inserts.push_back({at, kWordJoinerPiece, 0});
    }
  }
  for (std::size_t at : plan.wrap_hyphens) in_literal.emplace_back(at, kSoftHyphen);
  std::sort(in_literal.begin(), in_literal.end());
  for (std::size_t at = s.find(kSoftHyphen); at != std::string_view::npos; at = s.find(kSoftHyphen, at + 1)) {
    inserts.push_back({at, kSoftHyphenPiece, kSoftHyphen.size()});
  }
  std::stable_sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) { return a.at < b.at; });
  if (s.empty()) {
    w.out.append("#\"\"");
    return;
  }
  // The literal of from..to, with the characters that stand in it.
  auto next_in = in_literal.begin();
  std::string piece;
  auto literal = [&](std::size_t from, std::size_t to) {
    if (next_in == in_literal.end() || next_in->first >= to) return append_typst_string(w.out, s.substr(from, to - from));
    piece.clear();
    for (; next_in != in_literal.end() && next_in->first < to; ++next_in) {
      piece.append(s.substr(from, next_in->first - from));
      piece.append(next_in->second);
      from = next_in->first;
    }
    piece.append(s.substr(from, to - from));
    append_typst_string(w.out, piece);
  };
  // The text from..to, in literals, the parts inside a no-hyphen range without hyphenation.
  auto range = ranges.begin();
  auto text = [&](std::size_t from, std::size_t to) {
    while (from < to) {
      while (range != ranges.end() && range->second <= from) ++range;
      const bool inside = range != ranges.end() && range->first <= from;
      const std::size_t end = inside ? std::min(to, range->second)
                                     : std::min(to, range != ranges.end() ? range->first : to);
      if (inside) {
        w.out.append("#text(hyphenate: false, ");
        literal(from, end);
        w.out.push_back(')');
      } else {
        w.out.push_back('#');
        literal(from, end);
      }
      from = end;
    }
  };
  std::size_t p = 0;
  for (const Insert& insert : inserts) {
    if (insert.at < p) continue;
    text(p, insert.at);
    w.out.append(insert.markup);
    p = insert.at + insert.skip;
  }
  text(p, s.size());
}

}  // namespace

std::uint64_t unbroken_limit(const MainWriter& w) {
  return w.in_columns_block ? w.column_unbroken_limit : w.unbroken_limit;
}

bool needs_text_pieces(const MainWriter& w, std::string_view text) {
  return holds_soft_hyphen(text) || !em_dash_joins(text).empty() || !no_hyphen_ranges(w, text).empty() ||
         !wrap_soft_hyphens(w, text, {}).empty() || has_long_run(text, unbroken_limit(w));
}

namespace {

void write_footnote(MainWriter& w, const Inline::Footnote& note) {
  const bool wrapped = w.in_wrapped_text;
  const bool follows = w.follows_display;
  // A note is set apart from the paragraph it is cited in: its letters are not the paragraph's,
  // and its own paragraphs carry no marks.
  std::optional<MarkedParagraph> paragraph = std::move(w.paragraph);
  const bool marks = w.paragraph_marks;
  const std::uint64_t open_stretch = std::exchange(w.open_stretch, 0);
  w.paragraph.reset();
  w.paragraph_marks = false;
  w.in_wrapped_text = false;
  w.follows_display = false;
  ++w.container_depth;
  // In a columns run the note is cited by the run's own form, which takes it onto the page its
  // mark is first set on (columns.typ).
  w.out.append(w.in_columns_block ? "#column-note[" : "#footnote[");
  if (w.note_keys) write_note_key(w);
  for (std::size_t i = 0; i < note.blocks.size(); ++i) {
    if (i > 0) w.out.append("#parbreak()");
    if (const auto* paragraph = note.blocks[i].get_if<model::Block::Paragraph>()) {
      write_paragraph_form(w, paragraph->content, "]",
                           [&](const std::vector<Inline>& runs, model::QuoteState& state, bool) {
                             write_inlines(w, runs, state);
                           });
      w.follows_display = false;
    } else {
      write_block(w, note.blocks[i]);
    }
  }
  --w.container_depth;
  w.in_wrapped_text = wrapped;
  w.follows_display = follows;
  w.paragraph = std::move(paragraph);
  w.paragraph_marks = marks;
  w.open_stretch = open_stretch;
  w.out.push_back(']');
}

// The plans of the pieces of the runs being written, taken in the order they are written.
struct FlowCursor {
  std::vector<PiecePlan> plans;
  std::size_t next = 0;

  const PiecePlan& take() {
    static const PiecePlan none;
    return next < plans.size() ? plans[next++] : none;
  }
};

// The places where hyphenation may break the flow's text runs, for the stretch test: the soft
// hyphens that wrapped text gets, and the engine's own breaks in the words it reaches.
void add_hyphen_breaks(const MainWriter& w, ParagraphFlow& flow, const std::vector<ByteRange>& ranges,
                       const std::vector<PiecePlan>& plans) {
  if (!w.wrap_hyphen_lang) return;
  for (std::size_t p = 0; p < flow.pieces.size(); ++p) flow.pieces[p].hyphen_breaks = plans[p].wrap_hyphens;
  if (engine_hyphenates(w)) {
    auto engine = offsets_by_piece(flow, pattern_breaks(w, flow.text, ranges, true));
    for (std::size_t p = 0; p < flow.pieces.size(); ++p) {
      if (!flow.pieces[p].written || engine[p].empty()) continue;
      std::vector<std::size_t>& breaks = flow.pieces[p].hyphen_breaks;
      breaks.insert(breaks.end(), engine[p].begin(), engine[p].end());
      std::sort(breaks.begin(), breaks.end());
      breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    }
  }
}

bool letter_at(std::string_view text, std::size_t at) {
  return at < text.size() && is_word_letter(unicode::decode_utf8(text, at).code_point);
}

bool letter_before(std::string_view text, std::size_t at) {
  return at > 0 && letter_at(text, previous_char(text, at));
}

// The plan of every piece of the runs of one paragraph, found over their whole flow; the
// stretches given breaks are counted for the warning.
std::vector<PiecePlan> plan_flow(MainWriter& w, const std::vector<Inline>& runs) {
  ParagraphFlow flow = paragraph_flow(runs, w.in_wrapped_text);
  std::vector<PiecePlan> plans(flow.pieces.size());
  std::vector<ByteRange> ranges = no_hyphen_ranges(w, flow.text);
  if (add_kept_words(w, flow.text, ranges)) sort_and_merge(ranges);
  if (!ranges.empty()) {
    std::vector<std::vector<ByteRange>> local = ranges_by_piece(flow, ranges);
    for (std::size_t p = 0; p < plans.size(); ++p) {
      if (flow.pieces[p].written) plans[p].no_hyphen = std::move(local[p]);
    }
  }
  if (w.wrap_hyphen_lang && std::find(flow.in_wrap.begin(), flow.in_wrap.end(), true) != flow.in_wrap.end()) {
    std::vector<std::vector<std::size_t>> local = offsets_by_piece(flow, pattern_breaks(w, flow.text, ranges, false));
    for (std::size_t p = 0; p < plans.size(); ++p) {
      if (flow.in_wrap[p]) plans[p].wrap_hyphens = std::move(local[p]);
    }
  }
  const std::uint64_t limit = unbroken_limit(w);
  const std::uint64_t carried = w.in_long_paragraph ? w.open_stretch : 0;
  if (carried > 0 || flow_may_need_breaks(flow.pieces, limit)) {
    add_hyphen_breaks(w, flow, ranges, plans);
    ForcedBreaks breaks = forced_breaks(flow.pieces, limit, carried);
    w.emergency_breaks += breaks.stretches;
    w.longest_unbroken = std::max(w.longest_unbroken, breaks.longest);
    if (w.in_long_paragraph) w.open_stretch = breaks.open_end > limit ? breaks.open_end : 0;
    std::size_t written = 0;
    for (std::size_t p = 0; p < plans.size() && written < breaks.at.size(); ++p) {
      if (flow.pieces[p].written) plans[p].forced = std::move(breaks.at[written++]);
    }
  }
  // A note's mark is glued to a word that touches it, as an em dash is: otherwise the engine
  // reads the word and the mark's digits as one word that is not all letters and never
  // hyphenates it. Within a long paragraph the engine hyphenates nothing, and every piece more
  // costs.
  if (!w.in_long_paragraph) {
    for (std::size_t p = 0; p < plans.size(); ++p) {
      if (flow.pieces[p].written || flow.pieces[p].text != kFlowMark) continue;
      const std::size_t start = flow.starts[p];
      plans[p].glue_before = letter_before(flow.text, start);
      plans[p].glue_after = letter_at(flow.text, start + kFlowMark.size());
    }
  }
  return plans;
}

void write_runs(MainWriter& w, const std::vector<Inline>& runs, FlowCursor& flow);

void write_container(MainWriter& w, std::string_view open, const std::vector<Inline>& content, std::string_view close,
                     FlowCursor& flow) {
  w.out.append(open);
  write_runs(w, content, flow);
  w.out.append(close);
}

void write_runs(MainWriter& w, const std::vector<Inline>& runs, FlowCursor& flow) {
  for (const Inline& run : runs) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Inline::Text>) {
            write_text_pieces(w, v.text, flow.take());
          } else if constexpr (std::is_same_v<T, Inline::Emphasis>) {
            write_container(w, "#emph[", v.content, "]", flow);
          } else if constexpr (std::is_same_v<T, Inline::Strong>) {
            write_container(w, "#strong[", v.content, "]", flow);
          } else if constexpr (std::is_same_v<T, Inline::SmallCaps>) {
            write_container(w, "#smallcaps[", v.content, "]", flow);
          } else if constexpr (std::is_same_v<T, Inline::Redacted>) {
            write_container(w, "#highlight(fill: black)[#text(fill: black)[", v.content, "]]", flow);
          } else if constexpr (std::is_same_v<T, Inline::Superscript>) {
            write_container(w, "#super[", v.content, "]", flow);
          } else if constexpr (std::is_same_v<T, Inline::Subscript>) {
            write_container(w, "#sub[", v.content, "]", flow);
          } else if constexpr (std::is_same_v<T, Inline::Link>) {
            // The PDF links what the e-book links; any other target leaves the text alone.
            const std::optional<std::string> target = model::link_target(v.url);
            if (!target) {
              write_runs(w, v.content, flow);
              return;
            }
            w.out.append("#link(");
            append_typst_string(w.out, *target);
            w.out.append(")[");
            const bool wrapped = w.in_wrapped_text;
            w.in_wrapped_text = false;
            write_runs(w, v.content, flow);
            w.in_wrapped_text = wrapped;
            w.out.push_back(']');
          } else if constexpr (std::is_same_v<T, Inline::Footnote>) {
            const PiecePlan& mark = flow.take();
            if (mark.glue_before) w.out.append(kWordJoinerPiece);
            write_footnote(w, v);
            if (mark.glue_after) w.out.append(kWordJoinerPiece);
          } else {
            flow.take();
            w.out.append("#linebreak()");
          }
        },
        run.value);
  }
}

}  // namespace

void write_inline_markup(MainWriter& w, const std::vector<Inline>& runs) {
  FlowCursor flow{plan_flow(w, runs)};
  write_runs(w, runs, flow);
}

void write_inlines(MainWriter& w, const std::vector<Inline>& runs, model::QuoteState& state) {
  std::vector<Inline> prepared = prepare_inlines(w, runs, state);
  if (w.in_long_paragraph) fold_line_breaks(prepared);
  write_inline_markup(w, prepared);
}

namespace {

// A run of kind `Kind`, or a container holding one at any depth.
template <class Kind>
bool contains_kind(const Inline& run) {
  if (run.is<Kind>()) return true;
  const std::vector<Inline>* children = children_of(run);
  return children && std::any_of(children->begin(), children->end(), contains_kind<Kind>);
}

}  // namespace

bool contains_redacted(const Inline& run) { return contains_kind<Inline::Redacted>(run); }

bool contains_note(const Inline& run) { return contains_kind<Inline::Footnote>(run); }

bool inline_is_simple(const Inline& run) {
  if (run.is<Inline::Footnote>() || run.is<Inline::LineBreak>()) return false;
  const std::vector<Inline>* children = children_of(run);
  return !children || std::all_of(children->begin(), children->end(), [](const Inline& c) { return inline_is_simple(c); });
}

}  // namespace marrowleaf::typeset
