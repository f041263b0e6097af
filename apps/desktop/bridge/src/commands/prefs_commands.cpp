// The preferences and the recent list, each under the store's one lock over both files.
#include "bodies.h"

#include <cerrno>

#include <fmt/format.h>

#include "app_api/prefs.h"
#include "app_api/recent.h"
#include "bridge/codecs/responses_write.h"

namespace marrowleaf::desktop {

namespace {

// Reads and replaces the stored preferences and the recent list, with with_store holding the
// store's mutex while a body works on its folder. The folder may be unset: reading then gives
// default preferences or an empty list, while writing fails with ENOENT, so that no change is
// reported as kept. Answers are built after unlocking.
template <typename F>
auto with_store(Context& c, F&& body) {
  std::lock_guard lock(c.states.store->mutex);
  return body(c.states.store->folder);
}

using Folder = std::optional<std::string>;

Answer prefs_answer(const Result<app::Prefs, app::AppError>& prefs) { return result_answer(prefs, write_prefs); }

}  // namespace

Answer prefs_get(Context& c) {
  const app::Prefs prefs = with_store(c, [](const Folder& folder) {
    return folder ? app::load_prefs(*folder) : app::Prefs{};
  });
  // The plain value becomes a successful Result here; this read has no error to pass on.
  return prefs_answer(prefs);
}

// The whole preferences replaced; the answer is what the file yields afterwards.
Answer prefs_set(Context& c) {
  const auto& wanted = c.arg<app::Prefs>("prefs");
  return prefs_answer(with_store(c, [&](const Folder& folder) -> Result<app::Prefs, app::AppError> {
    if (!folder) return err(app::AppError(app::AppError::Prefs{base::IoError::from_errno(ENOENT)}));
    if (auto saved = app::save_prefs(*folder, wanted); !saved) return err(std::move(saved).error());
    // Loaded in the same hold as the save, so no other holder of the store's lock can change the
    // file between the two.
    return app::load_prefs(*folder);
  }));
}

Answer recent_list(Context& c) {
  const auto items = with_store(c, [](const Folder& folder) {
    return folder ? app::list_recent(*folder) : std::vector<app::RecentItem>{};
  });
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    write_recent_items(w, items);
    return ok_unit();
  });
}

Answer recent_clear(Context& c) {
  const Status<app::AppError> cleared = with_store(c, [&](const Folder& folder) -> Status<app::AppError> {
    if (!folder) return err(app::AppError(app::AppError::Recent{base::IoError::from_errno(ENOENT)}));
    // Clearing means saving an empty list over the old one.
    auto saved = app::save_recent(*folder, {});
    // The log may be absent. The failure is logged and still returned, so the caller gets the
    // error as well.
    if (!saved && c.states.log != nullptr) {
      c.states.log->write(LogLevel::Warn, fmt::format("recent list not cleared: {}",
                                                      app::error_code_name(app::error_code(saved.error()))));
    }
    return saved;
  });
  if (!cleared) return error_answer(cleared.error());
  return null_answer();
}

}  // namespace marrowleaf::desktop
