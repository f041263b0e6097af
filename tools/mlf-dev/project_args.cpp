// Reading `--asset ID=PATH` options into project pictures.
#include "project_args.h"

#include "command.h"
#include "model/picture.h"

namespace marrowleaf::dev {

// Turns each option into a picture appended to the caller's list and stops at the first failure,
// leaving the pictures already read in the list.
bool read_asset_options(const std::vector<std::string>& options, std::vector<model::Asset>& assets) {
  for (const std::string& option : options) {
    // Only the first equals sign splits, so "a=b=c.png" gives the id "a" and the path "b=c.png".
    const auto eq = option.find('=');
    if (eq == std::string::npos) {
      fail("--asset wants ID=PATH, got " + option);
      return false;
    }
    auto bytes = read_file(option.substr(eq + 1));
    if (!bytes) return false;
    model::Asset asset;
    asset.id = option.substr(0, eq);
    const auto kind = model::picture_kind(*bytes);
    // Unrecognised bytes are not an error; they are kept under the generic type.
    asset.media_type = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
    if (auto size = model::picture_size(*bytes)) {
      asset.width_px = size->width_px;
      asset.height_px = size->height_px;
      asset.dpi = size->dpi;
    }
    asset.bytes = std::move(*bytes);
    assets.push_back(std::move(asset));
  }
  return true;
}

}  // namespace marrowleaf::dev
