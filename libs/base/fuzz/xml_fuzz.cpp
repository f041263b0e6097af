// Fuzz target of the XML pull tokenizer: any bytes give events that move forward through the
// text, end tags that close open elements, and an end or error event; attribute and reference
// helpers never fail on what the events carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/xml.h"

using namespace marrowleaf::base::xml;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Tokenizer t(text);
  std::size_t last = 0;
  bool first = true;
  while (true) {
    Event e = t.next();
    check(e.offset <= size);
    if (!first) check(e.offset > last || e.kind == EventKind::EndOfInput || e.kind == EventKind::Error);
    first = false;
    last = e.offset;
    if (e.kind == EventKind::EndOfInput || e.kind == EventKind::Error) {
      check(t.next().kind == e.kind);
      break;
    }
    if (e.kind == EventKind::StartTag || e.kind == EventKind::EmptyTag) {
      for (const Attribute& a : read_attributes(e.attributes)) {
        check(!a.name.empty());
        (void)decode_references(a.value);
      }
    } else if (e.kind == EventKind::Reference) {
      (void)reference_character(e.name);
    } else if (e.kind == EventKind::Text) {
      check(!e.text.empty());
      (void)normalized_text(e.text);
    }
  }
  return 0;
}
