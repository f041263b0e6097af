// bench-generate: a generated novel of some 300 pages (100,000 words in 40 chapters, 200
// footnotes, 10 tables, 20 pictures), in English and in German. Times the generation of one
// pass (design resolution, section values, page setup, params.typ and main.typ) and, in the same
// run, the engine compiling those sources cold through the book world: with the book's theme
// when its Typst source ships, else with the permissive stand-in theme of the tests.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/book.h"
#include "model/table.h"
#include "prose.h"
#include "timing.h"
#include "typeset/engine_base.h"
#include "typeset/geometry.h"
#include "typeset/sources.h"
#include "typeset/world.h"
#include "vellar_engine.h"

namespace {

using namespace marrowleaf;
using model::Block;
using model::Inline;

model::Book novel(bool german) {
  bench::Prose prose(german);
  model::Book book;
  book.metadata.title = german ? "Der erzeugte Roman" : "The Generated Novel";
  book.metadata.authors = {"Bench Writer"};
  book.metadata.lang = german ? "de" : "en";
  std::size_t words = 0, notes = 0, tables = 0, pictures = 0;
  for (int c = 0; c < 40; ++c) {
    model::Section chapter;
    chapter.kind = model::SectionKind::Chapter;
    chapter.title = "Chapter " + std::to_string(c + 1);
    while (words < static_cast<std::size_t>(c + 1) * 2500) {
      std::vector<Inline> runs = prose.paragraph(3 + prose.below(5), words);
      if (notes < 200 && prose.below(8) == 0) {
        runs.push_back(Inline::Footnote{{Block::Paragraph{prose.paragraph(1, words)}}});
        ++notes;
      }
      chapter.blocks.push_back(Block::Paragraph{std::move(runs)});
      if (prose.below(30) == 0) chapter.blocks.push_back(Block::SceneBreak{});
    }
    if (c % 4 == 1 && tables < 10) {
      std::vector<std::vector<model::TableCell>> rows;
      for (int r = 0; r < 6; ++r) {
        std::vector<model::TableCell> row;
        for (int k = 0; k < 3; ++k) {
          model::TableCell cell;
          cell.content = {Inline::Text{"Cell " + std::to_string(r) + "." + std::to_string(k)}};
          row.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
      }
      chapter.blocks.insert(chapter.blocks.begin() + 3, model::new_table(std::vector<model::TableColumn>(3), 1, std::move(rows)));
      ++tables;
    }
    for (int k = 0; k < 2 && pictures < 20; ++k, ++pictures) {
      Block::Image image;
      image.asset = "picture-" + std::to_string(pictures) + ".svg";
      image.alt = "A picture";
      image.placement = k == 0 ? model::Placement::Inline : model::Placement::Beside;
      image.width = 40;
      chapter.blocks.insert(chapter.blocks.begin() + 2 + 4 * k, std::move(image));
    }
    book.sections.push_back(std::move(chapter));
  }
  return book;
}

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void run(bool german) {
  const model::Book book = novel(german);
  typeset::Sources sources;
  const double generate = bench::best_seconds(5, [&] {
    auto design = typeset::resolve_design(book.style);
    if (!design) return;
    const typeset::PageSetup setup = typeset::page_geometry(*design, false, model::Retailer::Kdp, 300,
                                                            book.style.trim.width_mm, book.style.trim.height_mm);
    sources = typeset::build_sources(book, std::move(*design), setup, {}, {});
  });
  auto themes = typeset::built_in_themes();
  const typeset::Theme* theme = themes ? typeset::find_theme(*themes, sources.theme) : nullptr;
  const bool stand_in = !theme || theme->typst_source.empty();
  const std::string theme_text = stand_in ? read_text(MLF_STAND_IN_THEME) : std::string(theme->typst_source);
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><rect width="300" height="200"/></svg>)";
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back("picture-" + std::to_string(i) + ".svg");
  std::vector<typeset::PictureView> pictures;
  for (const auto& id : ids) pictures.push_back({id, svg});
  std::size_t pages = 0;
  bool failed = false;
  const double compile = bench::best_seconds(2, [&] {
    vellar_evict(0);
    typeset::BookWorld world(typeset::engine_base(),
                             typeset::make_generated_sources(sources.main, sources.params, theme_text), pictures);
    typeset::CompileOutcome out = typeset::compile_world(world);
    failed = !out.document;
    pages = out.document ? out.document->page_count() : 0;
  });
  std::printf("%s: main.typ %zu bytes, params.typ %zu bytes; %s theme, %zu pages%s\n", german ? "German" : "English",
              sources.main.size(), sources.params.size(), stand_in ? "stand-in" : sources.theme.c_str(), pages,
              failed ? " (compile FAILED)" : "");
  std::printf("  build_sources %.2f ms, compile %.1f ms, ratio %.2f %% (target <= %d %%)\n", generate * 1e3,
              compile * 1e3, 100 * generate / compile, german ? 5 : 3);
}

}  // namespace

int main() {
  run(false);
  run(true);
  return 0;
}
