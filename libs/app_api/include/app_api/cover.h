// The cover services: the cover's bytes and description, setting a cover from a file and
// removing it (both undoable; the old cover picture leaves the project when only the cover
// named it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/commit.h"
#include "app_api/error.h"
#include "app_api/workspace.h"
#include "base/result.h"
#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::app {

inline constexpr std::uint64_t kCoverFileLimit = 4'000'000;

struct CoverInfo {
  std::string asset;
  std::string media_type;
  std::optional<std::uint32_t> width_px;
  std::optional<std::uint32_t> height_px;
  std::uint64_t bytes = 0;
  bool operator==(const CoverInfo&) const = default;
};

// The e-book cover findings join this answer once the e-book preflight is part of the build.
struct CoverResponse {
  std::uint64_t revision = 0;
  std::optional<CoverInfo> cover;
};

Result<std::string, AppError> cover_image_bytes(const Workspace& workspace);
Result<CoverResponse, AppError> cover_info(const Workspace& workspace);
Result<EditResponse, AppError> set_cover(Workspace& workspace, const std::string& path);
Result<EditResponse, AppError> remove_cover(Workspace& workspace);
// "cover.EXT", else "cover-2.EXT", … while some picture has the id in any letter case.
std::string cover_asset_id(const std::vector<model::Asset>& pictures, std::string_view extension);
// [id] when the cover field is the book's only use of the picture; else empty.
std::vector<std::string> cover_removal_list(const model::Book& book, const std::vector<model::Asset>& pictures,
                                            const std::optional<std::string>& id);

}  // namespace marrowleaf::app
