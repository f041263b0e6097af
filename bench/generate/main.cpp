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
#include "generated_novel.h"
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

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void run(bool german) {
  const model::Book book = bench::generated_novel(german);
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
