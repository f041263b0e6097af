// Fuzz target of the source generation: book.json bytes read as a book are resolved and turned
// into params.typ and main.typ (with and without a preview window); both are valid UTF-8 with
// every literal closed and every bracket balanced.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "markup_check.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "typeset/geometry.h"
#include "typeset/sources.h"

using namespace marrowleaf;
using namespace marrowleaf::typeset;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto value = model::json::parse(bytes);
  if (!value) return 0;
  auto book = model::read_book(*value);
  if (!book) return 0;
  auto design = resolve_design(book->style);
  if (!design) return 0;
  const PageSetup setup = page_geometry(*design, true, model::Retailer::Bod, 300, book->style.trim.width_mm,
                                        book->style.trim.height_mm);
  TypesetOptions window;
  window.preview_window = PreviewWindow{1, 2, 7};
  for (const TypesetOptions& options : {TypesetOptions{}, window}) {
    const Sources sources = build_sources(*book, *design, setup, options, {{"the hyph", 4}});
    fuzz::check_markup(sources.params);
    fuzz::check_markup(sources.main);
  }
  return 0;
}
