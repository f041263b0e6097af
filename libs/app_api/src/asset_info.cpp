// The description of a picture, copied from its record.
#include "app_api/asset_info.h"

namespace marrowleaf::app {

AssetInfo asset_info(const model::Asset& asset) {
  return AssetInfo{asset.id, asset.media_type, asset.width_px, asset.height_px, asset.dpi,
                   static_cast<std::uint64_t>(asset.bytes.size())};
}

}  // namespace marrowleaf::app
