// Emergency line breaks: zero-width spaces in runs of text that offer the engine no break, so
// that no letter of them is set past the margin.
#include "emergency_breaks.h"

#include <vector>

#include "base/unicode.h"

namespace marrowleaf::typeset {

namespace {

namespace uc = base::unicode;

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
// Breaks in a stretch without any other: the line then ends at most this many characters short.
constexpr std::uint64_t kBreakStep = 4;

bool no_break_space(char32_t c) { return c == 0x00A0 || c == 0x2007 || c == 0x202F; }

// Whether the engine may break after this character (a space, a dash or hyphen, a soft hyphen,
// a zero-width space); a conservative reading of the line-breaking rules, since a break too
// many only costs a run breaks it did not need.
bool breaks_after(char32_t c) {
  if (no_break_space(c)) return false;
  if (uc::is_white_space(c)) return true;
  return c == U'-' || c == 0x00AD || c == 0x200B || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == U'/';
}

struct Span {
  std::size_t first = 0, last = 0;  // character indexes, inclusive
};

}  // namespace

bool has_long_run(std::string_view text) {
  std::uint64_t run = 0;
  for (const uc::Utf8Char c : uc::Utf8Chars(text)) {
    run = breaks_after(c.code_point) ? 0 : run + 1;
    if (run > kLongestUnbroken) return true;
  }
  return false;
}

std::optional<std::string> emergency_breaks(std::string_view text, std::uint64_t& longest) {
  if (text.size() <= kLongestUnbroken || !has_long_run(text)) return std::nullopt;
  std::vector<uc::Utf8Char> chars;
  for (const uc::Utf8Char c : uc::Utf8Chars(text)) chars.push_back(c);
  std::vector<Span> runs;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    if (i < chars.size() && !breaks_after(chars[i].code_point)) continue;
    // Characters start..i-1 form a run, the breaking character (none at the end) after them.
    if (i - start > kLongestUnbroken) runs.push_back(Span{start, i - 1});
    start = i + 1;
  }
  if (runs.empty()) return std::nullopt;

  std::vector<bool> after(chars.size(), false);
  for (const Span& run : runs) {
    longest = std::max<std::uint64_t>(longest, run.last + 1 - run.first);
    std::size_t stretch = run.first;
    for (std::size_t i = run.first; i <= run.last + 1; ++i) {
      const bool end = i > run.last || no_break_space(chars[i].code_point);
      if (!end) continue;
      const std::size_t stretch_end = i > run.last ? run.last : i;
      if (stretch_end + 1 - stretch > kLongestUnbroken) {
        for (std::size_t k = stretch + kBreakStep - 1; k < stretch_end; k += kBreakStep) after[k] = true;
      }
      if (i < run.last) after[i] = true;
      stretch = i + 1;
    }
  }
  std::string out;
  out.reserve(text.size() + text.size() / kBreakStep * kZeroWidthSpace.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    out.append(text.substr(chars[i].offset, chars[i].length));
    if (after[i]) out.append(kZeroWidthSpace);
  }
  return out;
}

}  // namespace marrowleaf::typeset
