// Writers of the list, preference, metadata, section and settings answers.
#include "bridge/codecs/responses_write.h"

#include "bridge/codecs/answers_write.h"
#include "bridge/codecs/values_write.h"
#include "model/book_json.h"

namespace marrowleaf::desktop {
// Writes each answer as one complete JSON value with its keys in a fixed order. The list and
// preference writers return nothing, while the three response writers hand on the error of the
// nested writer they call. Such an error leaves the object open and its last key without a value,
// so the caller must then discard what the writer holds.
void write_recovery_items(model::json::Writer& w, const std::vector<app::RecoveryItem>& items) {
  w.begin_array();
  for (const auto& item : items) {
    w.begin_object();
    w.key("id");
    w.string(item.id);
    w.key("title");
    w.string(item.title);
    w.key("authors");
    w.begin_array();
    for (const auto& author : item.authors) w.string(author);
    w.end_array();
    w.key("words");
    w.number(item.words);
    w.key("autosaved_at");
    // The key is written for every item, with null where there is no time.
    write_text_or_null(w, item.autosaved_at);
    w.end_object();
  }
  w.end_array();
}

void write_recent_items(model::json::Writer& w, const std::vector<app::RecentItem>& items) {
  w.begin_array();
  for (const auto& item : items) {
    w.begin_object();
    w.key("path");
    w.string(item.path);
    w.key("file_name");
    w.string(item.file_name);
    w.key("title");
    w.string(item.title);
    w.key("opened_at");
    w.string(item.opened_at);
    w.key("unsaved");
    w.boolean(item.unsaved);
    w.end_object();
  }
  w.end_array();
}

// The keys are the ones read_prefs accepts. That reader refuses unknown keys, so a member added
// only here would make the written object unreadable as an argument.
void write_prefs(model::json::Writer& w, const app::Prefs& prefs) {
  w.begin_object();
  w.key("ui_language");
  write_text_or_null(w, prefs.ui_language);
  w.key("update_check");
  w.boolean(prefs.update_check);
  w.key("default_folder");
  write_text_or_null(w, prefs.default_folder);
  w.key("welcome_seen");
  w.boolean(prefs.welcome_seen);
  w.key("tour_seen");
  w.boolean(prefs.tour_seen);
  w.end_object();
}

Status<std::string> write_settings_response(model::json::Writer& w, const app::SettingsResponse& response) {
  w.begin_object();
  w.key("status");
  write_project_status(w, response.status);
  w.key("settings");
  // Returns before end_object, with the "settings" key already written. The status before it has
  // no result to check.
  if (auto s = write_settings(w, response.settings); !s) return s;
  w.end_object();
  return ok_unit();
}

// The revision comes first and stands beside the metadata, not inside it.
Status<std::string> write_metadata_response(model::json::Writer& w, std::uint64_t revision,
                                            const model::Metadata& metadata) {
  w.begin_object();
  w.key("revision");
  w.number(revision);
  w.key("metadata");
  if (auto s = model::write_metadata(w, metadata); !s) return s;
  w.end_object();
  return ok_unit();
}

// Works like the metadata answer, with the section's id as a member of its own next to the section
// object.
Status<std::string> write_section_response(model::json::Writer& w, std::uint64_t revision, std::uint64_t id,
                                           const model::Section& section) {
  w.begin_object();
  w.key("revision");
  w.number(revision);
  w.key("id");
  w.number(id);
  w.key("section");
  if (auto s = model::write_section(w, section); !s) return s;
  w.end_object();
  return ok_unit();
}

}  // namespace marrowleaf::desktop
