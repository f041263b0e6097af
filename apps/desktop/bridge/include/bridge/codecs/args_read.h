// Readers of the structured values that commands carry as arguments: blocks, inline runs and
// edit operations, in the shapes of the book file, with the texts command arguments use (null
// is a "unit value") and a bound on nesting.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app_api/op.h"
#include "base/result.h"
#include "model/block.h"
#include "model/inline.h"
#include "model/json.h"
#include "model/section.h"

namespace marrowleaf::desktop {

namespace json = model::json;

// Values nested deeper than this (arrays and objects) are refused with "recursion limit
// exceeded" before anything is read: trees built in code can be deeper than parsed text.
inline constexpr std::size_t kMaxArgumentDepth = 128;

template <typename T>
using ReadResult = Result<T, std::string>;

ReadResult<model::Block> read_block(const json::Value& value);
ReadResult<std::vector<model::Block>> read_block_list(const json::Value& value);
ReadResult<model::Inline> read_inline(const json::Value& value);
ReadResult<std::vector<model::Inline>> read_inline_list(const json::Value& value);

// One edit operation (object or array form; the tag is a word only) and a batch of them (an
// array; the first element that fails refuses the batch).
ReadResult<app::Op> read_op(const json::Value& value);
ReadResult<std::vector<app::Op>> read_ops(const json::Value& value);
// The same for the value of parsed text, which the parser has already bounded in depth: it is
// not walked again, and its texts move into the operations (the value is left empty).
ReadResult<std::vector<app::Op>> read_parsed_ops(json::Value&& value);

// A block's place inside an operation: {"section", "block"} or [section, block].
ReadResult<app::BlockRef> read_op_block_ref(const json::Value& value);
// The "at" argument of a command: the same shapes, a longer array "fewer elements in array".
ReadResult<app::BlockRef> read_arg_block_ref(const json::Value& value);
ReadResult<model::Numbering> read_numbering(const json::Value& value);

// The messages of the book-file readers worded for command arguments ("null" → "unit value").
std::string argument_message(std::string message);
// True when the value nests more than `limit` arrays and objects.
bool deeper_than(const json::Value& value, std::size_t limit);

}  // namespace marrowleaf::desktop
