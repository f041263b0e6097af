// Fuzz target of the anonymised copies: any bytes go through the Markdown copy, the XML part
// rewriter, the placeholder pictures and the Word copy without a crash; a Markdown copy keeps
// every line and every character that is not a letter, an XML part keeps its non-letters, and a
// Word copy is an archive of no more entries than the source's that its own check finds
// holding nothing beyond what a copy keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "base/zip.h"
#include "import/scrub.h"

using namespace marrowleaf;
using namespace marrowleaf::import;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The text with every letter as one "L", and every line feed kept.
std::string shape(std::string_view text) {
  std::string out;
  for (auto c : base::unicode::Utf8Chars(text)) {
    if (base::unicode::is_alphabetic(c.code_point)) {
      out.push_back('L');
    } else {
      base::unicode::append_utf8(out, c.code_point);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto copy = scramble_markdown(bytes)) {
    check(shape(copy.value()) == shape(bytes));
  }

  ScrubState state{scrub_seed(bytes), kScrubLanguageWords};
  if (auto part = rewrite_xml_part(bytes, document_rules(), state)) {
    // Without references every changed character is written as itself.
    if (base::unicode::is_valid_utf8(bytes) && bytes.find('&') == std::string_view::npos) {
      check(shape(part.value()) == shape(bytes));
    }
  }

  (void)placeholder_picture(bytes);

  if (auto docx = scramble_docx(bytes)) {
    auto in = base::zip::Reader::from_bytes(bytes);
    auto out = base::zip::Reader::from_bytes(docx.value());
    check(in && out && out->entries().size() <= in->entries().size());
    check(docx_copy_leaks(bytes, docx.value()).empty());
  }
  return 0;
}
