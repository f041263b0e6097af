// Character classes and the word drawing that the copies share with the scrambler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "import/scrub.h"

namespace marrowleaf::import::scrub {

// An ASCII letter, or a character from U+00AA up with the Alphabetic property.
bool is_letter(char32_t c);
// Soft hyphen, word joiners, zero-width characters and combining marks: inside a word, not letters.
bool is_word_joiner(char32_t c);
std::u32string decode(std::string_view utf8_text);
// The word (any case) steers structure detection: a listed word, a number word or a German ordinal.
bool is_structure_word(std::string_view word);
// The new lower-case letters for the lower-cased word lw (source: its characters).
std::u32string draw_word(std::uint64_t seed, std::string_view lw, std::u32string_view source);
// draw_word through the state's memo.
const std::u32string& drawn_letters(ScrubState& state, const std::string& lw);

}  // namespace marrowleaf::import::scrub
