// Blocks: the variants' JSON words, the enumerations' words and access to a block's extra map.
#include "model/block.h"

namespace marrowleaf::model {

const char* const kBlockTypeNames[kBlockVariantCount] = {
    "paragraph", "heading", "scene-break", "block-quote", "verse",
    "image",     "list",    "table",       "page-break"};

const char* const kAlignNames[3] = {"left", "center", "right"};
const char* const kPlacementNames[4] = {"inline", "beside", "page", "bleed"};
const char* const kSideNames[4] = {"outside", "inside", "left", "right"};

const ExtraMap& Block::extra() const {
  return std::visit([](const auto& v) -> const ExtraMap& { return v.extra; }, value);
}

ExtraMap& Block::extra() {
  return std::visit([](auto& v) -> ExtraMap& { return v.extra; }, value);
}

}  // namespace marrowleaf::model
