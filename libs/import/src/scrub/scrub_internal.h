// Character classes and the word drawing that the copies share with the scrambler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "import/scrub.h"

namespace marrowleaf::import::scrub {

// An ASCII letter, or a character from U+00AA up with the Alphabetic property. Asked for every
// character of a book, so ASCII is answered here.
inline bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return c >= 0xAA && base::unicode::is_alphabetic(c);
}
// Soft hyphen, word joiners, zero-width characters and combining marks: inside a word, not letters.
inline bool is_word_joiner(char32_t c) {
  if (c < 0xAD) return false;
  return c == 0xAD || c == 0x2060 || c == 0xFEFF || (c >= 0x200B && c <= 0x200D) ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}
std::u32string decode(std::string_view utf8_text);
// The same into a buffer the caller reuses.
void decode_into(std::string_view utf8_text, std::u32string& out);
// The characters in UTF-8 onto the end of `out` (what is no scalar value as U+FFFD).
void append_encoded(std::string& out, std::u32string_view chars);
// The word (any case) steers structure detection: a listed word, a number word or a German ordinal.
bool is_structure_word(std::string_view word);
// The new lower-case letters for the lower-cased word lw (source: its characters).
std::u32string draw_word(std::uint64_t seed, std::string_view lw, std::u32string_view source);
// scramble_words appending to `out`, which the caller may reuse from call to call.
void scramble_words_into(ScrubState& state, std::u32string_view text, std::string_view mask,
                         const ScrubOptions& options, std::u32string& out);
// How an XML part was encoded, kept to write its copy the same way.
enum class PartEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };
PartEncoding part_encoding(std::string_view bytes);
// UTF-8 text in the encoding, its byte-order mark in front where it has one.
std::string encoded_part(std::string utf8_text, PartEncoding encoding);
// Called with each text a rewriting scrambles (a paragraph, an instruction, an attribute value),
// in the order it scrambles them: its characters before and after.
using PlaceVisitor = std::function<void(std::u32string_view text, std::u32string_view scrambled)>;
// rewrite_xml_part over text already decoded.
Result<std::string, std::string> rewrite_xml_text(std::string_view utf8_text, const DocxScrubRules& rules,
                                                  ScrubState& state, const PlaceVisitor* visitor);
// The same, only visiting the texts: nothing is written.
Status<std::string> visit_xml_text(std::string_view utf8_text, const DocxScrubRules& rules, ScrubState& state,
                                   const PlaceVisitor& visitor);
// draw_word through the state's memo.
const std::u32string& drawn_letters(ScrubState& state, std::string_view lw);
// The same with the word's FNV-1a already computed.
const std::u32string& drawn_letters(ScrubState& state, std::string_view lw, std::uint64_t hash);

}  // namespace marrowleaf::import::scrub
