// The answers of the project, book, design and preference commands that are not written by
// the shared answer writers: the Recovery and recent lists, the preferences, the metadata and
// section answers and the settings change answer.
#pragma once

#include <cstdint>
#include <vector>

#include "app_api/design.h"
#include "app_api/prefs.h"
#include "app_api/recent.h"
#include "app_api/recovery.h"
#include "base/result.h"
#include "model/json_text.h"
#include "model/metadata.h"
#include "model/section.h"

namespace marrowleaf::desktop {

void write_recovery_items(model::json::Writer& w, const std::vector<app::RecoveryItem>& items);
void write_recent_items(model::json::Writer& w, const std::vector<app::RecentItem>& items);
// All five keys, in field order; an absent text is null.
void write_prefs(model::json::Writer& w, const app::Prefs& prefs);
// "status" then "settings"; the settings writer's error is passed on.
Status<std::string> write_settings_response(model::json::Writer& w, const app::SettingsResponse& response);
// {"revision":…,"metadata":…}; the metadata writer's error is passed on.
Status<std::string> write_metadata_response(model::json::Writer& w, std::uint64_t revision,
                                            const model::Metadata& metadata);
// {"revision":…,"id":…,"section":…}; the section writer's error is passed on.
Status<std::string> write_section_response(model::json::Writer& w, std::uint64_t revision, std::uint64_t id,
                                           const model::Section& section);

}  // namespace marrowleaf::desktop
