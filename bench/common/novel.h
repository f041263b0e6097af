// The generated novel of the Markdown benchmarks: 150,000 words of prose with emphasis,
// footnotes, lists, tables and scene breaks, the same text on every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "random.h"

namespace marrowleaf::bench {

// Builds a Markdown manuscript as one string from a pseudo-random stream with a fixed start.
// novel() owns the generator, writes the front matter and then chapters of up to 40 paragraphs
// until the running word count reaches the target; sentence() supplies the prose and adds to that
// count. Both draw from the same state, so adding, removing or reordering a draw changes the text
// that follows.
class Prose : public XorShift {
 public:

  // One sentence; counts its words.
  std::string sentence(std::size_t& words) {
    static const char* const vocabulary[] = {
        "the", "of", "and", "a", "to", "in", "was", "she", "he", "it", "that", "her", "his", "had", "with",
        "for", "on", "at", "as", "but", "not", "from", "they", "house", "night", "window", "letter", "river",
        "garden", "morning", "silence", "remembered", "walked", "\xE2\x80\x9Cnever\xE2\x80\x9D", "it's",
        "caf\xC3\xA9", "slowly", "beneath", "old", "light", "door", "again", "quietly", "someone", "across"};
    std::string s;
    std::size_t n = 6 + below(14);
    for (std::size_t i = 0; i < n; ++i) {
      std::string w = vocabulary[below(sizeof vocabulary / sizeof vocabulary[0])];
      // Runs before the emphasis marks go on, as w[0] would then be an asterisk. Words that begin
      // with a multi-byte quotation mark stay as they are.
      if (i == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
      std::size_t style = below(40);
      if (style == 0) w = "*" + w + "*";
      if (style == 1) w = "**" + w + "**";
      if (!s.empty()) s += ' ';
      s += w;
    }
    words += n;
    s += below(10) == 0 ? "?" : ".";
    return s;
  }

};

// The target is tested before each paragraph, not within one, so the text overshoots by up to a
// paragraph and its extra. A target of 0 gives the front matter alone.
inline std::string novel(std::size_t target_words) {
  Prose p;
  std::string md = "---\ntitle: The Generated Novel\nauthor: Bench Writer\nlang: en\n---\n\n";
  std::size_t words = 0, chapter = 0, note = 0;
  while (words < target_words) {
    md += "# Chapter " + std::to_string(++chapter) + "\n\n";
    for (std::size_t paragraph = 0; paragraph < 40 && words < target_words; ++paragraph) {
      std::size_t sentences = 2 + p.below(6);
      std::vector<std::string> notes;
      for (std::size_t s = 0; s < sentences; ++s) {
        md += p.sentence(words);
        if (p.below(25) == 0) {
          // Appended piece by piece: GCC 12 warns falsely on "n" + std::to_string(...).
          std::string label = "n";
          label += std::to_string(++note);
          md += "[^";
          md += label;
          md += "]";
          // Footnote words are kept out of the count that ends the book.
          std::size_t ignored = 0;
          notes.push_back("[^" + label + "]: " + p.sentence(ignored));
        }
        // A line break inside the paragraph, never after its last sentence.
        md += s + 1 < sentences && p.below(4) == 0 ? "\n" : " ";
      }
      md += "\n\n";
      for (const auto& n : notes) md += n + "\n\n";
      std::size_t extra = p.below(30);
      if (extra == 0) {
        for (int i = 0; i < 4; ++i) md += "- " + p.sentence(words) + "\n";
        md += "\n";
      } else if (extra == 1) {
        md += "| Place | Year | Note |\n|:--|--:|:-:|\n";
        for (int i = 0; i < 5; ++i) md += "| " + p.sentence(words) + " | " + std::to_string(1900 + i) + " | x |\n";
        md += "\nTable: " + p.sentence(words) + "\n\n";
      } else if (extra == 2) {
        md += "* * *\n\n";
      }
    }
  }
  return md;
}

}  // namespace marrowleaf::bench
