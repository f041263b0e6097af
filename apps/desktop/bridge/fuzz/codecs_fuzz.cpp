// Arbitrary bytes parsed and read as edit operations, blocks and runs: no crash, every refusal
// is one of the readers' message forms, and the operations read the same when taken apart.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/codecs/args_read.h"
#include "model/json_text.h"

namespace {

using namespace marrowleaf;

void check(std::string_view message) {
  for (std::string_view form : {"invalid type: ", "invalid value: ", "invalid length ", "missing field `",
                                "unknown variant `", "unknown field `", "recursion limit exceeded"}) {
    if (message.starts_with(form)) return;
  }
  std::abort();
}

template <typename R>
void refusal(const R& result) {
  if (!result) check(result.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = model::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  const auto in_place = desktop::read_ops(*value);
  refusal(in_place);
  // Taken apart, as the dispatcher reads it, the tree gives the same operations or refusal.
  const auto taken = desktop::read_parsed_ops(model::json::Value(*value));
  if (in_place.ok() != taken.ok()) std::abort();
  if (in_place.ok() ? !(*in_place == *taken) : in_place.error() != taken.error()) std::abort();
  refusal(desktop::read_op(*value));
  refusal(desktop::read_block(*value));
  refusal(desktop::read_block_list(*value));
  refusal(desktop::read_inline(*value));
  refusal(desktop::read_inline_list(*value));
  return 0;
}
