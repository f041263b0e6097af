// Deterministic prose for the benchmarks that compile text: words from a small syllable table,
// paragraphs of 90 to 150 words, optionally with a soft hyphen between the syllables of long
// words (so that pages end on them now and then).
#pragma once

#include <string>
#include <vector>

namespace marrowleaf::bench {

// The paragraphs' texts, each ending with a full stop.
inline std::vector<std::string> prose_paragraphs(int paragraphs, bool soft_hyphens = false) {
  static const char* syllables[] = {"ka", "lo", "mi", "ren", "ta", "vo", "sel", "dun", "ar", "is",
                                    "em", "fo", "gra", "hu", "ne", "pli", "qua", "ros", "tu", "wen"};
  std::vector<std::string> out;
  unsigned state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  for (int p = 0; p < paragraphs; ++p) {
    std::string text;
    const int words = 90 + static_cast<int>(next() % 61);
    for (int w = 0; w < words; ++w) {
      const int n = 1 + static_cast<int>(next() % 3);
      std::string word;
      for (int s = 0; s < n; ++s) {
        if (soft_hyphens && s == 2) word += "\u00AD";
        word += syllables[next() % 20];
      }
      if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      text += word;
      if (w + 1 == words) text += ".";
      else text += next() % 11 == 0 ? ", " : " ";
    }
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace marrowleaf::bench
