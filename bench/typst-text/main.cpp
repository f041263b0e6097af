// bench-typst-text: times write_inlines over a generated 150,000-word manuscript in English and
// in German with the design's default hyphenation, and in the same run the floor of that work:
// smart punctuation plus German no-break spaces alone over the same runs.
#include <cstdio>
#include <string>
#include <vector>

#include "model/book.h"
#include "model/text.h"
#include "prose.h"
#include "timing.h"
#include "typeset/design.h"
#include "typeset/inline_markup.h"
#include "typeset/scopes.h"

namespace {

using namespace marrowleaf;

// Builds the paragraphs once, before any timing, then runs both measured loops over that same
// list, so that the printed ratio compares equal work.
void run(bool german) {
  bench::Prose prose(german);
  std::vector<std::vector<model::Inline>> paragraphs;
  std::size_t words = 0, bytes = 0;
  while (words < 150000) {
    // The loop ends only because this call raises words; nothing else here does.
    paragraphs.push_back(prose.paragraph(3 + prose.below(6), words));
    bytes += model::plain_text(paragraphs.back()).size();
  }
  model::Book book;
  book.metadata.lang = german ? "de" : "en";
  auto design = typeset::resolve_design(book.style);
  // Without a design this language prints no lines, and main still returns 0.
  if (!design) return;
  const typeset::SectionParams sections = typeset::resolve_section_params(book, *design);
  typeset::MainWriter writer =
      typeset::main_writer(book, design->values, sections, typeset::PageSetup{}, std::nullopt, {});

  std::size_t out_bytes = 0;
  const double write = bench::best_seconds(3, [&] {
    // Each round starts from an empty output, so out_bytes is the size of one pass and not of
    // three.
    writer.out.clear();
    for (const auto& p : paragraphs) {
      // Quote state is shared by the runs of one paragraph and starts anew with the next, here and
      // in the floor loop.
      model::QuoteState state;
      typeset::write_inlines(writer, p, state);
    }
    out_bytes = writer.out.size();
  });
  std::size_t floor_bytes = 0;
  const double floor = bench::best_seconds(3, [&] {
    // Reset inside the timed function, since it runs several times.
    floor_bytes = 0;
    for (const auto& p : paragraphs) {
      model::QuoteState state;
      for (const auto& run : p) {
        if (const auto* t = run.get_if<model::Inline::Text>()) {
          floor_bytes += model::typographic_text(t->text, state, writer.lang, writer.quote_style).size();
        }
      }
    }
  });
  std::printf("%s: %zu words, %zu bytes of text -> %zu bytes of markup (%zu punctuated)\n", german ? "German" : "English",
              words, bytes, out_bytes, floor_bytes);
  // MB means 10^6 bytes: 1,000,000 bytes in 0.01 s print as 100.0 MB/s.
  std::printf("  write_inlines %.1f ms (%.1f MB/s), punctuation alone %.1f ms, ratio %.2f (target <= 3)\n",
              write * 1e3, bytes / write / 1e6, floor * 1e3, write / floor);
}

}  // namespace

int main() {
  run(false);
  run(true);
  return 0;
}
