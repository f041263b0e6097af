// The language guess: English or German, by the share of very common words among the first
// 3,000 words of the body.
#include "import/markdown.h"

#include <array>

#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

// Splits the lines into runs of alphabetic characters, looks each run up in two lists of common
// words and compares the two totals. Counting goes line by line and stops once the word limit is
// reached, so a long body costs no more than its opening. A guess needs both enough hits and a
// clear lead; otherwise the result is empty. The lists share no word, so the lookup order does not
// affect the outcome.
constexpr std::array<std::string_view, 20> kEnglish{"of",  "to",  "he",  "it",  "is",  "on",   "at",
                                                    "the", "and", "she", "you", "his", "her",  "had",
                                                    "not", "for", "but", "that", "with", "they"};
constexpr std::array<std::string_view, 20> kGerman{"er",  "zu",  "es",  "der", "und",  "das",  "sie",
                                                   "ich", "ist", "war", "den", "dem",  "mit",  "ein",
                                                   "auf", "sich", "aber", "eine", "auch", "nicht"};
constexpr std::size_t kWordLimit = 3000;

template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& list, std::string_view word) {
  for (auto w : list) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> guess_language(std::span<const std::string_view> lines) {
  std::size_t words = 0, english = 0, german = 0;
  // Counts the word before the length test, so long words still use up the limit. The size is in
  // bytes, not letters.
  auto count = [&](std::string_view word) {
    ++words;
    // The longest list word has five letters; longer words need no lower-casing.
    if (word.size() > 12) return;
    std::string lower = text::lower_case(word);
    if (is_listed(kEnglish, lower)) ++english;
    else if (is_listed(kGerman, lower)) ++german;
  };
  for (std::string_view line : lines) {
    std::size_t start = std::string_view::npos;
    for (std::size_t at = 0; at < line.size() && words < kWordLimit;) {
      text::Utf8Char c = text::decode_utf8(line, at);
      if (text::is_alphabetic(c.code_point)) {
        if (start == std::string_view::npos) start = at;
      } else if (start != std::string_view::npos) {
        count(line.substr(start, at - start));
        start = std::string_view::npos;
      }
      at += c.length;
    }
    // A word that reaches the end of its line has no following character to end it, so it is
    // counted here.
    if (start != std::string_view::npos && words < kWordLimit) count(line.substr(start));
    if (words >= kWordLimit) break;
  }
  if (english + german < 10) return std::nullopt;
  // The lead must be more than double: 21 English to 10 German hits gives "en", 20 to 10 gives no
  // guess.
  if (english > 2 * german) return std::string("en");
  if (german > 2 * english) return std::string("de");
  return std::nullopt;
}

}  // namespace marrowleaf::import
