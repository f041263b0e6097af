// prefs.json: five known keys; any other key of the file is carried through every save.
#include "app_api/prefs.h"

#include "app_api/json_file.h"
#include "base/unicode.h"

namespace marrowleaf::app {

namespace json = model::json;

namespace {

std::string prefs_path(const std::string& folder) { return folder + "/prefs.json"; }

bool is_absolute_folder(const std::string& text) { return !text.empty() && text.front() == '/'; }

// A missing key and a value of another type both count as false, so the string "true" does not
// switch anything on.
bool key_is_true(const json::Object& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->second.is_bool() && it->second.as_bool();
}

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

}  // namespace

// Checks length and characters only, not whether the language exists: "de" and "pt-BR" pass; "e",
// "1a" and "en_US" fail.
bool is_language_tag(std::string_view text) {
  if (text.size() < 2 || text.size() > 35) return false;
  if (!base::unicode::is_ascii_letter(static_cast<unsigned char>(text.front()))) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!base::unicode::is_ascii_letter(u) && !base::unicode::is_ascii_digit(u) && c != '-') return false;
  }
  return true;
}

Prefs load_prefs(const std::string& folder) {
  Prefs prefs;
  auto document = read_json_file(prefs_path(folder));
  // A file that can't be read gives the defaults and no error. Below, a bad value likewise affects
  // only its own key.
  if (!document) return prefs;
  const json::Value value = document->root.to_value();
  // This refers into value, which must therefore stay alive until the last lookup.
  const json::Object& object = value.as_object();
  if (auto it = object.find("ui_language");
      it != object.end() && it->second.is_string() && is_language_tag(it->second.as_string())) {
    prefs.ui_language = it->second.as_string();
  }
  prefs.update_check = key_is_true(object, "update_check");
  if (auto it = object.find("default_folder");
      it != object.end() && it->second.is_string() && is_absolute_folder(it->second.as_string())) {
    prefs.default_folder = it->second.as_string();
  }
  prefs.welcome_seen = key_is_true(object, "welcome_seen");
  prefs.tour_seen = key_is_true(object, "tour_seen");
  return prefs;
}

Status<AppError> save_prefs(const std::string& folder, const Prefs& prefs) {
  // Both checks match those in load_prefs, so what is saved will be accepted on loading. They run
  // before the disk is touched.
  if (prefs.ui_language && !is_language_tag(*prefs.ui_language)) {
    return err(AppError(AppError::InvalidSettings{"`" + *prefs.ui_language + "` is no language tag"}));
  }
  if (prefs.default_folder && !is_absolute_folder(*prefs.default_folder)) {
    return err(AppError(AppError::InvalidSettings{"the default folder must be an absolute path"}));
  }
  json::Value existing = json::Object{};
  // Starting from the file's present content is what keeps unknown keys; without a readable file
  // the object starts empty.
  if (auto document = read_json_file(prefs_path(folder))) existing = document->root.to_value();
  json::Object& object = existing.as_object();
  // An unset text is written as null, which replaces an earlier value. On loading, null is not a
  // string and so reads as unset again.
  object["ui_language"] = optional_text(prefs.ui_language);
  object["update_check"] = prefs.update_check;
  object["default_folder"] = optional_text(prefs.default_folder);
  object["welcome_seen"] = prefs.welcome_seen;
  object["tour_seen"] = prefs.tour_seen;
  const std::string bytes = json::to_pretty(existing) + "\n";
  // The folder must exist before the file can be written into it, as on a first save.
  if (auto made = create_folder(folder); !made.ok()) return err(AppError(AppError::Prefs{made.error()}));
  if (auto written = write_json_atomically(prefs_path(folder), bytes); !written.ok()) {
    return err(AppError(AppError::Prefs{written.error()}));
  }
  return ok_unit();
}

}  // namespace marrowleaf::app
