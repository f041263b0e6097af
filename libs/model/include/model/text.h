// Typographic punctuation applied when a book is typeset or exported (the stored book keeps the
// author's characters): quotation marks, apostrophes, dashes, ellipses, German no-break spaces,
// and the spans of a paragraph's initial and lead-in words. All work on characters, not bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marrowleaf::model {

// The quotation marks and dash style of one language.
struct QuoteStyle {
  char32_t open_double;
  char32_t close_double;
  char32_t open_single;
  char32_t close_single;
  bool spaced_dashes;  // on: spaced en dash; off: closed-up em dash
  bool operator==(const QuoteStyle&) const = default;
};

// The three styles that typesetting and the e-book export choose from.
inline constexpr QuoteStyle kQuotesDefault{U'\u201C', U'\u201D', U'\u2018', U'\u2019', false};
inline constexpr QuoteStyle kQuotesGerman{U'\u201E', U'\u201C', U'\u201A', U'\u2018', true};
inline constexpr QuoteStyle kQuotesGermanGuillemets{U'\u00BB', U'\u00AB', U'\u203A', U'\u2039', true};

// Carried across the text runs of one paragraph, heading or title, in order; a fresh state
// (value-initialised) starts each of them.
struct QuoteState {
  std::optional<char32_t> previous;  // the last character emitted
  bool in_single = false;
  bool in_double = false;
  bool operator==(const QuoteState&) const = default;
};

// Quotation marks, apostrophes, dashes and ellipses of one text run; updates the state.
std::string smart_punctuation(std::string_view text, QuoteState& state, const QuoteStyle& style);

// White space or one of ,.;:)]?! — or a straight quote whose quotation is open.
bool is_closing_punctuation(bool in_single, bool in_double, char32_t c);

// No-break spaces inside German abbreviations and between numbers and what they count.
std::string german_no_break_spaces(std::string_view text);

// smart_punctuation, then German no-break spaces when `language` is exactly "de" (callers pass
// the primary language).
std::string typographic_text(std::string_view text, QuoteState& state, std::string_view language,
                             const QuoteStyle& style);

// Byte offsets into a paragraph's text: the initial ends at `initial_end` (opening marks
// included), the lead-in (the first three words) at `lead_in_end`.
struct LeadInSpan {
  std::size_t initial_end;
  std::size_t lead_in_end;
  bool operator==(const LeadInSpan&) const = default;
};

// None when the text holds no letter or number.
std::optional<LeadInSpan> lead_in_span(std::string_view text);

}  // namespace marrowleaf::model
