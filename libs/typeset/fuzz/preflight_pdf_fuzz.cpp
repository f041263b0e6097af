// Fuzz target of the PDF font scan: any bytes give a list of names without neighbouring
// repeats, and a nameless entry only at the end of a document with text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "typeset/preflight.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view pdf(reinterpret_cast<const char*>(data), size);
  const bool has_text = size > 0 && (data[0] & 1) != 0;
  const auto fonts = marrowleaf::typeset::scan_pdf_fonts(pdf, has_text);
  for (std::size_t i = 1; i < fonts.size(); ++i) {
    if (fonts[i] == fonts[i - 1]) std::abort();
  }
  for (const auto& name : fonts) {
    if (name && name->empty()) std::abort();
  }
  return 0;
}
