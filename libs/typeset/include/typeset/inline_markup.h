// Inline runs as Typst markup: typographic preparation (quotation marks, dashes, German
// no-break spaces, the author's soft hyphens), one markup form per inline kind, running text as
// string literals, and the hyphenation controls word by word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/inline.h"
#include "model/text.h"
#include "typeset/literals.h"
#include "typeset/main_file.h"

namespace marrowleaf::typeset {

// Smart punctuation (fresh quotation state), German no-break spaces for "de", and the author's
// soft hyphens removed when hyphenation is off.
std::string prepare_text(const MainWriter& writer, std::string_view text);

// Without U+00AD when the mode is off, unchanged otherwise.
std::string strip_soft_hyphens(HyphenationMode mode, std::string_view text);

std::vector<model::Inline> prepare_inlines(const MainWriter& writer, const std::vector<model::Inline>& runs,
                                           model::QuoteState& state);
// Appends the markup of runs already prepared.
void write_inline_markup(MainWriter& writer, const std::vector<model::Inline>& runs);
// prepare_inlines, then write_inline_markup.
void write_inlines(MainWriter& writer, const std::vector<model::Inline>& runs, model::QuoteState& state);

// The byte ranges of a text run written with hyphenation switched off, sorted and merged.
std::vector<ByteRange> no_hyphen_ranges(const MainWriter& writer, std::string_view text);

// Redacted text, or a container holding it at any depth.
bool contains_redacted(const model::Inline& run);
// A note, or a container holding one at any depth.
bool contains_note(const model::Inline& run);
// False when the run is or holds a footnote or a line break.
bool inline_is_simple(const model::Inline& run);

// The most characters a stretch without a break may hold where the writer is (in a run of
// columns or not) before breaks are put in.
std::uint64_t unbroken_limit(const MainWriter& writer);

// Whether a text run is written as more than one string literal: it holds soft hyphens, em
// dashes that get a word joiner, no-hyphen ranges, soft hyphens for wrapped text or a stretch
// without a break.
bool needs_text_pieces(const MainWriter& writer, std::string_view text);

}  // namespace marrowleaf::typeset
