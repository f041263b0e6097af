// Emergency line breaks: places without a character where a line may end, in stretches of a
// paragraph that offer the engine no break, so that no letter of them is set past the margin.
#include "emergency_breaks.h"

#include <algorithm>
#include <cmath>

#include "base/unicode.h"

namespace marrowleaf::typeset {

namespace {

namespace uc = base::unicode;

// Breaks in a stretch without any other: the line then ends at most this many characters short.
constexpr std::uint64_t kBreakStep = 4;

bool no_break_space(char32_t c) { return c == 0x00A0 || c == 0x2007 || c == 0x202F; }

// Whether the engine may break after this character (a space, a dash or hyphen, a soft hyphen,
// a zero-width space); a conservative reading of the line-breaking rules, since a break too
// many only costs a stretch breaks it did not need.
bool breaks_after(char32_t c) {
  if (no_break_space(c)) return false;
  if (uc::is_white_space(c)) return true;
  return c == U'-' || c == 0x00AD || c == 0x200B || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == U'/';
}

// One character of the flow: its piece, its byte offset there, and whether a line may break
// before it (after the character before it, or by hyphenation).
struct FlowChar {
  std::uint32_t piece = 0;
  std::uint32_t offset = 0;  // a run's text is far below 4 GiB (the project's read limits)
  char32_t code_point = 0;
  bool break_before = false;
};

std::vector<FlowChar> flow_chars(const std::vector<FlowPiece>& pieces) {
  std::vector<FlowChar> chars;
  bool after_break = false;
  for (std::uint32_t p = 0; p < pieces.size(); ++p) {
    const FlowPiece& piece = pieces[p];
    auto hyphen = piece.hyphen_breaks.begin();
    for (const uc::Utf8Char c : uc::Utf8Chars(piece.text)) {
      while (hyphen != piece.hyphen_breaks.end() && *hyphen < c.offset) ++hyphen;
      const bool hyphenated = hyphen != piece.hyphen_breaks.end() && *hyphen == c.offset;
      chars.push_back(FlowChar{p, static_cast<std::uint32_t>(c.offset), c.code_point, after_break || hyphenated});
      after_break = breaks_after(c.code_point);
    }
  }
  return chars;
}

}  // namespace

UnbrokenLimits unbroken_limits(const ParamList& values, const PageSetup& setup) {
  constexpr double kPointsPerMm = 72 / 25.4;
  // A line of running text takes about this much of the body size a character (measured over
  // the themes' faces, whose sizes the style layer evens out).
  constexpr double kCharacterEm = 0.42;
  double em = 11;
  if (const auto* v = find_value(values, "body-size")) {
    if (const auto* len = std::get_if<LengthValue>(v); len && len->unit == LengthUnit::Pt && len->value > 0) em = len->value;
  }
  if (const auto* v = find_value(values, "large-print")) {
    if (const auto* b = std::get_if<BoolValue>(v); b && b->value) em = 16;
  }
  const double width = (double{setup.width_mm} - setup.margin_inside - setup.margin_outside) * kPointsPerMm;
  auto characters = [&](double line) {
    const double n = std::floor(line / (kCharacterEm * em));
    return n >= 1 && n < static_cast<double>(kLongestUnbroken) ? static_cast<std::uint64_t>(n) : kLongestUnbroken;
  };
  // The columns as the style layer divides the text block: three only when each keeps 8 em.
  double gap = 1.5;
  if (const auto* v = find_value(values, "text-column-gap")) {
    if (const auto* len = std::get_if<LengthValue>(v); len && len->unit == LengthUnit::Em && len->value >= 0) gap = len->value;
  }
  gap *= em;
  const auto* count = find_value(values, "text-column-count");
  const auto* choice = count ? std::get_if<ChoiceValue>(count) : nullptr;
  const int columns = choice && choice->value == "three" && (width - 2 * gap) / 3 >= 8 * em ? 3 : 2;
  UnbrokenLimits out;
  if (width > 0) {
    out.line = characters(width);
    out.column = characters((width - (columns - 1) * gap) / columns);
  }
  return out;
}

bool line_breaks_after(char32_t c) { return breaks_after(c); }

std::uint64_t forced_break_pieces(std::string_view text) {
  std::uint64_t run = 0, pieces = 0;
  for (const uc::Utf8Char c : uc::Utf8Chars(text)) {
    run = breaks_after(c.code_point) ? 0 : run + 1;
    if (run > kLongestUnbroken && run % kBreakStep == 0) pieces += 2;
  }
  return pieces;
}

bool has_long_run(std::string_view text, std::uint64_t limit) {
  std::uint64_t run = 0;
  for (const uc::Utf8Char c : uc::Utf8Chars(text)) {
    run = breaks_after(c.code_point) ? 0 : run + 1;
    if (run > limit) return true;
  }
  return false;
}

bool flow_may_need_breaks(const std::vector<FlowPiece>& pieces, std::uint64_t limit) {
  std::uint64_t run = 0;
  for (const FlowPiece& piece : pieces) {
    for (const uc::Utf8Char c : uc::Utf8Chars(piece.text)) {
      run = breaks_after(c.code_point) ? 0 : run + 1;
      if (run > limit) return true;
    }
  }
  return false;
}

ForcedBreaks forced_breaks(const std::vector<FlowPiece>& pieces, std::uint64_t limit, std::uint64_t carried) {
  ForcedBreaks out;
  if (carried == 0 && !flow_may_need_breaks(pieces, limit)) return out;
  const std::vector<FlowChar> chars = flow_chars(pieces);

  // A break before chars[i]: in its piece when that piece is written, else at the end of the
  // written piece before it.
  std::vector<std::size_t> written_index(pieces.size(), 0);
  std::size_t written = 0;
  for (std::size_t p = 0; p < pieces.size(); ++p) written_index[p] = pieces[p].written ? written++ : written;
  out.at.assign(written, {});
  auto allow_before = [&](std::size_t i) {
    const FlowChar& c = chars[i];
    if (pieces[c.piece].written) {
      out.at[written_index[c.piece]].push_back(c.offset);
    } else if (const FlowChar& b = chars[i - 1]; pieces[b.piece].written && b.piece != c.piece) {
      out.at[written_index[b.piece]].push_back(pieces[b.piece].text.size());
    }
  };

  // Stretches: from one break to the next; a stretch longer than the limit gets breaks after
  // each no-break space in it, and every few characters where that still leaves too long a part.
  // The first stretch goes on from the one the text before ended in, when that was carried: it
  // is counted there, here only its length grows.
  if (chars.empty()) out.open_end = carried;
  std::size_t start = 0;
  for (std::size_t next = 1; next <= chars.size(); ++next) {
    if (next < chars.size() && !chars[next].break_before) continue;
    // The character that gives the break (a space, a dash) ends the stretch but is not of it.
    const std::size_t i = breaks_after(chars[next - 1].code_point) ? next - 1 : next;
    const bool continued = start == 0 && carried > 0;
    const std::uint64_t whole = (continued ? carried : 0) + (i - start);
    if (continued) out.longest = std::max(out.longest, whole);
    if (next == chars.size() && i == next) out.open_end = whole;
    if (i > start && i - start > limit) {
      if (!continued) ++out.stretches;
      out.longest = std::max(out.longest, whole);
      std::size_t part = start;
      for (std::size_t k = start; k <= i; ++k) {
        const bool end = k == i || no_break_space(chars[k].code_point);
        if (!end) continue;
        const std::size_t part_end = k == i ? i : k + 1;  // the no-break space ends its part
        if (part_end - part > limit) {
          for (std::size_t b = part + kBreakStep; b < part_end; b += kBreakStep) allow_before(b);
        }
        if (k < i && k + 1 < i) allow_before(k + 1);
        part = part_end;
      }
    }
    start = next;
  }
  for (auto& offsets : out.at) {
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  }
  return out;
}

}  // namespace marrowleaf::typeset
