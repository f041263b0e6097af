// The command bodies over the open project and the stored preferences, and what they share:
// one lock at a time around one service, the answer written after unlocking.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "../commands.h"
#include "app_api/project.h"
#include "bridge/codecs/answers_write.h"

namespace marrowleaf::desktop {

// Runs `body` on the workspace with the backend's lock held, and returns what it gave.
template <typename F>
auto with_workspace(Context& c, F&& body) {
  std::lock_guard lock(c.states.backend->mutex);
  return body(c.states.backend->workspace);
}

// The answer of a service's result: the error object, or the value's JSON by `write` (which
// may return void or the writer's Status).
template <typename T, typename Write>
Answer result_answer(const Result<T, app::AppError>& result, Write&& write) {
  if (!result) return error_answer(result.error());
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    if constexpr (std::is_void_v<decltype(write(w, *result))>) {
      write(w, *result);
      return ok_unit();
    } else {
      return write(w, *result);
    }
  });
}

// Raw bytes (a picture), or the error object.
Answer bytes_answer(Result<std::string, app::AppError> result);

// After a successful open or save, with no other lock held: puts the project first in the
// recent list; a failure is only logged.
void record_recent_after_save(States& states, const std::optional<app::RecentEntry>& entry);

// Project, import and recovery.
Answer project_new(Context& c);
Answer project_open(Context& c);
Answer project_save(Context& c);
Answer project_save_as(Context& c);
Answer project_close(Context& c);
Answer import_manuscript(Context& c);
Answer sample_open(Context& c);
Answer recovery_list(Context& c);
Answer recovery_open(Context& c);
Answer recovery_discard(Context& c);
Answer autosave_recover(Context& c);
Answer autosave_discard(Context& c);

// The book and its edits.
Answer book_get(Context& c);
Answer book_apply(Context& c);
Answer undo(Context& c);
Answer redo(Context& c);
Answer metadata_get(Context& c);
Answer metadata_check(Context& c);
Answer outline_get(Context& c);
Answer section_get(Context& c);

// The design settings.
Answer settings_get(Context& c);
Answer settings_set(Context& c);

// Covers and pictures.
Answer cover_get(Context& c);
Answer cover_image(Context& c);
Answer cover_set(Context& c);
Answer cover_remove(Context& c);
Answer image_insert(Context& c);
Answer image_replace(Context& c);
Answer param_image_set(Context& c);
Answer list_picture_add(Context& c);
Answer list_entry_rename(Context& c);
Answer asset_info(Context& c);
Answer asset_image(Context& c);

// Preferences and the recent list.
Answer prefs_get(Context& c);
Answer prefs_set(Context& c);
Answer recent_list(Context& c);
Answer recent_clear(Context& c);

}  // namespace marrowleaf::desktop
