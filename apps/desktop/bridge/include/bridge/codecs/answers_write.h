// The JSON answers of the commands, written compactly through the one serialiser with fixed
// key orders: project status, change summary, picture description, settings, outline, design
// catalogue, the response objects around them and the error object.
#pragma once

#include "app_api/commit.h"
#include "app_api/cover.h"
#include "app_api/design.h"
#include "app_api/error.h"
#include "app_api/outline.h"
#include "app_api/pictures.h"
#include "app_api/project.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {

using model::json::Writer;

void write_project_status(Writer& w, const app::ProjectStatus& status);
void write_changes(Writer& w, const app::Changes& changes);
void write_asset_info(Writer& w, const app::AssetInfo& info);
// The style writer's error is passed on.
Status<std::string> write_settings(Writer& w, const app::Settings& settings);
void write_outline(Writer& w, const app::OutlineResponse& outline);
void write_presets(Writer& w, const app::DesignPresets& presets);
// The whole answer of theme_list: one object per theme, in the order given.
void write_themes(Writer& w, const std::vector<app::ThemeInfo>& themes);
void write_cover(Writer& w, const app::CoverResponse& cover);
Status<std::string> write_book_response(Writer& w, const app::BookResponse& book);
void write_open(Writer& w, const app::OpenResponse& open);
void write_import(Writer& w, const app::ImportResponse& response);
void write_edit(Writer& w, const app::EditResponse& response);
void write_image(Writer& w, const app::ImageResponse& response);
// The error object: "code", "message", and "op" only for a failed edit operation.
void write_error(Writer& w, const app::AppError& error);
model::json::Value api_error_to_json(const app::AppError& error);
// An error object with the internal code and the given message (argument errors).
void write_internal(Writer& w, const std::string& message);

}  // namespace marrowleaf::desktop
