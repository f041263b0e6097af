// The bodies built so far: the project status, the theme list and design catalogue, the
// failure log line, the open queue and the quit handshake; and the answer makers.
#include "commands.h"

#include <string_view>

#include "app_api/design.h"
#include "base/unicode.h"
#include "bridge/codecs/answers_write.h"

namespace marrowleaf::desktop {

namespace {

// Every command name but log_failure itself, fixed: a name outside it is logged "unknown".
constexpr std::string_view kLoggedCommands[] = {
    "project_status", "project_new", "project_open", "project_save", "project_save_as", "project_close",
    "import_manuscript", "sample_open", "book_get", "metadata_get", "outline_get", "section_get",
    "settings_get", "settings_set", "theme_list", "design_presets", "book_apply", "undo", "redo",
    "preview_render", "preview_page", "preview_summary", "preflight", "export_pdf", "export_epub",
    "app_check_update", "app_download_update", "app_install_update", "metadata_check", "cover_set",
    "cover_remove", "cover_get", "cover_image", "image_insert", "image_replace", "param_image_set",
    "list_picture_add", "list_entry_rename", "asset_image", "asset_info", "prefs_get", "prefs_set",
    "recent_list", "recent_clear", "autosave_recover", "autosave_discard", "recovery_list",
    "recovery_open", "recovery_discard", "app_quit", "app_quit_listen", "app_quit_answer",
    "app_take_opens", "diagnostics_get", "report_prepare"};
// The dispatcher's table holds 56 commands, and without log_failure that makes 55. A command added
// there needs its name in this list and the count raised, or its failures are logged as "unknown".
static_assert(std::size(kLoggedCommands) == 55);

// Accepts 1 to 32 characters of lowercase ASCII letters, digits and hyphens, so no space, line
// break or free text gets into the log line through a code. "io-2" passes; "Io 2" is refused at
// its first letter.
bool plain_code(std::string_view code) {
  if (code.empty() || code.size() > 32) return false;
  for (char c : code) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace

// The callback writes the whole JSON value and returns a status. The text leaves the sink only
// when that status is good; otherwise what was written so far is dropped with the sink.
Answer json_answer(const std::function<Status<std::string>(model::json::Writer&)>& write) {
  model::json::StringSink sink(128);
  Status<std::string> status = ok_unit();
  {
    // The writer lives in its own scope, so it is gone before the sink is emptied below.
    model::json::Writer w(sink, false);
    status = write(w);
  }
  // Never half an answer: a failed writer answers its reason alone.
  if (!status) return shell_answer("JSON error: " + status.error());
  return Answer{Answer::Kind::Json, sink.take(), {}};
}

Answer null_answer() { return Answer{Answer::Kind::Json, "null", {}}; }

Answer error_answer(const app::AppError& error) {
  return Answer{Answer::Kind::Error, {}, api_error_to_json(error)};
}

// The error here is a bare JSON string, while error_answer passes on whatever api_error_to_json
// builds from an AppError.
Answer shell_answer(std::string text) {
  return Answer{Answer::Kind::Error, {}, model::json::Value(std::move(text))};
}

Answer project_status(Context& c) {
  std::optional<app::ProjectStatus> status;
  {
    // The backend lock covers only the check for an open project and the taking of its status. The
    // JSON is written after the lock is released, from the local value. With no project open the
    // answer is null.
    std::lock_guard lock(c.states.backend->mutex);
    if (c.states.backend->workspace.project) status = app::workspace_status(c.states.backend->workspace);
  }
  if (!status) return null_answer();
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    write_project_status(w, *status);
    return ok_unit();
  });
}

Answer theme_list(Context&) {
  auto themes = app::list_themes();
  if (!themes) return error_answer(themes.error());
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    write_themes(w, *themes);
    return ok_unit();
  });
}

Answer design_presets(Context&) {
  const auto presets = app::design_catalogue();
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    write_presets(w, presets);
    return ok_unit();
  });
}

// Both arguments are checked before they reach the log: the command against the fixed list, the
// code by its characters. "book_get" with "io-2" logs "command book_get failed: io-2"; "x" with "A
// b" logs "command unknown failed: unknown".
Answer log_failure(Context& c) {
  const auto& command = c.arg<std::string>("command");
  const auto& code = c.arg<std::string>("code");
  bool known = false;
  for (auto name : kLoggedCommands) known = known || name == command;
  std::string line = "command ";
  line += known ? std::string_view(command) : std::string_view("unknown");
  line += " failed: ";
  line += plain_code(code) ? std::string_view(code) : std::string_view("unknown");
  c.states.log->write(LogLevel::Warn, line);
  return null_answer();
}

Answer app_take_opens(Context& c) {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(c.states.queue->mutex);
    // The swap takes the waiting paths and leaves the queue empty in one step under the lock, so a
    // path is handed out once and a path queued later waits for the next call.
    paths.swap(c.states.queue->paths);
  }
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    w.begin_array();
    // A path that is no UTF-8 text cannot reach the page; it is dropped.
    for (const auto& p : paths)
      if (base::unicode::is_valid_utf8(p)) w.string(p);
    w.end_array();
    return ok_unit();
  });
}

Answer app_quit(Context& c) {
  // The table lists the window among this command's states, so the pointer was checked before the
  // body ran.
  c.call.window->close();
  return null_answer();
}

Answer app_quit_answer(Context& c) {
  c.states.log->write(LogLevel::Info,
                      c.arg<bool>("proceed") ? "quit from the OS: ending" : "quit from the OS: cancelled");
  return null_answer();
}

Answer app_quit_listen(Context& c) {
  set_quit_listening(c.arg<bool>("listening"));
  return null_answer();
}

}  // namespace marrowleaf::desktop
