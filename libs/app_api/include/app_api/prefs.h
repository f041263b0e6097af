// The user's preferences, prefs.json in the data directory: read leniently (every problem gives
// the defaults), checked before writing, and written with every key the file already held.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_api/error.h"
#include "base/result.h"

namespace marrowleaf::app {

struct Prefs {
  std::optional<std::string> ui_language;
  bool update_check = false;
  std::optional<std::string> default_folder;  // absolute
  bool welcome_seen = false;
  bool tour_seen = false;

  bool operator==(const Prefs&) const = default;
};

// 2 to 35 bytes of ASCII letters, digits and "-", beginning with a letter ("en-GB", "zh-Hant-TW").
bool is_language_tag(std::string_view text);

Prefs load_prefs(const std::string& folder);
// InvalidSettings for a bad language tag or a default folder that is not absolute (nothing
// written); Prefs with the I/O error when the folder or the file cannot be written.
Status<AppError> save_prefs(const std::string& folder, const Prefs& prefs);

}  // namespace marrowleaf::app
