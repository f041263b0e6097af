// mlf-dev commands of the stored state: preferences, recent projects and update information.
#include <charconv>
#include <iostream>

#include "app_api/prefs.h"
#include "app_api/recent.h"
#include "app_api/update.h"
#include "bridge/codecs/responses_write.h"
#include "command.h"
#include "json_line.h"
#include "model/json_text.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {

// Lets the command line read and change the preferences and the recent list of a data folder, and
// classify update information. The preference and recent commands take that folder as their first
// argument and leave loading and saving to the app functions. Both preference commands print
// through write_prefs after a fresh load, so their output has the same form. The update command
// uses no data folder: it builds the update information from its arguments and compares it with a
// running version.
void write_optional_text(json::Writer& w, const std::optional<std::string>& text) {
  if (text) w.string(*text); else w.null();
}

using desktop::write_prefs;

int prefs_get(const Args& args) {
  if (args.size() != 1) return usage_error("prefs-get");
  print_json_line([&](json::Writer& w) { write_prefs(w, app::load_prefs(args[0])); });
  return kOk;
}

// The five keys, each optional; unknown keys and values of the wrong kind are refused.
std::optional<app::Prefs> read_prefs(const json::Value& value, std::string& problem) {
  if (!value.is_object()) {
    problem = "the preferences must be a JSON object";
    return std::nullopt;
  }
  // Starts from the defaults and not from the stored preferences, so a key left out of the file is
  // saved with its default value.
  app::Prefs prefs;
  for (const auto& [key, v] : value.as_object()) {
    // A key matches at most one of the two pointers, text or flag. An unknown key leaves both null
    // and so ends in the refusal below.
    std::optional<std::string>* text = key == "ui_language" ? &prefs.ui_language
                                       : key == "default_folder" ? &prefs.default_folder
                                                                 : nullptr;
    bool* flag = key == "update_check"   ? &prefs.update_check
                 : key == "welcome_seen" ? &prefs.welcome_seen
                 : key == "tour_seen"    ? &prefs.tour_seen
                                         : nullptr;
    // A null is accepted for a text key and leaves it at its default. For a flag it is refused:
    // {"update_check": null} fails the is_bool test and reports update_check as the problem.
    if (text != nullptr && (v.is_string() || v.is_null())) {
      if (v.is_string()) *text = v.as_string();
    } else if (flag != nullptr && v.is_bool()) {
      *flag = v.as_bool();
    } else {
      problem = "unexpected preference key or value: " + key;
      return std::nullopt;
    }
  }
  return prefs;
}

int prefs_set(const Args& args) {
  if (args.size() != 2) return usage_error("prefs-set");
  auto text = read_file(args[1]);
  if (!text) return kFailed;
  auto value = json::parse(*text);
  if (!value) return fail(value.error().text());
  std::string problem;
  auto prefs = read_prefs(*value, problem);
  // The whole file is checked before anything is saved, so one refused key leaves the stored
  // preferences as they were.
  if (!prefs) return fail(problem);
  if (auto saved = app::save_prefs(args[0], *prefs); !saved.ok()) return fail_app(saved.error());
  // Loads again instead of printing the parsed values, so the output shows what the folder really
  // gives back.
  print_json_line([&](json::Writer& w) { write_prefs(w, app::load_prefs(args[0])); });
  return kOk;
}

int recent_add(const Args& args) {
  if (args.size() != 3) return usage_error("recent-add");
  if (auto added = app::record_recent(args[0], args[1], args[2]); !added.ok()) return fail_app(added.error());
  return kOk;
}

int recent_list(const Args& args) {
  if (args.size() != 1) return usage_error("recent-list");
  print_json_line([&](json::Writer& w) {
    desktop::write_recent_items(w, app::list_recent(args[0]));
  });
  return kOk;
}

int recent_clear(const Args& args) {
  if (args.size() != 1) return usage_error("recent-clear");
  // Clearing is saving an empty list through the same function that stores a filled one.
  if (auto saved = app::save_recent(args[0], {}); !saved.ok()) return fail_app(saved.error());
  return kOk;
}

// "33-5-7" → (33, 5, 7).
std::optional<app::ReleaseDate> read_date(const std::string& text) {
  app::ReleaseDate date;
  const char* p = text.data();
  const char* end = p + text.size();
  // Each from_chars stops at the first character that is not part of the number, and the next one
  // starts just after the dash. For "33-5-7" the stops are at the two dashes and then at the end.
  // A number too large for its field sets ec and is refused.
  auto r = std::from_chars(p, end, date.year);
  // The test against end must come before the dereference, since "33" alone leaves r.ptr at the
  // end of the text.
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-') return std::nullopt;
  r = std::from_chars(r.ptr + 1, end, date.month);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-') return std::nullopt;
  r = std::from_chars(r.ptr + 1, end, date.day);
  // The day must use up the rest of the text, so "33-5-7x" is refused.
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return date;
}

int update_check(const Args& args) {
  ArgReader reader(args);
  const auto notes_file = reader.option("notes-file");
  const auto released = reader.option("released");
  // Without --running the offered version is compared with 0.2.0, not with the version of this
  // tool.
  const std::string running = reader.option("running").value_or("0.2.0");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || reader.bad()) return usage_error("update-check");
  std::optional<std::string> notes;
  if (notes_file) {
    notes = read_file(*notes_file);
    if (!notes) return kFailed;
  }
  std::optional<app::ReleaseDate> date;
  // No --released leaves the date empty, which is allowed; a date that is given but malformed is a
  // usage error.
  if (released) {
    date = read_date(*released);
    if (!date) return usage_error("update-check");
  }
  auto info = app::read_update_info((*rest)[0], std::move(notes), date);
  if (!info.ok()) return fail_app(info.error());
  auto check = app::classify_update(running, *info);
  if (!check.ok()) return fail_app(check.error());
  print_json_line([&](json::Writer& w) {
    w.begin_object();
    w.key("type");
    w.string(app::update_check_type(*check));
    // get_if gives null for the other outcomes, so they print only their type. An available update
    // has the notes and released keys even when it has no such text; their value is then null.
    if (const auto* a = std::get_if<app::UpdateCheck::Available>(&check->variant)) {
      w.key("version");
      w.string(a->version);
      w.key("notes");
      write_optional_text(w, a->notes);
      w.key("released");
      write_optional_text(w, a->released);
    }
    w.end_object();
  });
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("prefs-get", "DIR", "the preferences stored in the data folder DIR", prefs_get);
MLF_DEV_COMMAND("prefs-set", "DIR PREFS.json", "stores the preferences and prints what reads back", prefs_set);
MLF_DEV_COMMAND("recent-add", "DIR PATH TITLE", "records a project as opened now", recent_add);
MLF_DEV_COMMAND("recent-list", "DIR", "the recent projects whose files exist", recent_list);
MLF_DEV_COMMAND("recent-clear", "DIR", "empties the recent list", recent_clear);
MLF_DEV_COMMAND("update-check", "VERSION [--notes-file F] [--released Y-M-D] [--running V]",
                "classifies offered update information against the running version", update_check);
