// Compiles a generated 300-page text (plain paragraphs, one font) through BookWorld and through
// the binding with a bare in-memory world, a few rounds each with the memo cache emptied before
// every compile, and prints the median times and what the book world adds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "syllable_prose.h"
#include "typeset/engine_base.h"
#include "typeset/world.h"
#include "vellar_engine.h"

using namespace marrowleaf::typeset;

namespace {

// 1030 paragraphs of the benchmarks' prose, one font.
std::string generate_text(int paragraphs) {
  std::string out = "#set page(width: 432pt, height: 648pt, margin: 54pt)\n"
                    "#set text(font: \"Libertinus Serif\", size: 11pt)\n#set par(justify: true)\n\n";
  for (const std::string& p : marrowleaf::bench::prose_paragraphs(paragraphs)) out += p + "\n\n";
  return out;
}

struct BareWorld {
  std::string_view main;
  static void answer(void* ctx, VellarFileId id, VellarFileAnswer* out) {
    auto* self = static_cast<BareWorld*>(ctx);
    if (std::string_view(id.path.data, id.path.len) == "/main.typ" && id.package.len == 0) {
      out->status = VELLAR_FILE_OK;
      out->data.data = reinterpret_cast<const uint8_t*>(self->main.data());
      out->data.len = self->main.size();
    }
  }
};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string text = generate_text(1030);
  const EngineBase& base = engine_base();
  const int rounds = 5;
  std::vector<double> bare_ms, world_ms;
  std::size_t pages_bare = 0, pages_world = 0;
  // Round 0 warms both paths up (fonts, first allocations) and is not counted.
  for (int r = 0; r <= rounds; ++r) {
    vellar_evict(0);
    auto start = std::chrono::steady_clock::now();
    BareWorld bare{text};
    VellarWorld world{&bare, {"/main.typ", 9}, &BareWorld::answer, &BareWorld::answer, nullptr};
    VellarDocument* doc = nullptr;
    VellarDiagnostics* diags = nullptr;
    if (vellar_compile(base.handle(), &world, &doc, &diags) != VELLAR_OK) {
      std::fprintf(stderr, "bare compile failed\n");
      return 1;
    }
    if (r > 0) bare_ms.push_back(ms_since(start));
    pages_bare = vellar_document_page_count(doc);
    vellar_document_free(doc);
    vellar_diagnostics_free(diags);

    vellar_evict(0);
    start = std::chrono::steady_clock::now();
    BookWorld book(base, make_generated_sources(text, "#let params = (:)\n", ""), {});
    CompileOutcome out = compile_world(book);
    if (!out.document) {
      std::fprintf(stderr, "book world compile failed\n");
      return 1;
    }
    if (r > 0) world_ms.push_back(ms_since(start));
    pages_world = out.document->page_count();
  }
  const double bare = median(bare_ms), book = median(world_ms);
  std::printf("engine: %zu pages (%zu bytes of source), median of %d rounds\n", pages_world,
              text.size(), rounds);
  std::printf("  bare in-memory world  %9.1f ms (%zu pages)\n", bare, pages_bare);
  std::printf("  BookWorld             %9.1f ms\n", book);
  std::printf("  BookWorld adds        %+8.1f %%  (target: at most 5 %%)\n", (book / bare - 1.0) * 100.0);
  return 0;
}
