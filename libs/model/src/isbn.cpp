// ISBN check: an optional "ISBN" label, separators, then the ISBN-10 or ISBN-13 check sum.
#include "model/isbn.h"

#include "base/unicode.h"

namespace marrowleaf::model {

namespace {

// Reduces free text to a bare ISBN of 10 or 13 characters, or to nothing if it is malformed or its
// check sum fails. The entry point trims, strips one label and any leading colons or spaces, then
// keeps digits and X and drops hyphens and spaces. The kept length selects the validator; both
// validators index fixed positions and rely on that filtering for length and alphabet.
bool starts_with_isbn_label(std::string_view text) {
  return base::unicode::ascii_lower(text.substr(0, 4)) == "isbn";
}

bool valid_isbn10(std::string_view kept) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    unsigned value = 0;
    if (kept[i] == 'X') {
      if (i != 9) return false;
      value = 10;
    } else {
      value = static_cast<unsigned>(kept[i] - '0');
    }
    // Weights fall from 10 to 1: 0306406152 sums to 132, which is 12 * 11, and passes.
    sum += value * static_cast<unsigned>(10 - i);
  }
  return sum % 11 == 0;
}

bool valid_isbn13(std::string_view kept) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 13; ++i) {
    if (kept[i] == 'X') return false;
    sum += static_cast<unsigned>(kept[i] - '0') * (i % 2 == 0 ? 1u : 3u);
  }
  return sum % 10 == 0;
}

}  // namespace

std::optional<std::string> normalize_isbn(std::string_view text) {
  std::string_view rest = base::unicode::trim_white_space(text);
  if (starts_with_isbn_label(rest)) rest.remove_prefix(4);
  while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::string kept;
  for (char c : rest) {
    if (c == '-' || c == ' ') continue;
    if (c >= '0' && c <= '9') {
      kept.push_back(c);
    } else if (c == 'X' || c == 'x') {
      kept.push_back('X');
    } else {
      return std::nullopt;
    }
    // Checked inside the loop, so overlong input stops at its 14th kept character.
    if (kept.size() > 13) return std::nullopt;
  }
  if (kept.size() == 10 && valid_isbn10(kept)) return kept;
  if (kept.size() == 13 && valid_isbn13(kept)) return kept;
  return std::nullopt;
}

}  // namespace marrowleaf::model
