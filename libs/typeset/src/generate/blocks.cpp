// Block markup of a section body: paragraphs, sub-headings, scene breaks, quotations, verse,
// pictures, two-column runs, text wrapped beside a picture and the opening paragraph.
#include "blocks.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "base/unicode.h"
#include "emergency_breaks.h"
#include "paragraph_marks.h"
#include "runs.h"
#include "typeset/inline_markup.h"
#include "typeset/literals.h"

namespace marrowleaf::typeset {

using gen::char_count;
using gen::children_of;

using model::Block;
using model::Inline;
using model::Placement;

namespace {

constexpr std::string_view kFollows = "follows: true, ";

// The engine's optimal line breaking keeps a laid-out line for every break opportunity of a
// paragraph, so that its time and memory grow by about a second and 100 MB per 100,000
// characters, and every pass lays the whole paragraph out again. A paragraph longer than some
// 25 pages is broken line by line, and without hyphenation: first-fit breaking would hyphenate
// line after line, and every hyphen at a page end would cost another pass over it.
constexpr std::uint64_t kLongParagraphCharacters = 65'536;
constexpr std::string_view kLongParagraphRules = "#[#set par(linebreaks: \"simple\")\n#set text(hyphenate: false)\n";
// The engine maps every glyph of a paragraph back to its source by a walk over the paragraph's
// pieces, so that a paragraph of many runs (every third word emphasised) costs its glyphs times
// its runs even line by line. A long paragraph of more runs than this is set as consecutive
// paragraphs of about this many runs each, cut after a space, joined without indent or extra
// space: only the last line before each cut stays short.
constexpr std::uint64_t kLongParagraphPieces = 4096;
constexpr std::string_view kLongParagraphJoin = "#show: it => context { set par(spacing: par.leading); it }\n";
// The pieces after the first start without indent: one rule before the second holds for all
// that follow (a rule before each would nest the rest of the paragraph one style deeper each
// time, and every look-up of a style would walk the nesting).
constexpr std::string_view kLongParagraphSecond = "#parbreak()#set par(first-line-indent: 0em)\n";
constexpr std::string_view kLongParagraphNext = "#parbreak()";

// The writer inside a long paragraph: as with hyphenation off for the book (soft hyphens
// dropped, no hyphenation pieces), its line breaks folded into the text.
class LongParagraphScope {
 public:
  explicit LongParagraphScope(MainWriter& w)
      : w_(w), mode_(w.hyphenation_mode), strict_(w.strict_hyphen_lang), wrap_(w.wrap_hyphen_lang) {
    w.hyphenation_mode = HyphenationMode::Off;
    w.strict_hyphen_lang.reset();
    w.wrap_hyphen_lang.reset();
    endings_.swap(w.protected_endings);
    w.in_long_paragraph = true;
    w.open_stretch = 0;
  }
  ~LongParagraphScope() {
    w_.open_stretch = 0;
    w_.hyphenation_mode = mode_;
    w_.strict_hyphen_lang = strict_;
    w_.wrap_hyphen_lang = wrap_;
    endings_.swap(w_.protected_endings);
    w_.in_long_paragraph = false;
  }
  LongParagraphScope(const LongParagraphScope&) = delete;
  LongParagraphScope& operator=(const LongParagraphScope&) = delete;

 private:
  MainWriter& w_;
  HyphenationMode mode_;
  std::optional<PatternLang> strict_;
  std::optional<PatternLang> wrap_;
  std::vector<PageEndWord> endings_;
};

void append_number(std::string& out, std::uint64_t n) { out.append(std::to_string(n)); }

void write_fresh(MainWriter& w, const std::vector<Inline>& runs) {
  model::QuoteState state;
  write_inlines(w, runs, state);
}

// A paragraph that keeps a page-end word whole may space its letters a little, so that the
// line the word leaves or joins does not take it all in its word spaces.
constexpr std::string_view kKeptWordRelief = "#[#set par(justification-limits: (tracking: (min: -0.01em, max: 0.02em)))\n";

// A paragraph's runs after its mark.
void write_marked(MainWriter& w, const std::vector<Inline>& runs, model::QuoteState& state) {
  std::vector<Inline> prepared = prepare_inlines(w, runs, state);
  if (w.in_long_paragraph) fold_line_breaks(prepared);
  const bool marked = open_marked_paragraph(w, prepared);
  const bool keeps = marked && !w.paragraph->kept.empty();
  // Beside a picture the relief goes round the whole picture block (write_beside_picture): the
  // wrap package cuts the text at the words it finds among the paragraphs' own runs, and a set
  // rule round one paragraph would hide its words in one.
  if (keeps && w.in_wrapped_text) w.wrap_keeps_words = true;
  const bool relieved = keeps && !w.in_wrapped_text;
  // A paragraph citing a note stands in a content block of its own from the first pass on, so
  // that the relief, when a pass gives it, is added inside the block. Put round the paragraph
  // then, the block would be new source round the note, whose place the engine then finds
  // changed: it lays out the later page runs and the paragraphs citing notes anew, and takes
  // another layout iteration, where an edit inside the block costs the paragraph alone.
  const bool blocked = relieved || (marked && !w.in_wrapped_text &&
                                    std::any_of(prepared.begin(), prepared.end(),
                                                [](const Inline& r) { return contains_note(r); }));
  if (relieved) {
    w.out.append(kKeptWordRelief);
  } else if (blocked) {
    w.out.append("#[");
  }
  write_inline_markup(w, prepared);
  if (blocked) w.out.push_back(']');
  if (marked) close_marked_paragraph(w);
}

void write_verse(MainWriter& w, const Block::Verse& verse, bool follows) {
  w.out.append("#verse(");
  if (follows) w.out.append(kFollows);
  std::vector<std::vector<std::uint8_t>> levels;
  std::vector<std::size_t> stanza;
  std::vector<std::uint8_t> stanza_levels;
  bool indented = false;
  for (std::size_t i = 0; i <= verse.lines.size(); ++i) {
    if (i < verse.lines.size() && !verse.lines[i].empty()) {
      stanza.push_back(i);
      const std::uint8_t level = i < verse.indents.size() ? std::min<std::uint8_t>(verse.indents[i], 6) : 0;
      indented = indented || level != 0;
      stanza_levels.push_back(level);
      continue;
    }
    if (stanza.empty()) continue;
    w.out.push_back('(');
    for (std::size_t line : stanza) {
      w.out.push_back('[');
      write_fresh(w, verse.lines[line]);
      w.out.append("], ");
    }
    w.out.append("), ");
    levels.push_back(std::move(stanza_levels));
    stanza.clear();
    stanza_levels.clear();
  }
  if (indented) {
    w.out.append("indents: (");
    for (const auto& stanza_level : levels) {
      w.out.push_back('(');
      for (std::uint8_t level : stanza_level) {
        append_number(w.out, level);
        w.out.append(", ");
      }
      w.out.append("), ");
    }
    w.out.push_back(')');
  }
  w.out.append(")\n\n");
  w.follows_display = true;
}

void write_style_argument(MainWriter& w, std::string_view before) {
  if (!w.section_style) return;
  w.out.append(before);
  w.out.append(*w.section_style);
}

void write_paragraph(MainWriter& w, const Block::Paragraph& p, bool after_centred) {
  if (w.container_depth == 0 && w.current_block && w.opening_after_heading &&
      *w.current_block == *w.opening_after_heading) {
    w.opening_after_heading.reset();
    write_opening_paragraph(w, p.content, true);
    return;
  }
  write_paragraph_form(w, p.content, "]\n\n", [&](const std::vector<Inline>& runs, model::QuoteState& state, bool) {
    const std::string_view align = paragraph_align(w.keep_alignment, p.extra);
    if (!align.empty()) {
      w.out.append("#align(");
      w.out.append(align);
      w.out.append(")[#set par(first-line-indent: 0em, justify: false)\n");
      write_marked(w, runs, state);
      w.out.append("]\n\n");
      w.after_centred = align == "center";
    } else if (after_centred) {
      w.out.append("#[#set par(first-line-indent: 0em)\n");
      write_marked(w, runs, state);
      w.out.append("]\n\n");
    } else {
      write_marked(w, runs, state);
      w.out.append("\n\n");
    }
  });
}

bool opens_run(const Block& b) {
  if (const auto* h = b.get_if<Block::Heading>()) return h->level >= 2;
  if (const auto* i = b.get_if<Block::Image>()) return i->placement == Placement::Inline || i->placement == Placement::Beside;
  return !b.is<model::Table>() && !b.is<Block::PageBreak>();
}

bool is_full_page_picture(const Block& b) {
  const auto* i = b.get_if<Block::Image>();
  return i && (i->placement == Placement::Page || i->placement == Placement::Bleed);
}

}  // namespace

bool is_long_paragraph(const std::vector<Inline>& runs) {
  // The paragraph's own text: notes are set as paragraphs of their own.
  std::uint64_t characters = 0;
  std::vector<const std::vector<Inline>*> pending{&runs};
  while (!pending.empty()) {
    const std::vector<Inline>* list = pending.back();
    pending.pop_back();
    for (const Inline& run : *list) {
      if (const auto* text = run.get_if<Inline::Text>()) {
        characters += char_count(text->text);
        if (characters > kLongParagraphCharacters) return true;
      } else if (const auto* children = children_of(run)) {
        pending.push_back(children);
      }
    }
  }
  return false;
}

namespace {

// The runs as the engine's walk meets them: one for each run, and more for a link (its start
// and end) and a note (its start and end and its marker's link and number).
std::uint64_t piece_count(const std::vector<Inline>& runs) {
  constexpr std::uint64_t kLinkPieces = 3, kNotePieces = 6;
  std::uint64_t pieces = 0;
  std::vector<const std::vector<Inline>*> pending{&runs};
  while (!pending.empty()) {
    const std::vector<Inline>* list = pending.back();
    pending.pop_back();
    for (const Inline& run : *list) {
      pieces += run.is<Inline::Footnote>() ? kNotePieces : run.is<Inline::Link>() ? kLinkPieces : 1;
      if (const auto* children = children_of(run)) pending.push_back(children);
    }
  }
  return pieces;
}

// The runs in pieces of about kLongParagraphPieces runs (the breaks put into stretches without
// one count too), each cut after a space or inside such a stretch, where a line ends without a
// hyphen anyway; one piece when they are fewer or hold no place to cut at.
std::vector<std::vector<Inline>> long_paragraph_pieces(const std::vector<Inline>& runs) {
  std::vector<std::vector<Inline>> out;
  const std::string text = model::plain_text(runs);
  const std::uint64_t pieces = piece_count(runs) + forced_break_pieces(text);
  if (pieces <= kLongParagraphPieces) {
    out.push_back(runs);
    return out;
  }
  const std::uint64_t parts = (pieces + kLongParagraphPieces - 1) / kLongParagraphPieces;
  const std::uint64_t step = char_count(text) / parts + 1;
  std::vector<std::uint64_t> lengths;
  std::uint64_t index = 0, last_cut = 0, unbroken = 0;
  for (const base::unicode::Utf8Char c : base::unicode::Utf8Chars(text)) {
    ++index;
    unbroken = line_breaks_after(c.code_point) ? 0 : unbroken + 1;
    if ((c.code_point == U' ' || unbroken > kLongestUnbroken) && index - last_cut >= step) {
      lengths.push_back(index - last_cut);
      last_cut = index;
    }
  }
  // Run by run, splitting only the runs a cut falls in, so that the paragraph is copied once.
  std::vector<Inline> piece;
  auto cut = lengths.begin();
  std::uint64_t left = cut != lengths.end() ? *cut : 0;  // characters until the next cut
  for (const Inline& run : runs) {
    std::vector<Inline> rest{run};
    std::uint64_t count = char_count(model::plain_text(rest));
    while (cut != lengths.end() && count >= left) {
      auto [head, tail] = split_inlines(rest, left);
      piece.insert(piece.end(), std::make_move_iterator(head.begin()), std::make_move_iterator(head.end()));
      out.push_back(std::exchange(piece, {}));
      rest = std::move(tail);
      count -= left;
      left = ++cut != lengths.end() ? *cut : 0;
    }
    if (cut != lengths.end()) left -= count;
    piece.insert(piece.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  }
  if (!piece.empty() || out.empty()) out.push_back(std::move(piece));
  return out;
}

}  // namespace

void write_paragraph_form(MainWriter& w, const std::vector<Inline>& runs, std::string_view close,
                          const ParagraphWrite& write) {
  model::QuoteState state;
  if (w.in_long_paragraph || !is_long_paragraph(runs)) return write(runs, state, false);
  w.out.append(kLongParagraphRules);
  {
    LongParagraphScope scope(w);
    const std::vector<std::vector<Inline>> pieces = long_paragraph_pieces(runs);
    if (pieces.size() > 1) w.out.append(kLongParagraphJoin);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) w.out.append(i == 1 ? kLongParagraphSecond : kLongParagraphNext);
      write(pieces[i], state, i > 0);
    }
  }
  w.out.append(close);
}

void fold_line_breaks(std::vector<Inline>& runs) {
  std::vector<Inline> out;
  out.reserve(runs.size());
  for (Inline& run : runs) {
    const bool line_break = run.is<Inline::LineBreak>();
    if (!line_break && !run.is<Inline::Text>()) {
      out.push_back(std::move(run));
      continue;
    }
    auto* last = out.empty() ? nullptr : out.back().get_if<Inline::Text>();
    if (last == nullptr) {
      out.push_back(line_break ? Inline{Inline::Text{"\n"}} : std::move(run));
    } else if (line_break) {
      last->text.push_back('\n');
    } else {
      last->text.append(run.get_if<Inline::Text>()->text);
    }
  }
  runs = std::move(out);
}

std::string_view paragraph_align(bool keep_alignment, const model::ExtraMap& extra) {
  if (!keep_alignment) return {};
  auto it = extra.find("align");
  if (it == extra.end() || !it->second.is_string()) return {};
  if (it->second.as_string() == "center") return "center";
  if (it->second.as_string() == "right") return "right";
  return {};
}

void write_block(MainWriter& w, const Block& block) {
  const bool follows = w.follows_display;
  const bool after_centred = w.after_centred;
  w.follows_display = false;
  w.after_centred = false;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Block::Paragraph>) {
          write_paragraph(w, v, after_centred);
        } else if constexpr (std::is_same_v<T, Block::Heading>) {
          w.out.append("#subheading(level: ");
          append_number(w.out, v.level);
          write_style_argument(w, ", style: ");
          w.out.append(")[");
          write_fresh(w, v.content);
          w.out.append("]\n\n");
        } else if constexpr (std::is_same_v<T, Block::SceneBreak>) {
          w.out.append("#scene-break(");
          write_style_argument(w, "style: ");
          w.out.append(")\n\n");
        } else if constexpr (std::is_same_v<T, Block::BlockQuote>) {
          w.out.append(follows ? "#block-quote(follows: true)[\n" : "#block-quote[\n");
          ++w.container_depth;
          for (const Block& inner : v.blocks) write_block(w, inner);
          --w.container_depth;
          w.out.append("]\n\n");
          w.follows_display = true;
        } else if constexpr (std::is_same_v<T, Block::Verse>) {
          write_verse(w, v, follows);
        } else if constexpr (std::is_same_v<T, Block::Image>) {
          w.out.append("#image-block(");
          write_picture_args(w, v, false);
          w.out.append(")\n\n");
        } else if constexpr (std::is_same_v<T, Block::List>) {
          write_list(w, v, follows);
        } else if constexpr (std::is_same_v<T, model::Table>) {
          // A table that writes nothing leaves the next block what this one found.
          if (!write_table(w, v, follows)) {
            w.follows_display = follows;
            w.after_centred = after_centred;
          }
        } else if (w.container_depth == 0 && !w.in_columns_block) {
          // The engine refuses page breaks inside quotes, lists, notes and column runs; there
          // the break is left out rather than failing the whole book.
          w.out.append("#pagebreak(weak: true)\n");
        }
      },
      block.value);
}

void write_picture_args(MainWriter& w, const Block::Image& picture, bool named) {
  Placement p = picture.placement;
  if (p == Placement::Beside && w.in_columns_block) p = Placement::Inline;
  if ((p == Placement::Page || p == Placement::Bleed) && w.container_depth != 0) p = Placement::Inline;
  const std::string path = "/assets/" + (is_asset_id(picture.asset) ? picture.asset : std::string(".missing"));
  if (named) w.out.append("data: ");
  w.out.append("read(");
  append_typst_string(w.out, path);
  w.out.append(", encoding: none), alt: ");
  if (picture.alt.empty()) {
    w.out.append("none");
  } else {
    append_typst_string(w.out, picture.alt);
  }
  w.out.append(", caption: ");
  if (picture.caption) {
    w.out.push_back('[');
    write_fresh(w, *picture.caption);
    w.out.push_back(']');
  } else {
    w.out.append("none");
  }
  if (w.current_block) {
    w.out.append(", at: (");
    append_number(w.out, w.current_block->first);
    w.out.append(", ");
    append_number(w.out, w.current_block->second);
    w.out.push_back(')');
  }
  if (picture.width && p != Placement::Bleed) {
    const bool beside = picture.placement == Placement::Beside;
    const std::uint8_t width = std::clamp<std::uint8_t>(*picture.width, beside ? 25 : 10, beside ? 50 : 100);
    w.out.append(", width: ");
    append_number(w.out, width);
    w.out.push_back('%');
  }
  if (p != Placement::Inline) {
    w.out.append(", placement: \"");
    w.out.append(model::kPlacementNames[static_cast<std::size_t>(p)]);
    w.out.push_back('"');
  }
  if (p == Placement::Beside && picture.side != model::Side::Outside) {
    w.out.append(", side: \"");
    w.out.append(model::kSideNames[static_cast<std::size_t>(picture.side)]);
    w.out.push_back('"');
  }
}

std::size_t write_beside_picture(MainWriter& w, const Block::Image& picture, std::span<const Block> following,
                                 bool indent_first) {
  std::size_t n = 0;
  std::uint64_t characters = 0;
  while (n < following.size()) {
    const auto* p = following[n].get_if<Block::Paragraph>();
    if (!p) break;
    characters += char_count(model::plain_text(p->content));
    ++n;
    if (characters > 1499) break;
  }
  const std::size_t block_at = w.out.size();
  w.out.append("#image-block(");
  write_picture_args(w, picture, false);
  if (n > 0 && indent_first) w.out.append(", indent-first: true");
  w.out.push_back(')');
  w.follows_display = false;
  if (n > 0) {
    w.out.push_back('[');
    w.in_wrapped_text = true;
    w.wrap_caption_letters = picture.caption ? mark_letters(model::plain_text(*picture.caption)) : 0;
    w.wrap_keeps_words = false;
    for (std::size_t i = 0; i < n; ++i) write_block(w, following[i]);
    w.in_wrapped_text = false;
    w.out.push_back(']');
    if (w.wrap_keeps_words) {
      w.out.insert(block_at, kKeptWordRelief);
      w.out.push_back(']');
    }
  }
  w.out.append("\n\n");
  return n;
}

namespace {

void write_opening_body(MainWriter& w, const std::vector<Inline>& prepared, bool after_heading) {
  const std::string text = model::plain_text(prepared);
  const auto span = model::lead_in_span(text);
  auto plain = [&] {
    const bool marked = open_marked_paragraph(w, prepared);
    write_inline_markup(w, prepared);
    if (marked) close_marked_paragraph(w);
    w.out.append("\n\n");
  };
  if (!span) return plain();
  auto [initial_head, rest] = split_inlines(prepared, char_count(std::string_view(text).substr(0, span->initial_end)));
  if (!std::all_of(initial_head.begin(), initial_head.end(), [](const Inline& r) { return inline_is_simple(r); })) {
    return plain();
  }
  const std::size_t lead_end = std::max(span->lead_in_end, span->initial_end);
  auto [lead, body] = split_inlines(
      rest, char_count(std::string_view(text).substr(span->initial_end, lead_end - span->initial_end)));
  auto redacted = [](const std::vector<Inline>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const Inline& r) { return contains_redacted(r); });
  };
  if (redacted(initial_head) || redacted(lead)) return plain();
  // A lead-in without a place to break a line (the paragraph's first word runs on for pages)
  // is no lead-in: set plainly, its text gets the breaks it lacks.
  if (has_long_run(std::string_view(text).substr(0, lead_end), unbroken_limit(w))) return plain();
  const std::string initial_text = model::plain_text(initial_head);
  if (initial_text.empty()) return plain();
  std::size_t last = initial_text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(initial_text[last]) & 0xC0) == 0x80) --last;

  w.out.append("#opening-paragraph(");
  append_typst_string(w.out, std::string_view(initial_text).substr(last));
  write_style_argument(w, ", style: ");
  if (last > 0) {
    w.out.append(", quote: ");
    append_typst_string(w.out, std::string_view(initial_text).substr(0, last));
  }
  if (after_heading) w.out.append(", after-heading: true");
  if (!lead.empty()) {
    const auto* single = lead.size() == 1 ? lead[0].get_if<Inline::Text>() : nullptr;
    if (single && !needs_text_pieces(w, single->text)) {
      w.out.append(", lead: ");
      append_typst_string(w.out, single->text);
    } else {
      w.out.append(", lead: [");
      write_inline_markup(w, lead);
      w.out.push_back(']');
    }
  }
  w.out.append(")[");
  // The mark opens the body: the initial and the lead stand before it.
  const bool marked = open_marked_paragraph(w, body);
  write_inline_markup(w, body);
  if (marked) close_marked_paragraph(w);
  w.out.append("]\n\n");
}

void write_opening_markup(MainWriter& w, const std::vector<Inline>& content, bool after_heading,
                          model::QuoteState& state) {
  std::vector<Inline> prepared = prepare_inlines(w, content, state);
  if (w.in_long_paragraph) fold_line_breaks(prepared);
  write_opening_body(w, prepared, after_heading);
}

}  // namespace

void write_opening_paragraph(MainWriter& w, const std::vector<Inline>& content, bool after_heading) {
  write_paragraph_form(w, content, "]\n\n", [&](const std::vector<Inline>& runs, model::QuoteState& state, bool next) {
    if (!next) return write_opening_markup(w, runs, after_heading, state);
    write_inlines(w, runs, state);
    w.out.append("\n\n");
  });
}

void write_section_body(MainWriter& w, std::uint64_t section, std::uint64_t first_block,
                        std::span<const Block> blocks, bool indent_first, const std::vector<Inline>* pending) {
  bool columns = w.columns_mode;
  // The held-back opening paragraph opens the first column run; should no run open, it is
  // written before the block that comes instead, so that it is never lost.
  auto flush_pending = [&] {
    if (!pending) return;
    w.current_block = BlockPlace{section, first_block - 1};
    write_opening_paragraph(w, *pending, false);
    pending = nullptr;
  };
  std::size_t k = 0;
  while (k < blocks.size()) {
    const Block& b = blocks[k];
    if (columns && opens_run(b)) {
      std::size_t end = k + 1;
      while (end < blocks.size() && opens_run(blocks[end])) ++end;
      w.out.append("#columns-block[\n");
      w.in_columns_block = true;
      w.follows_display = false;
      flush_pending();
      for (std::size_t j = k; j < end; ++j) {
        w.current_block = BlockPlace{section, first_block + j};
        write_block(w, blocks[j]);
      }
      w.in_columns_block = false;
      w.out.append("]\n\n");
      w.follows_display = false;
      k = end;
      continue;
    }
    flush_pending();
    w.current_block = BlockPlace{section, first_block + k};
    if (const auto* h = b.get_if<Block::Heading>(); h && w.columns_under_subheadings && h->level <= 1) columns = true;
    if (const auto* picture = b.get_if<Block::Image>(); picture && picture->placement == Placement::Beside) {
      bool indent = indent_first;
      for (std::size_t j = k; j-- > 0;) {
        const Block& earlier = blocks[j];
        if (is_full_page_picture(earlier) || (w.figure_float && earlier.is<Block::Image>())) continue;
        indent = earlier.is<Block::Paragraph>();
        break;
      }
      k += 1 + write_beside_picture(w, *picture, blocks.subspan(k + 1), indent);
      continue;
    }
    write_block(w, b);
    ++k;
  }
  flush_pending();
  w.current_block.reset();
}

}  // namespace marrowleaf::typeset
