// Blocks and inline runs of command arguments: the book file's record readers (tags may be
// variant numbers, blocks keep unknown keys, runs drop them), behind a depth check and with
// the argument wording of null.
#include "bridge/codecs/args_read.h"

#include <string_view>

#include "model/record_read.h"

namespace marrowleaf::desktop {

namespace {

constexpr std::string_view kTooDeep = "recursion limit exceeded";

template <typename T>
ReadResult<T> read_argument(const json::Value& value) {
  if (deeper_than(value, kMaxArgumentDepth)) return err(std::string(kTooDeep));
  T out;
  auto status = model::read_value(value, out, model::ReadMode::Buffered);
  if (!status) return err(argument_message(std::move(status).error()));
  return out;
}

}  // namespace

std::string argument_message(std::string message) {
  // The only message that describes a found value at its start, so "null" there is the value.
  constexpr std::string_view kNullType = "invalid type: null, ";
  constexpr std::string_view kNullValue = "invalid value: null, ";
  std::string_view text = message;
  if (text.starts_with(kNullType)) return "invalid type: unit value, " + message.substr(kNullType.size());
  if (text.starts_with(kNullValue)) return "invalid value: unit value, " + message.substr(kNullValue.size());
  return message;
}

bool deeper_than(const json::Value& value, std::size_t limit) {
  if (!value.is_array() && !value.is_object()) return false;
  if (limit == 0) return true;
  if (value.is_array()) {
    for (const auto& item : value.as_array())
      if (deeper_than(item, limit - 1)) return true;
  } else {
    for (const auto& [key, item] : value.as_object())
      if (deeper_than(item, limit - 1)) return true;
  }
  return false;
}

ReadResult<model::Block> read_block(const json::Value& value) { return read_argument<model::Block>(value); }

ReadResult<std::vector<model::Block>> read_block_list(const json::Value& value) {
  return read_argument<std::vector<model::Block>>(value);
}

ReadResult<model::Inline> read_inline(const json::Value& value) { return read_argument<model::Inline>(value); }

ReadResult<std::vector<model::Inline>> read_inline_list(const json::Value& value) {
  return read_argument<std::vector<model::Inline>>(value);
}

ReadResult<model::Numbering> read_numbering(const json::Value& value) {
  return read_argument<model::Numbering>(value);
}

}  // namespace marrowleaf::desktop
