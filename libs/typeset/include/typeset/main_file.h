// The context of the main-file writer (MainWriter): language, quotation marks, hyphenation,
// design switches and the lists sections select from, with the writer's own state; and the
// section pieces it asks for: edge strips, opener pictures, splitting inline content, and the
// literal lists of notices and addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/book.h"
#include "model/text.h"
#include "typeset/design.h"
#include "typeset/hyphenation.h"
#include "typeset/options.h"
#include "typeset/page_end_word.h"
#include "typeset/page_setup.h"
#include "typeset/scopes.h"

namespace marrowleaf::typeset {

enum class HyphenationMode : std::uint8_t { Off = 0, Own = 1, Automatic = 2 };

// (section index, block index within the section).
using BlockPlace = std::pair<std::uint64_t, std::uint64_t>;

// The marked paragraph being written: its number and the letter offsets at which the words it
// keeps whole begin.
struct MarkedParagraph {
  std::uint64_t number = 0;
  std::vector<std::uint64_t> kept;
};

struct MainWriter {
  std::string out;
  std::string lang = "en";  // primary language subtag, lower case
  model::QuoteStyle quote_style = model::kQuotesDefault;

  HyphenationMode hyphenation_mode = HyphenationMode::Automatic;
  std::uint64_t hyphen_left = 0;   // the parameters' values, 0 when absent or negative
  std::uint64_t hyphen_right = 0;
  // Set when the book's values ask for more letters around a break than the patterns keep: the
  // writer then blocks the breaks the engine would otherwise make.
  std::optional<PatternLang> strict_hyphen_lang;
  // The patterns that apply whenever hyphenation is automatic; also used for the soft hyphens
  // of text wrapped around a picture.
  std::optional<PatternLang> wrap_hyphen_lang;
  std::uint64_t hyphen_left_min = 0;
  std::uint64_t hyphen_right_min = 0;
  // Whether the style layer lets the engine hyphenate the text being written (not in centred
  // books, nor on the display pages that set their text without hyphenation).
  bool hyphenates_here = true;
  std::vector<PageEndWord> protected_endings;
  // Paragraphs carry a numbered mark by which the run finds where a page-end word stands; only
  // in passes that may be followed by a page-end pass.
  bool paragraph_marks = false;
  // Each note's text begins with a numbered key by which the run finds where the note and its
  // mark stand; in every pass of a whole book.
  bool note_keys = false;

  bool figure_float = false;
  bool strips_on = false;       // some section shows an edge strip
  bool chapter_strips = false;  // the book-scope edge-strip value is true
  bool keep_alignment = true;
  bool columns_under_subheadings = false;
  bool columns_all = false;

  std::vector<PictureEntry> opener_pictures;
  std::vector<StripItem> strip_items;
  ParamList book_params;         // the design's book-scope values
  SectionParams section_params;  // per-section effective values
  double margin_inside = 0;
  double margin_outside = 0;
  std::optional<PreviewWindow> preview_window;

  // State of the writers.
  std::optional<BlockPlace> current_block;
  std::optional<BlockPlace> opening_after_heading;
  std::optional<std::string> section_style;
  std::uint32_t list_depth = 0;
  std::uint32_t container_depth = 0;
  bool in_wrapped_text = false;
  std::uint64_t wrap_caption_letters = 0;  // of the picture the wrapped text stands beside
  bool wrap_keeps_words = false;           // a paragraph of the wrapped text keeps a page-end word whole
  bool in_long_paragraph = false;  // set line by line and without hyphenation
  bool columns_mode = false;
  bool in_columns_block = false;
  bool follows_display = false;
  bool after_centred = false;
  bool strip_margins_on = false;
  std::uint64_t next_paragraph = 0;
  std::uint64_t next_note = 0;
  std::optional<MarkedParagraph> paragraph;
  // A stretch of text without a place to break a line gets breaks put in when it holds more
  // characters than a line of the text block (of a column in a run of columns) about holds.
  std::uint64_t unbroken_limit = 64;
  std::uint64_t column_unbroken_limit = 64;
  // Runs of text that offer no line break get breaks put in; the characters of the longest.
  std::uint64_t emergency_breaks = 0;
  std::uint64_t longest_unbroken = 0;
  // In a long paragraph set as pieces: the characters of the stretch without a break that the
  // piece written last ended in, when it was given breaks (the next piece goes on with it).
  std::uint64_t open_stretch = 0;

  mutable SyllableCache syllables;  // pattern breaks of the words met so far
};

// The generation state of one pass goes by both names.
using Generator = MainWriter;

// The context of one pass, its output empty (room reserved).
MainWriter main_writer(const model::Book& book, const ParamList& values, const SectionParams& sections,
                       const PageSetup& setup, const std::optional<PreviewWindow>& window,
                       const std::vector<PageEndWord>& page_end_words);

// Appends the whole main document to the writer's output.
void write_main_typ(MainWriter& writer, const model::Book& book, const PageSetup& setup);

// The Typst dictionary of a section's own values that differ from the book's (opener width and
// edge strip left out), or none.
std::optional<std::string> section_style_dict(const SectionParams& params, const ParamList& book, std::size_t index);

// The context built and the whole main file written.
std::string build_main_typ(const model::Book& book, const ParamList& values, const SectionParams& sections,
                           const PageSetup& setup, const std::optional<PreviewWindow>& window,
                           const std::vector<PageEndWord>& page_end_words);

// True when some section shows an edge strip (the book-scope switch for chapters, a section's
// own Boolean "edge-strip" deciding for it).
bool any_section_strip(const std::vector<model::Section>& sections, const ParamList& book,
                       const std::vector<ParamList>& per_section);

// Indices into the strip items that a section's stored values select, at most five.
std::vector<std::size_t> section_strip_items(const model::ParamMap& style, const std::vector<StripItem>& items);

struct OpenerChoice {
  enum class Mode { Default, None, Named };
  Mode mode = Mode::Default;
  std::size_t index = 0;             // named: position in the opener pictures
  std::optional<std::int64_t> width; // percent, 10 to 60
  bool operator==(const OpenerChoice&) const = default;
};
OpenerChoice opener_image(const model::ParamMap& style, const std::vector<PictureEntry>& pictures);

struct OpenerPicture {
  std::optional<std::string> asset;
  std::int64_t width = 0;
  bool operator==(const OpenerPicture&) const = default;
};
// For each section its opener picture and width; `default_width` stands for sections without
// their own.
std::vector<OpenerPicture> opener_images(const std::vector<model::Section>& sections,
                                         const std::vector<PictureEntry>& pictures, std::int64_t default_width);

// Head holds the first n characters, tail the rest; formatting kept on both sides.
std::pair<std::vector<model::Inline>, std::vector<model::Inline>> split_inlines(
    const std::vector<model::Inline>& inlines, std::uint64_t n);
// The same kind of inline with other children (a link keeps its address); text, footnote and
// line break are copied unchanged.
model::Inline rebuild_inline(const model::Inline& inline_run, std::vector<model::Inline> children);
// Text, and containers of only plain runs.
bool is_plain_inline(const model::Inline& inline_run);

// Prepared string literals: one per paragraph (pieces between blank lines, white space folded)
// or per line (trimmed, empty lines skipped) of the text; none for a missing text.
std::vector<std::string> paragraph_literals(const std::optional<std::string>& text, const MainWriter& writer);
std::vector<std::string> line_literals(const std::optional<std::string>& text, const MainWriter& writer);

}  // namespace marrowleaf::typeset
