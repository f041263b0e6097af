// Dedication openers, attribution dashes and end marks.
#include "import/line_tests.h"

#include <array>

#include "unicode_text.h"

namespace marrowleaf::import {

// Tests folded text for a dedication opening and an end mark, and strips the leading dashes from
// an attribution.
bool is_dedication_line(std::string_view t) {
  static constexpr std::array<std::string_view, 10> kPrefixes{
      "for ", "to ", "für ", "fuer ", "in memory", "in memoriam", "in erinnerung", "in liebe",
      "gewidmet", "dedicated"};
  std::string lower = text::lower_case(t);
  for (auto p : kPrefixes) {
    if (lower.starts_with(p)) return true;
  }
  return false;
}

// Returns a trimmed view into the given text, behind a run of one or more dashes: "-- Homer" gives
// "Homer". Text without a leading dash, or with nothing after it, gives no value. The view is
// valid as long as the caller's text.
std::optional<std::string_view> starts_with_dash(std::string_view t) {
  auto is_dash = [](char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014' || c == U'\u2015'; };
  if (t.empty()) return std::nullopt;
  std::size_t at = 0;
  while (at < t.size()) {
    text::Utf8Char c = text::decode_utf8(t, at);
    if (!is_dash(c.code_point)) break;
    at += c.length;
  }
  if (at == 0) return std::nullopt;
  std::string_view rest = text::trim_white_space(t.substr(at));
  if (rest.empty()) return std::nullopt;
  return rest;
}

// Expects lower-case words without punctuation, and the line must hold nothing else: "the end"
// passes, "the end of summer" does not.
bool is_end_mark(const std::vector<std::string>& words) {
  if (words.size() == 1) {
    const std::string& w = words[0];
    return w == "end" || w == "fin" || w == "finis" || w == "ende";
  }
  if (words.size() == 2) {
    return (words[0] == "the" && words[1] == "end") || (words[0] == "das" && words[1] == "ende");
  }
  return false;
}

}  // namespace marrowleaf::import
