// Language tags: shape check, primary language and the English fallback.
#include "model/lang.h"

#include "base/unicode.h"

namespace marrowleaf::model {

namespace {

bool is_separator(char c) { return c == '-' || c == '_'; }

// The first subtag needs 2 to 3 letters, later ones 1 to 8 letters or digits. An empty subtag
// fails the minimum in both cases.
bool valid_subtag(std::string_view subtag, bool first) {
  const std::size_t min = first ? 2 : 1;
  const std::size_t max = first ? 3 : 8;
  if (subtag.size() < min || subtag.size() > max) return false;
  for (char c : subtag) {
    const auto u = static_cast<unsigned char>(c);
    if (!base::unicode::is_ascii_letter(u) && (first || !base::unicode::is_ascii_digit(u))) return false;
  }
  return true;
}

}  // namespace

// Turns '_' into '-' but leaves letter case alone: " en_US " gives "en-US".
std::optional<std::string> normalize_lang(std::string_view text) {
  const std::string_view tag = base::unicode::trim_white_space(text);
  std::string out;
  out.reserve(tag.size());
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    std::size_t end = start;
    while (end < tag.size() && !is_separator(tag[end])) ++end;
    // Also refuses empty text, doubled separators and a trailing one: for "en-" start becomes 3,
    // the tag's size, and the substring there is empty.
    if (!valid_subtag(tag.substr(start, end - start), first)) return std::nullopt;
    if (!first) out.push_back('-');
    out.append(tag.substr(start, end - start));
    if (end == tag.size()) return out;
    start = end + 1;
  }
}

std::string primary_language(std::string_view text) {
  // Without a separator end is npos and substr takes the whole text. Nothing is trimmed or checked
  // here: "pt_BR" gives "pt".
  const std::size_t end = text.find_first_of("-_");
  return base::unicode::ascii_lower(text.substr(0, end));
}

std::string lang_or_english(std::string_view text) {
  return normalize_lang(text).value_or("en");
}

}  // namespace marrowleaf::model
