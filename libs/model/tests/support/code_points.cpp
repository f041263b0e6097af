// Spells a text out by code points for test comparisons.
#include "support/code_points.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace marrowleaf::model::testing {

std::string code_points(std::string_view text) {
  std::string out;
  for (base::unicode::Utf8Char c : base::unicode::Utf8Chars(text)) {
    if (c.code_point >= 0x20 && c.code_point < 0x7F) {
      out.push_back(static_cast<char>(c.code_point));
    } else {
      out += fmt::format("<U+{:04X}>", static_cast<unsigned>(c.code_point));
    }
  }
  return out;
}

}  // namespace marrowleaf::model::testing
