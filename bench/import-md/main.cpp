// bench-import-md: generates a novel-sized Markdown manuscript (150,000 words with emphasis,
// footnotes, lists, tables and scene breaks), times read_markdown on it, and times pandoc's
// Markdown reader on the same file in the same run when pandoc is installed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "random.h"
#include "import/manuscript.h"

namespace {

class Prose : public marrowleaf::bench::XorShift {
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

std::string novel(std::size_t target_words) {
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
          std::size_t ignored = 0;
          notes.push_back("[^" + label + "]: " + p.sentence(ignored));
        }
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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string md = novel(150'000);
  const std::string path = "/tmp/bench-import-md.md";
  std::ofstream(path, std::ios::binary) << md;
  std::cout << "manuscript: " << md.size() << " bytes, 150000 words (" << path << ")\n";

  marrowleaf::import::PictureLoader loader;
  std::vector<double> runs;
  std::size_t blocks = 0;
  for (int i = 0; i < 7; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto outcome = marrowleaf::import::read_markdown(md, loader);
    runs.push_back(seconds_since(start));
    if (!outcome) {
      std::cerr << "import failed: " << marrowleaf::import::manuscript_error_message(outcome.error()) << "\n";
      return 1;
    }
    blocks = 0;
    for (const auto& s : outcome->book.sections) blocks += s.blocks.size();
  }
  std::sort(runs.begin(), runs.end());
  double ours = runs[runs.size() / 2];
  std::printf("read_markdown: median %.1f ms, best %.1f ms (%zu blocks)\n", ours * 1000, runs.front() * 1000, blocks);

  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) {
    std::cout << "pandoc: not installed, no comparison\n";
    return 0;
  }
  std::vector<double> pandoc;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(("pandoc -f markdown -t json " + path + " -o /dev/null").c_str());
    pandoc.push_back(seconds_since(start));
    if (status != 0) {
      std::cerr << "pandoc failed\n";
      return 1;
    }
  }
  std::sort(pandoc.begin(), pandoc.end());
  double theirs = pandoc[pandoc.size() / 2];
  std::printf("pandoc -f markdown -t json: median %.1f ms\n", theirs * 1000);
  std::printf("ratio: %.3f of pandoc's time (target <= 0.25)\n", ours / theirs);
  return 0;
}
