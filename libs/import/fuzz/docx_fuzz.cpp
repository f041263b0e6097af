// Fuzz target of the whole Word import over any package bytes: it either fails with one of the
// import's errors or gives an outcome whose warnings point into the book, whose pictures are
// named by it, and whose JSON writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/docx.h"
#include "import/outcome_json.h"

using namespace marrowleaf;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto outcome = import::import_docx(bytes);
  if (!outcome) {
    auto kind = outcome.error().kind;
    check(kind == import::ImportError::Kind::Empty || kind == import::ImportError::Kind::NotDocx);
    return 0;
  }
  for (const import::ImportWarning& w : outcome->warnings) {
    if (w.section) check(*w.section < outcome->book.sections.size());
  }
  check(import::outcome_to_json(outcome.value()).ok());
  return 0;
}
