// Readers of the settings change, the preferences and the metadata of command arguments.
#pragma once

#include "app_api/prefs.h"
#include "app_api/settings.h"
#include "bridge/codecs/args_read.h"
#include "model/metadata.h"

namespace marrowleaf::desktop {

// {"theme", "trim", "params", "target"} or the array of them in that order; unknown keys refused.
ReadResult<app::SettingsChange> read_settings_change(const json::Value& value);
// The five preferences; unknown keys refused, fields not given take their defaults.
ReadResult<app::Prefs> read_prefs(const json::Value& value);
// The book's metadata object as the book file holds it; keys it does not name are ignored.
ReadResult<model::Metadata> read_metadata_argument(const json::Value& value);

}  // namespace marrowleaf::desktop
