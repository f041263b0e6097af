// The JSON answers of the service commands as `mlf-dev calls` prints them: project status,
// change summary, picture description, settings, outline, design catalogue and errors.
#pragma once

#include "app_api/commit.h"
#include "app_api/cover.h"
#include "app_api/design.h"
#include "app_api/error.h"
#include "app_api/outline.h"
#include "app_api/pictures.h"
#include "app_api/project.h"
#include "model/json_text.h"

namespace marrowleaf::dev::calls {

using model::json::Writer;

void write_status(Writer& w, const app::ProjectStatus& status);
void write_changes(Writer& w, const app::Changes& changes);
void write_asset_info(Writer& w, const app::AssetInfo& info);
// The style writer's error is passed on.
Status<std::string> write_settings(Writer& w, const app::Settings& settings);
void write_outline(Writer& w, const app::OutlineResponse& outline);
void write_presets(Writer& w, const app::DesignPresets& presets);
void write_cover(Writer& w, const app::CoverResponse& cover);
Status<std::string> write_book_response(Writer& w, const app::BookResponse& book);
void write_open(Writer& w, const app::OpenResponse& open);
void write_import(Writer& w, const app::ImportResponse& response);
void write_edit(Writer& w, const app::EditResponse& response);
void write_image(Writer& w, const app::ImageResponse& response);
void write_error(Writer& w, const app::AppError& error);
// An error object with the internal code and the given message (argument errors).
void write_internal(Writer& w, const std::string& message);

}  // namespace marrowleaf::dev::calls
