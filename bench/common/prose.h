// Generated prose for the benchmarks of typesetting: paragraphs of inline runs in English or
// German, with emphasis and typographic quotation marks, the same for every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/inline.h"
#include "random.h"

namespace marrowleaf::bench {

// Produces paragraphs as lists of inline runs, in the language chosen at construction. paragraph()
// gathers words in a pending text and, when a word is drawn for emphasis, closes that text as a
// run, adds the emphasised word as its own run and starts a new text. The random state lives on
// between calls, so a paragraph depends on the calls made before it.
class Prose : public XorShift {
 public:
  explicit Prose(bool german) : german_(german) {}

  // One paragraph of about `sentences` sentences; counts its words.
  std::vector<model::Inline> paragraph(std::size_t sentences, std::size_t& words) {
    static const char* const english[] = {
        "the", "of", "and", "a", "to", "in", "was", "she", "he", "it", "that", "her", "his", "had", "with",
        "for", "on", "at", "as", "but", "not", "from", "they", "house", "night", "window", "letter", "river",
        "garden", "morning", "silence", "remembered", "walked", "\"never\"", "it's", "caf\xC3\xA9", "slowly",
        "beneath", "old", "light", "door", "again", "quietly", "someone", "across", "extraordinary", "hyphenation"};
    // Some literals are split because a hex escape takes in every hex digit after it: without the
    // split, the "be" of "ber" would join the escape. Entries with a space inside, such as "5 km",
    // count as one word.
    static const char* const german[] = {
        "der", "die", "und", "das", "sie", "er", "nicht", "mit", "auf", "war", "ein", "eine", "Haus", "Nacht",
        "Fenster", "Brief", "Fluss", "Garten", "Morgen", "Stille", "erinnerte", "ging", "\"nie\"", "z. B.",
        "langsam", "unter", "alte", "Licht", "T\xC3\xBCr", "wieder", "leise", "jemand", "\xC3\xBC" "ber",
        "Donaudampfschifffahrt", "Stra\xC3\x9F" "enbahnhaltestelle", "5 km", "Gro\xC3\x9Fmutter"};
    const char* const* vocabulary = german_ ? german : english;
    const std::size_t size = german_ ? std::size(german) : std::size(english);
    std::vector<model::Inline> runs;
    std::string text;
    for (std::size_t s = 0; s < sentences; ++s) {
      const std::size_t n = 6 + below(14);
      for (std::size_t i = 0; i < n; ++i) {
        std::string w = vocabulary[below(size)];
        // Changes ASCII letters only; a leading quotation mark or multi-byte letter is left alone.
        if (i == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
        if (!text.empty()) text += ' ';
        if (below(40) == 0) {
          runs.push_back(model::Inline::Text{text});
          runs.push_back(model::Inline::Emphasis{{model::Inline::Text{w}}});
          text = " ";
          continue;
        }
        text += w;
      }
      words += n;
      // The full stop needs no space after it, since the next word brings its own.
      text += below(10) == 0 ? "? -- " : ".";
    }
    runs.push_back(model::Inline::Text{text});
    return runs;
  }

 private:
  bool german_;
};

}  // namespace marrowleaf::bench
