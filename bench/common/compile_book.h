// Compiling a generated layout for the benchmarks: the engine's memo cache emptied before each
// of a few rounds, the fastest kept; the program stops when the layout does not compile.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "laid_out_book.h"
#include "timing.h"
#include "typeset/engine_base.h"
#include "typeset/world.h"
#include "vellar_engine.h"

namespace marrowleaf::bench {

struct CompiledBook {
  typeset::Document document;
  double seconds;
};

inline CompiledBook compile_laid_out(const LaidOutBook& book, int rounds) {
  std::vector<typeset::PictureView> pictures;
  for (const auto& a : book.pictures) pictures.push_back({a.id, a.bytes});
  std::optional<typeset::Document> doc;
  const double seconds = best_seconds(rounds, [&] {
    vellar_evict(0);
    typeset::CompileOutcome out = typeset::compile_world(
        typeset::BookWorld(typeset::engine_base(), typeset::make_generated_sources(book.main, "", ""), pictures));
    if (!out.document) {
      std::fprintf(stderr, "the book does not compile: %s\n",
                   out.diagnostics.empty() ? "" : out.diagnostics.front().message.c_str());
      std::exit(1);
    }
    doc = std::move(out.document);
  });
  return CompiledBook{*std::move(doc), seconds};
}

}  // namespace marrowleaf::bench
