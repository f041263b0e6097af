// What every generated Typst text must hold, for the fuzz targets of the generation: valid
// UTF-8, every string literal closed, and brackets and parentheses outside strings balanced.
#pragma once

#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/unicode.h"

namespace marrowleaf::typeset::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

inline void check_markup(std::string_view text) {
  check(base::unicode::is_valid_utf8(text));
  std::vector<char> open;
  bool in_string = false;
  bool in_comment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_comment) {
      in_comment = c != '\n';
    } else if (in_string) {
      check(c != '\n');  // a literal never spans lines
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/' && (i == 0 || text[i - 1] == '\n')) {
      in_comment = true;
    } else if (c == '(' || c == '[') {
      open.push_back(c);
    } else if (c == ')' || c == ']') {
      check(!open.empty() && open.back() == (c == ')' ? '(' : '['));
      open.pop_back();
    }
  }
  check(!in_string);
  check(open.empty());
}

}  // namespace marrowleaf::typeset::fuzz
