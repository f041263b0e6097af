// The description of one picture of the project, as the picture commands answer it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/project.h"

namespace marrowleaf::app {

struct AssetInfo {
  std::string asset;  // the picture id
  std::string media_type;
  std::optional<std::uint32_t> width_px;
  std::optional<std::uint32_t> height_px;
  std::optional<float> dpi;
  std::uint64_t bytes = 0;  // the size of the picture's data
  bool operator==(const AssetInfo&) const = default;
};

AssetInfo asset_info(const model::Asset& asset);

}  // namespace marrowleaf::app
