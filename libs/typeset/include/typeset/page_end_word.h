// A word broken by hyphenation at the foot of a page: the end of the page's last line (the
// word's letters and some characters before them) and the number of the word's letters. Later
// passes keep such words whole: the one occurrence where the word stands when the run found its
// place, else (a word given by text alone) every word that continues that line end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marrowleaf::typeset {

// Where a page-end word stands: the paragraph by the number of its mark in the generated text,
// the letters of that paragraph before the word, the characters of the line it ended and
// whether the text there was set ragged, by which the generator judges whether the word can be
// set whole on a line.
struct WordPlace {
  std::uint64_t paragraph = 0;
  std::uint64_t letters_before = 0;
  std::uint64_t line_characters = 0;
  bool ragged = false;
  bool operator==(const WordPlace&) const = default;
};

struct PageEndWord {
  std::string context;
  std::uint64_t letters = 0;
  std::optional<WordPlace> place;
  bool operator==(const PageEndWord&) const = default;
};

}  // namespace marrowleaf::typeset
