// Inline markup: typographic preparation, one markup form per inline kind, running text as
// string literals, and the hyphenation controls (no-hyphen ranges, soft hyphens in wrapped text).
#include "typeset/inline_markup.h"

#include <algorithm>
#include <unordered_map>

#include "base/unicode.h"
#include "model/link.h"
#include "blocks.h"
#include "emergency_breaks.h"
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
  for (std::size_t b : w.syllables.breaks(*w.strict_hyphen_lang, letters)) {
    if (b == 0 || b >= letters.size()) continue;
    const std::uint64_t c = char_count(letters.substr(0, b));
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

// Em dashes are kept from starting a line: a word joiner ties each to what precedes it.
std::string join_em_dashes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  char32_t previous = 0;
  bool first = true;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(text)) {
    if (c.code_point == kEmDash && (first || (!unicode::is_white_space(previous) && previous != 0x2060))) {
      out.append(kWordJoiner);
    }
    out.append(text.substr(c.offset, c.length));
    previous = c.code_point;
    first = false;
  }
  return out;
}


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

void write_text_pieces(MainWriter& w, std::string_view text) {
  std::string joined;
  std::string_view s = text;
  if (text.find(kEmDashBytes) != std::string_view::npos) {
    joined = join_em_dashes(text);
    s = joined;
  }
  if (auto broken = emergency_breaks(s, w.longest_unbroken)) {
    joined = std::move(*broken);
    s = joined;
    ++w.emergency_breaks;
  }
  std::vector<ByteRange> ranges = no_hyphen_ranges(w, s);
  if (add_kept_words(w, s, ranges)) sort_and_merge(ranges);
  std::vector<std::size_t> breaks;
  if (w.in_wrapped_text && w.wrap_hyphen_lang) {
    for (const ByteRange& word : word_ranges(s)) {
      const std::string_view letters = s.substr(word.first, word.second - word.first);
      if (holds_soft_hyphen(letters)) continue;
      const std::uint64_t n = char_count(letters);
      for (std::size_t b : w.syllables.breaks(*w.wrap_hyphen_lang, letters)) {
        if (b == 0 || b >= letters.size()) continue;
        const std::uint64_t c = char_count(letters.substr(0, b));
        const std::size_t at = word.first + b;
        const bool blocked = std::any_of(ranges.begin(), ranges.end(),
                                         [&](const ByteRange& r) { return r.first <= at && at < r.second; });
        if (c >= w.hyphen_left_min && n - c >= w.hyphen_right_min && !blocked) breaks.push_back(at);
      }
    }
  }
  const std::string_view sv = s;
  auto literal = [&](std::size_t from, std::size_t to) {
    w.out.push_back('#');
    const std::string_view piece = sv.substr(from, to - from);
    if (breaks.empty()) {
      append_typst_string(w.out, piece);
    } else {
      append_typst_string(w.out, insert_soft_hyphens(piece, from, breaks));
    }
  };
  std::size_t p = 0;
  for (const ByteRange& r : ranges) {
    if (r.first > p) literal(p, r.first);
    w.out.append("#text(hyphenate: false, ");
    append_typst_string(w.out, sv.substr(r.first, r.second - r.first));
    w.out.push_back(')');
    p = r.second;
  }
  if (p < sv.size() || sv.empty()) literal(p, sv.size());
}

namespace {

void write_footnote(MainWriter& w, const Inline::Footnote& note) {
  const bool wrapped = w.in_wrapped_text;
  const bool follows = w.follows_display;
  // A note is set apart from the paragraph it is cited in: its letters are not the paragraph's,
  // and its own paragraphs carry no marks.
  std::optional<MarkedParagraph> paragraph = std::move(w.paragraph);
  const bool marks = w.paragraph_marks;
  w.paragraph.reset();
  w.paragraph_marks = false;
  w.in_wrapped_text = false;
  w.follows_display = false;
  ++w.container_depth;
  w.out.append("#footnote[");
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
  w.out.push_back(']');
}

void write_container(MainWriter& w, std::string_view open, const std::vector<Inline>& content, std::string_view close) {
  w.out.append(open);
  write_inline_markup(w, content);
  w.out.append(close);
}

}  // namespace

void write_inline_markup(MainWriter& w, const std::vector<Inline>& runs) {
  for (const Inline& run : runs) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Inline::Text>) {
            write_text_pieces(w, v.text);
          } else if constexpr (std::is_same_v<T, Inline::Emphasis>) {
            write_container(w, "#emph[", v.content, "]");
          } else if constexpr (std::is_same_v<T, Inline::Strong>) {
            write_container(w, "#strong[", v.content, "]");
          } else if constexpr (std::is_same_v<T, Inline::SmallCaps>) {
            write_container(w, "#smallcaps[", v.content, "]");
          } else if constexpr (std::is_same_v<T, Inline::Redacted>) {
            write_container(w, "#highlight(fill: black)[#text(fill: black)[", v.content, "]]");
          } else if constexpr (std::is_same_v<T, Inline::Superscript>) {
            write_container(w, "#super[", v.content, "]");
          } else if constexpr (std::is_same_v<T, Inline::Subscript>) {
            write_container(w, "#sub[", v.content, "]");
          } else if constexpr (std::is_same_v<T, Inline::Link>) {
            // The PDF links what the e-book links; any other target leaves the text alone.
            const std::optional<std::string> target = model::link_target(v.url);
            if (!target) {
              write_inline_markup(w, v.content);
              return;
            }
            w.out.append("#link(");
            append_typst_string(w.out, *target);
            w.out.append(")[");
            const bool wrapped = w.in_wrapped_text;
            w.in_wrapped_text = false;
            write_inline_markup(w, v.content);
            w.in_wrapped_text = wrapped;
            w.out.push_back(']');
          } else if constexpr (std::is_same_v<T, Inline::Footnote>) {
            write_footnote(w, v);
          } else {
            w.out.append("#linebreak()");
          }
        },
        run.value);
  }
}

void write_inlines(MainWriter& w, const std::vector<Inline>& runs, model::QuoteState& state) {
  std::vector<Inline> prepared = prepare_inlines(w, runs, state);
  if (w.in_long_paragraph) fold_line_breaks(prepared);
  write_inline_markup(w, prepared);
}

bool contains_redacted(const Inline& run) {
  if (run.is<Inline::Redacted>()) return true;
  const std::vector<Inline>* children = children_of(run);
  return children && std::any_of(children->begin(), children->end(), [](const Inline& c) { return contains_redacted(c); });
}

bool inline_is_simple(const Inline& run) {
  if (run.is<Inline::Footnote>() || run.is<Inline::LineBreak>()) return false;
  const std::vector<Inline>* children = children_of(run);
  return !children || std::all_of(children->begin(), children->end(), [](const Inline& c) { return inline_is_simple(c); });
}

}  // namespace marrowleaf::typeset
