// Fuzz target of the e-book's SVG pictures: any bytes are rewritten or refused without a crash;
// a rewritten picture is well-formed XML with one svg root, holds no script, event attribute,
// declaration or comment, refers only to its own parts, pictures as data and the web's links,
// and rewriting it again changes nothing, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/xml.h"
#include "svg.h"

using namespace marrowleaf;
namespace xml = base::xml;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool lower_starts(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto svg = epub::ebook_svg(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!svg.ok()) return 0;
  const std::string& out = svg.value();
  xml::Tokenizer reader(out);
  std::size_t roots = 0;
  for (;;) {
    const xml::Event e = reader.next();
    check(e.kind != xml::EventKind::Error);
    if (e.kind == xml::EventKind::EndOfInput) break;
    check(e.kind != xml::EventKind::Doctype && e.kind != xml::EventKind::Declaration &&
          e.kind != xml::EventKind::Instruction && e.kind != xml::EventKind::Comment);
    if (e.kind != xml::EventKind::StartTag && e.kind != xml::EventKind::EmptyTag) continue;
    if (reader.depth() == (e.kind == xml::EventKind::StartTag ? 1u : 0u)) ++roots;
    const std::string_view local = xml::local_name(e.name);
    check(!(local.size() == 6 && lower_starts(local, "script")) && !(local.size() == 13 && lower_starts(local, "foreignobject")));
    for (const xml::Attribute& a : xml::read_attributes(e.attributes)) {
      check(!lower_starts(xml::local_name(a.name), "on"));
      if (xml::local_name(a.name) != "href") continue;
      const auto target = xml::decode_references(a.value);
      check(target && ((target->starts_with('#') && local != "a") || lower_starts(*target, "data:image/") ||
                       lower_starts(*target, "http://") || lower_starts(*target, "https://") ||
                       lower_starts(*target, "mailto:")));
    }
  }
  check(reader.depth() == 0 && roots == 1);
  auto again = epub::ebook_svg(out);
  check(again.ok() && again.value() == out);
  return 0;
}
