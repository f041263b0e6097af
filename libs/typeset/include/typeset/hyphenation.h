// The hyphenation patterns the engine's line breaker uses: a two-letter language with its own
// minimum letters before and after a break, and the breaks of one word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowleaf::typeset {

struct PatternLang {
  std::string code;       // two lower-case letters
  std::size_t left = 0;   // letters kept before a break
  std::size_t right = 0;  // letters kept after a break
  bool operator==(const PatternLang&) const = default;
};

// None unless the code is two letters with patterns.
std::optional<PatternLang> pattern_language(std::string_view code);

// Byte offsets inside the word where its pattern syllables meet, ascending.
std::vector<std::size_t> syllable_breaks(const PatternLang& lang, std::string_view word);

}  // namespace marrowleaf::typeset
