// Emergency line breaks: places without a character where a line may end, in stretches of a
// paragraph that offer the engine no break, so that no letter of them is set past the margin.
#include "emergency_breaks.h"

#include <algorithm>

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

bool has_long_run(std::string_view text) {
  std::uint64_t run = 0;
  for (const uc::Utf8Char c : uc::Utf8Chars(text)) {
    run = breaks_after(c.code_point) ? 0 : run + 1;
    if (run > kLongestUnbroken) return true;
  }
  return false;
}

bool flow_may_need_breaks(const std::vector<FlowPiece>& pieces) {
  std::uint64_t run = 0;
  for (const FlowPiece& piece : pieces) {
    for (const uc::Utf8Char c : uc::Utf8Chars(piece.text)) {
      run = breaks_after(c.code_point) ? 0 : run + 1;
      if (run > kLongestUnbroken) return true;
    }
  }
  return false;
}

ForcedBreaks forced_breaks(const std::vector<FlowPiece>& pieces) {
  ForcedBreaks out;
  if (!flow_may_need_breaks(pieces)) return out;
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
  std::size_t start = 0;
  for (std::size_t next = 1; next <= chars.size(); ++next) {
    if (next < chars.size() && !chars[next].break_before) continue;
    // The character that gives the break (a space, a dash) ends the stretch but is not of it.
    const std::size_t i = breaks_after(chars[next - 1].code_point) ? next - 1 : next;
    if (i > start && i - start > kLongestUnbroken) {
      ++out.stretches;
      out.longest = std::max<std::uint64_t>(out.longest, i - start);
      std::size_t part = start;
      for (std::size_t k = start; k <= i; ++k) {
        const bool end = k == i || no_break_space(chars[k].code_point);
        if (!end) continue;
        const std::size_t part_end = k == i ? i : k + 1;  // the no-break space ends its part
        if (part_end - part > kLongestUnbroken) {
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
