// bench-epub: times the e-book export of the generated novel (its documents alone, import plus
// documents, the whole EPUB alone and with the import) and pandoc's HTML and EPUB writers on the
// same manuscript in the same run, when pandoc is installed; prints the sizes too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "epub/documents.h"
#include "epub/epub.h"
#include "epub/options_json.h"
#include "import/manuscript.h"
#include "novel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times each call of f separately and returns the middle value, so one slow run does not shift the
// result. Of 5 runs it takes index 2, the third fastest; for an even number it takes the upper of
// the two middle ones. rounds must be at least 1, or there is no element to return.
template <typename F>
double median_seconds(int rounds, F&& f) {
  std::vector<double> runs;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    f();
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// Gives the median of three runs, with the start of the shell and of pandoc included, or -1 when
// any run exits with an error. The |= keeps an early failure from being hidden by a later success.
double pandoc_seconds(const std::string& args) {
  bool failed = false;
  const double t = median_seconds(3, [&] { failed |= std::system(("pandoc " + args).c_str()) != 0; });
  return failed ? -1 : t;
}

}  // namespace

// Measures the project's own import and export first and prints them, so those figures appear even
// when pandoc is absent.
int main() {
  using namespace marrowleaf;
  const std::string md = bench::novel(150'000);
  const std::string path = "/tmp/bench-epub.md";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // pandoc reads it.
  std::ofstream(path, std::ios::binary) << md;
  std::cout << "manuscript: " << md.size() << " bytes, 150000 words (" << path << ")\n";

  import::PictureLoader loader;
  auto outcome = import::read_markdown(md, loader);
  if (!outcome) {
    std::cerr << "import failed: " << import::manuscript_error_message(outcome.error()) << "\n";
    return 1;
  }
  const model::Book& book = outcome->book;
  epub::EpubOptions options;
  options.modified = "2026-10-21T08:00:00Z";
  options.fonts = epub::ebook_fonts("Libertinus Serif");

  std::size_t document_bytes = 0, epub_bytes = 0;
  const double import_time = median_seconds(5, [&] { (void)import::read_markdown(md, loader); });
  const double documents = median_seconds(5, [&] {
    const epub::EbookDocuments docs = epub::write_documents(book, outcome->pictures, options);
    // Reset on each round; otherwise the five rounds would add up to five times the size.
    document_bytes = 0;
    for (const auto& t : docs.texts) document_bytes += t.size();
  });
  const double whole = median_seconds(5, [&] {
    auto built = epub::build_epub(book, outcome->pictures, options);
    // A printed size of 0 means that the build failed.
    epub_bytes = built.ok() ? built.value().size() : 0;
  });
  std::printf("read_markdown: %.1f ms\n", import_time * 1000);
  std::printf("documents: %.1f ms (%zu bytes of XHTML)\n", documents * 1000, document_bytes);
  std::printf("build_epub: %.1f ms (%zu bytes of EPUB, fonts included)\n", whole * 1000, epub_bytes);

  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) {
    std::cout << "pandoc: not installed, no comparison\n";
    return 0;
  }
  const double html = pandoc_seconds("-f markdown -t html5 " + path + " -o /dev/null");
  const double epub3 = pandoc_seconds("-f markdown -t epub3 " + path + " -o /tmp/bench-epub-pandoc.epub");
  if (html < 0 || epub3 < 0) {
    std::cerr << "pandoc failed\n";
    return 1;
  }
  // Opened at the end, so that tellg() gives the file size.
  std::ifstream pandoc_file("/tmp/bench-epub-pandoc.epub", std::ios::binary | std::ios::ate);
  std::printf("pandoc -t html5: %.1f ms; -t epub3: %.1f ms (%lld bytes)\n", html * 1000, epub3 * 1000,
              static_cast<long long>(pandoc_file.tellg()));
  std::printf("documents alone: %.3f of pandoc html5 (target <= 0.1)\n", documents / html);
  // Adds two medians taken separately: 20 ms and 10 ms against 300 ms would print 0.100.
  std::printf("import + documents: %.3f of pandoc html5 (target <= 0.3)\n", (import_time + documents) / html);
  std::printf("import + build_epub: %.3f of pandoc epub3 (target <= 0.3)\n", (import_time + whole) / epub3);
  return 0;
}
