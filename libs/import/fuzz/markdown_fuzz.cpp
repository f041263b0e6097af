// Fuzz target of the Markdown reader: any bytes either fail with one of the reader's errors or
// give an outcome whose book writes as JSON, with every warning on a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/manuscript.h"
#include "import/outcome_json.h"

using namespace marrowleaf::import;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every picture path loads as a tiny PNG, except those naming "missing".
  PictureLoader loader = [](std::string_view path) -> std::optional<std::string> {
    if (path.find("missing") != std::string_view::npos) return std::nullopt;
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0\0\0\0\0", 33);
  };
  auto outcome = read_markdown(text, loader);
  if (!outcome) {
    auto kind = outcome.error().kind;
    check(kind == ManuscriptError::Kind::NotUtf8 || kind == ManuscriptError::Kind::Import);
    return 0;
  }
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const ImportWarning& w : outcome->warnings) {
    check(w.location >= 1 && w.location <= lines);
    if (w.section) check(*w.section < outcome->book.sections.size());
  }
  check(outcome_to_json(outcome.value()).ok());
  return 0;
}
