// Fuzz target of the JSON parser: any bytes either fail with a positioned error (the same from
// both parsers) or give a tree that writes, reparses and rewrites to the same value and text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/siphash.h"
#include "model/json_text.h"

using namespace marrowleaf::model::json;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = parse(text);
  auto document = parse_document(text);
  check(value.ok() == document.ok());
  if (!value.ok()) {
    check(value.error() == document.error());
    check(value.error().line >= 1);
    return 0;
  }
  check(document->root.to_value() == *value);
  for (bool pretty : {false, true}) {
    const std::string written = pretty ? to_pretty(*value) : to_compact(*value);
    auto again = parse(written);
    check(again.ok());
    check(*again == *value);
    check((pretty ? to_pretty(*again) : to_compact(*again)) == written);
    HashSink hash;
    CountSink count;
    {
      Writer h(hash, pretty);
      h.value(*value);
      Writer c(count, pretty);
      c.value(*value);
    }
    check(hash.finish() == marrowleaf::base::siphash13(written));
    check(count.count() == written.size());
  }
  return 0;
}
