// The picture services: describing a picture and handing out its bytes, inserting a picture
// block from a file and pointing an existing one at a new file; and the pieces the cover and
// design picture services share (reading a picture file, the picture record, its change).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/asset_info.h"
#include "app_api/changes.h"
#include "app_api/commit.h"
#include "app_api/error.h"
#include "app_api/op_error.h"
#include "app_api/workspace.h"
#include "base/result.h"
#include "model/project.h"

namespace marrowleaf::app {

inline constexpr std::uint64_t kPictureFileLimit = 104'857'600;

struct ImageResponse {
  ProjectStatus status;
  Changes changes;
  AssetInfo image;
};

Result<AssetInfo, AppError> get_asset_info(const Workspace& workspace, std::string_view id);
Result<std::string, AppError> get_asset_image(const Workspace& workspace, std::string_view id);
Result<ImageResponse, AppError> insert_image(Workspace& workspace, BlockRef at, const std::string& path);
Result<ImageResponse, AppError> replace_image(Workspace& workspace, BlockRef at, const std::string& path);

// The bytes of a regular file of at most `limit` bytes (read without blocking on a FIFO,
// never more than limit + 1 bytes); TooLarge carries the size the file system reports.
enum class PictureLimit { Picture, Cover };
Result<std::string, AppError> read_picture_bytes(const std::string& path, std::uint64_t limit, PictureLimit kind);
// Reads and checks a picture file and names it so that no picture of the list has the same id,
// letter case ignored.
Result<model::Asset, AppError> read_picture_file(const std::string& path, const std::vector<model::Asset>& pictures);
model::Asset make_picture_asset(std::string id, std::string bytes);
BookChange add_asset_change(model::Asset asset, std::uint64_t position);
// The id for a file: its stem made safe and the extension, with "-2", "-3", … while some
// picture has it in any letter case.
std::string free_picture_id(std::string_view file_name, std::string_view extension,
                            const std::vector<model::Asset>& pictures);
bool has_id_ignoring_case(const std::vector<model::Asset>& pictures, std::string_view id);

}  // namespace marrowleaf::app
