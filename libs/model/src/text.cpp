// Typographic punctuation: one pass over a text run with one character of look-behind (carried
// in QuoteState across runs) and at most three of look-ahead; German no-break spaces; the
// initial and lead-in spans of a paragraph.
#include "model/text.h"

#include <array>

#include "base/unicode.h"

namespace marrowleaf::model {

namespace {

using base::unicode::append_utf8;
using base::unicode::decode_utf8;
using base::unicode::is_alphabetic;
using base::unicode::is_ascii_digit;
using base::unicode::is_letter_or_number;
using base::unicode::is_number;
using base::unicode::is_white_space;
using base::unicode::Utf8Char;

constexpr char32_t kSoftHyphen = 0x00AD;
constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr char32_t kNarrowNoBreakSpace = 0x202F;
constexpr char32_t kEnDash = 0x2013;
constexpr char32_t kEmDash = 0x2014;
constexpr char32_t kApostrophe = 0x2019;
constexpr char32_t kEllipsis = 0x2026;

// U+2019 is in the list, so an apostrophe counts as a quotation mark as well when before_emitting
// looks for neighbouring marks.
bool is_quotation_mark(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D: case 0x201E:
    case 0x2039: case 0x203A: case 0x00AB: case 0x00BB:
      return true;
    default:
      return false;
  }
}

bool is_dash(char32_t c) { return c == kEnDash || c == kEmDash; }
// The slash is treated like a bracket, so a quotation mark right after it opens.
bool is_open_bracket(char32_t c) { return c == U'(' || c == U'/' || c == U'[' || c == U'{'; }
bool is_opening_context(char32_t c) { return is_white_space(c) || is_open_bracket(c) || is_dash(c); }

// The converter of one call of smart_punctuation: input, output and the look-behind.
class Converter {
 public:
  // Works on a copy of the look-behind; the state's own `previous` stays as the last run left it
  // until run() ends, and dash_run relies on that.
  Converter(std::string_view text, QuoteState& state, const QuoteStyle& style)
      : text_(text), state_(state), style_(style), previous_(state.previous) {
    out_.reserve(text.size() + 8);
  }

  std::string run() {
    std::size_t pos = 0;
    while (pos < text_.size()) pos = step(pos);
    // Written back only now, so that the next run sees this run's last character. An empty text
    // leaves it unchanged.
    state_.previous = previous_;
    return std::move(out_);
  }

 private:
  // Handles the character at `pos`; returns where the walk goes on.
  std::size_t step(std::size_t pos) {
    // The look-ahead sees through soft hyphens: a hyphenation hint between two characters does not
    // hide the second from the rules below.
    const Utf8Char c = decode_utf8(text_, pos);
    const std::size_t after = pos + c.length;
    const std::size_t next_pos = skip_soft_hyphens(after);
    const std::optional<char32_t> next = char_at(next_pos);
    switch (c.code_point) {
      case kSoftHyphen:
        // Copied without becoming the look-behind, so the character after a soft hyphen is judged
        // by the one before it.
        out_.append(text_.substr(c.offset, c.length));
        return after;
      case U'"':
        double_quote();
        return after;
      case U'\'':
        apostrophe(next);
        return after;
      case U'-':
        if (next == U'-') return dash_run(next_pos);
        // With spaced dashes a lone hyphen between spaces is a dash: in "a - b" the first space
        // becomes a no-break space and the hyphen an en dash, so a line cannot begin with the
        // dash.
        if (style_.spaced_dashes && previous_ == U' ' && next == U' ') {
          end_space_as_no_break();
          emit(kEnDash);
          return after;
        }
        break;
      case U'.':
        if (next == U'.') {
          // A full stop is one byte long, so +1 steps past it. Three become one ellipsis, two are
          // copied as they are, and in a row of four the last is handled on its own.
          const std::size_t third = skip_soft_hyphens(next_pos + 1);
          if (char_at(third) == U'.') {
            emit(kEllipsis);
            return third + 1;
          }
        }
        break;
      case kEnDash:
      case kEmDash:
        // A dash already in the text keeps its form; only the space before it is bound, and only
        // if the text ends or white space or closing punctuation follows.
        if (previous_ == U' ' &&
            (!next || is_closing_punctuation(state_.in_single, state_.in_double, *next))) {
          end_space_as_no_break();
        }
        break;
      default:
        break;
    }
    copy(c);
    return after;
  }

  // Opens at the start, after white space, a bracket or an opening single mark, and closes
  // otherwise. After a dash the state decides: inside a quotation, as in "Wait–", the mark closes.
  // Closing also ends any single quotation still open within.
  void double_quote() {
    const bool opens = !previous_ || is_white_space(*previous_) || is_open_bracket(*previous_) ||
                       *previous_ == style_.open_single || (is_dash(*previous_) && !state_.in_double);
    if (opens) {
      emit(style_.open_double);
      state_.in_double = true;
    } else {
      emit(style_.close_double);
      state_.in_double = false;
      state_.in_single = false;
    }
  }

  // Tells an apostrophe from a single quotation mark. '90s at the start or after a space, don't,
  // and 1980's give an apostrophe. After a letter with no word following, dogs' gives an
  // apostrophe outside a single quotation but a closing mark inside one.
  void apostrophe(std::optional<char32_t> next) {
    const bool digit_next = next && is_ascii_digit(*next);
    const bool word_next = next && is_letter_or_number(*next);
    bool opens = false;
    if (!previous_) {
      if (digit_next) return emit(kApostrophe);
      opens = true;
    } else {
      const char32_t p = *previous_;
      if (is_opening_context(p) && digit_next) return emit(kApostrophe);
      if (is_alphabetic(p) && (word_next || !state_.in_single)) return emit(kApostrophe);
      if (is_number(p) && word_next) return emit(kApostrophe);
      opens = is_white_space(p) || is_open_bracket(p) || p == style_.open_double ||
              (is_dash(p) && !state_.in_single);
    }
    if (opens) {
      emit(style_.open_single);
      state_.in_single = true;
    } else {
      emit(style_.close_single);
      state_.in_single = false;
    }
  }

  // Two or three hyphens, the second at `second`.
  std::size_t dash_run(std::size_t second) {
    // Takes in the hyphens and the spaces on both sides, so "a -- b" and "a--b" come out alike: an
    // em dash without spaces, or in the spaced style a no-break space, an en dash and a space. A
    // fourth hyphen is left for the next step.
    std::size_t end = second + 1;
    const std::size_t third = skip_soft_hyphens(end);
    if (char_at(third) == U'-') end = third + 1;
    while (end < text_.size() && text_[end] == ' ') ++end;
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (!style_.spaced_dashes) {
      emit(kEmDash);
      return end;
    }
    // True when nothing has been written and the run before, if any, ended in white space; a dash
    // there gets no space in front. This needs the look-behind from before this call, hence
    // `state_.previous`.
    const bool opens_paragraph =
        out_.empty() && (!state_.previous || is_white_space(*state_.previous));
    if (!opens_paragraph) append_utf8(out_, kNoBreakSpace);
    emit(kEnDash);
    // At the end of the text the space stays: the next run continues the sentence.
    const std::optional<char32_t> following = char_at(end);
    // Before closing punctuation the space is left out. A closing double mark after "--" thus
    // meets the dash directly with the quotation still open, and so closes.
    if (!following || !is_closing_punctuation(state_.in_single, state_.in_double, *following)) {
      emit(U' ');
    }
    return end;
  }

  void end_space_as_no_break() {
    // A space at the end of the previous run is not in `out_` and stays an ordinary one.
    if (!out_.empty() && out_.back() == ' ') {
      out_.pop_back();
      append_utf8(out_, kNoBreakSpace);
    }
  }

  void before_emitting(char32_t c) {
    // Two marks in a row are kept apart by a narrow no-break space, also across runs. That space
    // is not recorded as the look-behind, so double_quote still sees an opening single mark right
    // before it.
    if (is_quotation_mark(c) && previous_ && is_quotation_mark(*previous_)) {
      append_utf8(out_, kNarrowNoBreakSpace);
    }
    previous_ = c;
  }

  void emit(char32_t c) {
    before_emitting(c);
    append_utf8(out_, c);
  }

  // Copies the input's own bytes, so that ill-formed UTF-8 passes through unchanged.
  void copy(const Utf8Char& c) {
    before_emitting(c.code_point);
    out_.append(text_.substr(c.offset, c.length));
  }

  std::size_t skip_soft_hyphens(std::size_t pos) const {
    while (pos < text_.size()) {
      const Utf8Char c = decode_utf8(text_, pos);
      if (c.code_point != kSoftHyphen) break;
      pos += c.length;
    }
    return pos;
  }

  // Empty at the end of this text, even when another run follows; the rules then decide without a
  // next character.
  std::optional<char32_t> char_at(std::size_t pos) const {
    if (pos >= text_.size()) return std::nullopt;
    return decode_utf8(text_, pos).code_point;
  }

  std::string_view text_;
  QuoteState& state_;
  const QuoteStyle& style_;
  std::optional<char32_t> previous_;
  std::string out_;
};

constexpr std::array<std::string_view, 10> kGermanAbbreviations = {
    "z. B.", "d. h.", "u. a.", "o. \xC3\x84.", "u. \xC3\x84.",
    "v. a.", "s. o.", "s. u.", "z. T.", "i. d. R.",
};

constexpr std::string_view kNoBreakSpaceUtf8 = "\xC2\xA0";

// `from` must not be empty, or the search would never advance. Inserted text is not searched
// again, since the scan runs over the original.
std::string replace_all(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out.append(to);
    done = at + from.size();
  }
  out.append(text, done);
  return out;
}

// Whether the U+0020 space at byte `at` (> 0) of `text` is to become a no-break space.
bool binds_to_neighbours(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return false;
  const char32_t n = decode_utf8(text, at + 1).code_point;
  const std::string_view before = text.substr(0, at);
  // Keeps a number with its reference, as in "S. 12", "Nr. 5" or a section sign and its number.
  if (is_ascii_digit(n) &&
      (before.ends_with("S.") || before.ends_with("Nr.") || before.ends_with("\xC2\xA7"))) {
    return true;
  }
  // Keeps a number with the word after it: the space in "10 km" binds, the one in "10 20" does
  // not. `before` is not empty, because `at` is above 0.
  return is_ascii_digit(static_cast<unsigned char>(before.back())) && is_alphabetic(n);
}

}  // namespace

std::string smart_punctuation(std::string_view text, QuoteState& state, const QuoteStyle& style) {
  return Converter(text, state, style).run();
}

bool is_closing_punctuation(bool in_single, bool in_double, char32_t c) {
  // Straight quotation marks count as closing only while a quotation of their kind is open; white
  // space always counts.
  switch (c) {
    case U',': case U'.': case U';': case U':': case U')': case U']': case U'?': case U'!':
      return true;
    case U'"':
      return in_double;
    case U'\'':
      return in_single;
    default:
      return is_white_space(c);
  }
}

// Two passes: first the spaces inside known abbreviations, then those next to numbers. The second
// looks only at ordinary spaces, so it leaves the bound ones alone; in "z. B. 5 km" the space
// before 5 stays breakable.
std::string german_no_break_spaces(std::string_view text) {
  std::string s(text);
  for (std::string_view abbreviation : kGermanAbbreviations) {
    if (s.find(abbreviation) == std::string::npos) continue;
    std::string bound;
    for (char b : abbreviation) {
      if (b == ' ') bound.append(kNoBreakSpaceUtf8); else bound.push_back(b);
    }
    s = replace_all(s, abbreviation, bound);
  }
  std::string out;
  out.reserve(s.size() + 16);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Going byte by byte is sound, since 0x20 never occurs inside a longer UTF-8 sequence.
    if (s[i] == ' ' && i > 0 && binds_to_neighbours(s, i)) {
      out.append(kNoBreakSpaceUtf8);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string typographic_text(std::string_view text, QuoteState& state, std::string_view language,
                             const QuoteStyle& style) {
  // Runs for every language and moves `state` on; only the exact code "de" gets the second step,
  // so "de-AT" does not.
  std::string smart = smart_punctuation(text, state, style);
  if (language == "de") return german_no_break_spaces(smart);
  return smart;
}

std::optional<LeadInSpan> lead_in_span(std::string_view text) {
  std::optional<std::size_t> initial_end;
  for (Utf8Char c : base::unicode::Utf8Chars(text)) {
    if (is_letter_or_number(c.code_point)) {
      // The initial ends after the first letter or number and takes in any punctuation before it,
      // such as an opening quotation mark.
      initial_end = c.offset + c.length;
      break;
    }
  }
  if (!initial_end) return std::nullopt;
  // Characters right after the initial continue its word; a lone initial is no word.
  int words = 0;
  bool in_word = false;
  // Counts a word when the white space after it is reached. In "It was a dark night" the initial
  // ends at 1 and the third word at 8; in "A dog ran off home" the lone A is not counted, and the
  // span ends at 13, after "off".
  for (std::size_t at = *initial_end; at < text.size();) {
    const Utf8Char c = decode_utf8(text, at);
    if (!is_white_space(c.code_point)) {
      in_word = true;
    } else if (in_word) {
      in_word = false;
      if (++words == 3) return LeadInSpan{*initial_end, at};
    }
    at += c.length;
  }
  // With fewer than three words followed by white space, the lead-in covers the whole text.
  return LeadInSpan{*initial_end, text.size()};
}

}  // namespace marrowleaf::model
