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

#include "novel.h"
#include "import/manuscript.h"

namespace {

// The steady clock never runs backwards, so a change of the system time during a run cannot
// distort the figure.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string md = marrowleaf::bench::novel(150'000);
  const std::string path = "/tmp/bench-import-md.md";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before pandoc is given its path.
  std::ofstream(path, std::ios::binary) << md;
  std::cout << "manuscript: " << md.size() << " bytes, 150000 words (" << path << ")\n";

  marrowleaf::import::PictureLoader loader;
  std::vector<double> runs;
  std::size_t blocks = 0;
  for (int i = 0; i < 7; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto outcome = marrowleaf::import::read_markdown(md, loader);
    // The time is taken before the result is checked and its blocks counted, so neither is part of
    // the measurement.
    runs.push_back(seconds_since(start));
    if (!outcome) {
      std::cerr << "import failed: " << marrowleaf::import::manuscript_error_message(outcome.error()) << "\n";
      return 1;
    }
    // Starting from zero in each round makes the printed count that of one import, not the sum of
    // seven.
    blocks = 0;
    for (const auto& s : outcome->book.sections) blocks += s.blocks.size();
  }
  std::sort(runs.begin(), runs.end());
  // Seven sorted runs put the median at index 3, with three faster and three slower ones around
  // it.
  double ours = runs[runs.size() / 2];
  std::printf("read_markdown: median %.1f ms, best %.1f ms (%zu blocks)\n", ours * 1000, runs.front() * 1000, blocks);

  // A missing pandoc is no failure: the figures above stand alone and the exit status stays 0.
  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) {
    std::cout << "pandoc: not installed, no comparison\n";
    return 0;
  }
  std::vector<double> pandoc;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    // This time also covers starting the shell and pandoc and reading the file, while
    // read_markdown gets its text from memory.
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
  // A median of 50 ms against 400 ms prints 0.125. The target is only printed and does not change
  // the exit status.
  std::printf("ratio: %.3f of pandoc's time (target <= 0.25)\n", ours / theirs);
  return 0;
}
