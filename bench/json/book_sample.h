// A generated novel as a JSON value tree: chapters of paragraphs with text and emphasis runs,
// typographic quotation marks and German letters, metadata and design values.
#pragma once

#include <cstddef>

#include "model/json.h"

namespace marrowleaf::bench {

// About `paragraphs` paragraphs of some 700 bytes each, the same for every call.
model::json::Value sample_book(std::size_t paragraphs);

}  // namespace marrowleaf::bench
