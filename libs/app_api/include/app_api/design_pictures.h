// Design values that hold pictures: a picture parameter, and the two book-scope picture lists
// (opener-images, edge-strip-items) whose entries are added from files and renamed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/commit.h"
#include "app_api/error.h"
#include "app_api/pictures.h"
#include "app_api/workspace.h"
#include "base/result.h"
#include "model/book.h"
#include "model/json.h"

namespace marrowleaf::app {

inline constexpr std::size_t kListEntryLimit = 64;

Result<ImageResponse, AppError> set_param_image(Workspace& workspace, const std::string& name, const std::string& path);
Result<ImageResponse, AppError> add_list_picture(Workspace& workspace, const std::string& param,
                                                 const std::string& path, const std::optional<std::string>& name);
Result<EditResponse, AppError> rename_list_entry(Workspace& workspace, const std::string& param,
                                                 const std::string& from, const std::string& to);

bool has_asset(const std::vector<model::Asset>& pictures, std::string_view id);
// True when the book's compact JSON names the id in double quotes, or cannot be written.
bool book_uses_asset(const model::Book& book, std::string_view id);
bool list_has_entry(const model::json::Array& entries, std::string_view name);

}  // namespace marrowleaf::app
