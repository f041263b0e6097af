// bench-typeset: a generated novel of some 300 pages (90,000 words in 30 chapters, scene breaks,
// sub-headings, tables, five pictures) typeset with its page count assumed and hyphenation off
// (one pass), beside the bare engine compiling the kept sources from a plain in-memory world
// that knows nothing of the book. The memo cache is emptied before each compile; the cold run
// (first typesetting of the process) is reported apart.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generated_novel.h"
#include "plain_world.h"
#include "timing.h"
#include "typeset/engine_base.h"
#include "typeset/theme.h"
#include "typeset/typeset.h"
#include "typeset/world.h"
#include "vellar_engine.h"

namespace {

using namespace marrowleaf;

double ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  bench::NovelShape shape;
  shape.chapters = 30;
  shape.words = 90000;
  shape.footnotes = 60;
  shape.tables = 8;
  shape.pictures = 5;
  shape.subheadings = true;
  model::Book book = bench::generated_novel(false, shape);
  book.style.params.emplace("hyphenation", model::json::Value("off"));
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><rect width="300" height="200"/></svg>)";
  std::vector<model::Asset> pictures;
  for (std::size_t i = 0; i < shape.pictures; ++i) {
    model::Asset a;
    a.id = "picture-" + std::to_string(i) + ".svg";
    a.media_type = "image/svg+xml";
    a.bytes = svg;
    pictures.push_back(std::move(a));
  }
  const typeset::EngineBase& base = typeset::engine_base();

  auto cold_start = std::chrono::steady_clock::now();
  auto first = typeset::typeset(base, book, pictures, false, model::Retailer::Kdp, std::nullopt, {});
  const double cold = ms(cold_start);
  if (!first.ok()) {
    std::fprintf(stderr, "typeset failed:\n%s\n", typeset::render_log_text(first.error()).c_str());
    return 1;
  }
  const std::uint64_t pages = first->document.page_count();

  typeset::TypesetOptions options;
  std::uint64_t passes = 0;
  const double run = bench::best_seconds(3, [&] {
    vellar_evict(0);
    auto out = typeset::typeset(base, book, pictures, false, model::Retailer::Kdp, pages, options);
    passes = out.ok() ? out->passes : 0;
  });

  bench::PlainWorld plain;
  plain.add_sources(first->sources.main, first->sources.params, first->sources.theme);
  for (const auto& p : pictures) plain.files[{"", "/assets/" + p.id}] = p.bytes;
  bool failed = false;
  const double bare = bench::best_seconds(3, [&] {
    vellar_evict(0);
    VellarWorld world = plain.world();
    VellarDocument* doc = nullptr;
    VellarDiagnostics* diags = nullptr;
    failed = vellar_compile(base.handle(), &world, &doc, &diags) != VELLAR_OK;
    if (doc) vellar_document_free(doc);
    if (diags) vellar_diagnostics_free(diags);
  });
  // The same book with automatic hyphenation: the page-end words are read after each pass.
  model::Book hyphenated = book;
  hyphenated.style.params.erase("hyphenation");
  std::uint64_t hyphen_passes = 0;
  const double with_ends = bench::best_seconds(3, [&] {
    vellar_evict(0);
    auto out = typeset::typeset(base, hyphenated, pictures, false, model::Retailer::Kdp, pages, options);
    hyphen_passes = out.ok() ? out->passes : 0;
  });
  std::printf("typeset: %llu pages, %llu pass(es) with the page count assumed; cold first run %.0f ms\n",
              static_cast<unsigned long long>(pages), static_cast<unsigned long long>(passes), cold);
  std::printf("  typeset %.0f ms, bare engine %.0f ms%s: %.2fx (target <= 1.2x)\n", run * 1e3, bare * 1e3,
              failed ? " (bare compile FAILED)" : "", run / bare);
  std::printf("  with automatic hyphenation: %.0f ms, %llu pass(es)\n", with_ends * 1e3,
              static_cast<unsigned long long>(hyphen_passes));
  return 0;
}
