// The blank-text test of the importers.
#include "unicode_text.h"

namespace marrowleaf::import::text {

bool is_blank(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    Utf8Char c = decode_utf8(text, at);
    if (!is_white_space(c.code_point)) return false;
    at += c.length;
  }
  return true;
}

}  // namespace marrowleaf::import::text
