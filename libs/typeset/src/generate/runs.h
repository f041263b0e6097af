// Small helpers over inline runs and texts shared by the generation code.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/unicode.h"
#include "model/inline.h"

namespace marrowleaf::typeset::gen {

// Characters (Unicode scalar values) of a UTF-8 text.
inline std::uint64_t char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The last n characters of a UTF-8 text (all of it when it has fewer).
inline std::string_view last_characters(std::string_view text, std::uint64_t n) {
  std::size_t cut = text.size();
  for (std::uint64_t k = 0; k < n && cut > 0; ++k) {
    --cut;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  return text.substr(cut);
}

// A letter of a word: an ASCII letter or an Alphabetic character from U+00AA up (Latin-1 is
// decided here, everything else by the Unicode property).
inline bool is_word_letter(char32_t c) {
  if (c < 0x80) return base::unicode::is_ascii_letter(c);
  if (c <= 0xFF) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  return base::unicode::is_alphabetic(c);
}

// The nested runs of a styled run or link; nullptr for text, footnote and line break.
inline const std::vector<model::Inline>* children_of(const model::Inline& run) {
  return std::visit(
      [](const auto& v) -> const std::vector<model::Inline>* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, model::Inline::Text> || std::is_same_v<T, model::Inline::Footnote> ||
                      std::is_same_v<T, model::Inline::LineBreak>) {
          return nullptr;
        } else {
          return &v.content;
        }
      },
      run.value);
}

}  // namespace marrowleaf::typeset::gen
