// Creating, opening, importing, saving and closing the project, the samples, and bringing
// back autosaved work. Opens and saves put the project in the recent list after unlocking.
#include "bodies.h"

#include <cerrno>

#include <fmt/format.h>

#include "app_api/autosave.h"
#include "app_api/recent.h"
#include "app_api/recovery.h"
#include "bridge/codecs/responses_write.h"

namespace marrowleaf::desktop {

namespace {

using StatusResult = Result<app::ProjectStatus, app::AppError>;

// Carries out the project commands by calling one workspace service under the lock and writing its
// result afterwards. Opening and saving go through then_record, which notes the recent-list entry
// while the workspace is locked, unlocks, and only then lets record_recent_after_save take the
// store's lock; the two locks are thus not held together here. New projects, imports, samples and
// recovered work take the workspace lock alone and leave the recent list as it is.
Answer status_answer(const StatusResult& result) { return result_answer(result, write_project_status); }

// A save or open and the recent-list entry of its project, taken under one lock.
template <typename T, typename Service>
Result<T, app::AppError> then_record(Context& c, Service&& service) {
  std::optional<app::RecentEntry> entry;
  auto result = with_workspace(c, [&](app::Workspace& ws) {
    Result<T, app::AppError> r = service(ws);
    // Read in the same hold as the service, so the entry describes the project just opened or
    // saved and not one that another command put in its place after unlocking. After a failure it
    // stays empty.
    if (r) entry = app::current_recent_entry(ws);
    return r;
  });
  // Must stay outside the locked call above. Its outcome does not reach the result: a save whose
  // entry cannot be recorded is still answered as a success.
  if (result) record_recent_after_save(c.states, entry);
  return result;
}

}  // namespace

Answer bytes_answer(Result<std::string, app::AppError> result) {
  if (!result) return error_answer(result.error());
  return Answer{Answer::Kind::Bytes, std::move(result).value(), {}};
}

void record_recent_after_save(States& states, const std::optional<app::RecentEntry>& entry) {
  Store& store = *states.store;
  std::lock_guard lock(store.mutex);
  // Without a folder to write to, or without an entry, there is nothing to record, and nothing is
  // logged either.
  if (!store.folder || !entry) return;
  if (auto s = app::record_recent(*store.folder, entry->path, entry->title); !s && states.log != nullptr) {
    states.log->write(LogLevel::Warn,
                      fmt::format("recent list not written: {}", app::error_code_name(app::error_code(s.error()))));
  }
}

Answer project_new(Context& c) {
  // The return type is spelled out so that with_workspace yields the Result that status_answer
  // takes.
  return status_answer(with_workspace(c, [](app::Workspace& ws) -> StatusResult { return app::new_project(ws); }));
}

Answer project_open(Context& c) {
  const auto& path = c.arg<std::string>("path");
  auto result = then_record<app::OpenResponse>(c, [&](app::Workspace& ws) { return app::load_project(ws, path); });
  return result_answer(result, write_open);
}

Answer project_save(Context& c) {
  return status_answer(then_record<app::ProjectStatus>(c, app::save_current_project));
}

Answer project_save_as(Context& c) {
  const auto& path = c.arg<std::string>("path");
  return status_answer(
      then_record<app::ProjectStatus>(c, [&](app::Workspace& ws) { return app::save_project_as(ws, path); }));
}

Answer project_close(Context& c) {
  // Nothing the service gives back is looked at; the answer is null once it returns.
  with_workspace(c, app::close_project);
  return null_answer();
}

Answer import_manuscript(Context& c) {
  const auto& path = c.arg<std::string>("path");
  auto result = with_workspace(c, [&](app::Workspace& ws) { return app::import_manuscript_file(ws, path); });
  return result_answer(result, write_import);
}

Answer sample_open(Context& c) {
  const auto& language = c.arg<std::string>("language");
  // The service gives a plain response and no Result, so there is no error branch and the JSON is
  // written directly.
  const app::ImportResponse response =
      with_workspace(c, [&](app::Workspace& ws) { return app::open_sample(ws, language); });
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    write_import(w, response);
    return ok_unit();
  });
}

Answer recovery_list(Context& c) {
  const auto items = with_workspace(c, [](app::Workspace& ws) { return app::list_recovery(ws); });
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    write_recovery_items(w, items);
    return ok_unit();
  });
}

Answer recovery_open(Context& c) {
  const auto& id = c.arg<std::string>("id");
  return status_answer(with_workspace(c, [&](app::Workspace& ws) { return app::open_recovery(ws, id); }));
}

// Deletes a leftover Recovery file that is not the open book's; the open project is untouched.
Answer recovery_discard(Context& c) {
  const auto& id = c.arg<std::string>("id");
  const Status<app::AppError> done = with_workspace(c, [&](app::Workspace& ws) -> Status<app::AppError> {
    // The id is resolved in the same hold as the removal, so the workspace cannot change between
    // the check and the deletion. An id that does not resolve ends here, before anything is
    // removed.
    auto file = app::resolve_recovery_id(ws, id);
    if (!file) return err(std::move(file).error());
    const app::AutosaveTarget target{app::AutosaveTargetKind::RecoveryFile, *file};
    // The removal's own error is wrapped as DeleteAutosave, so the caller can tell it from an id
    // that did not resolve.
    if (auto removed = app::remove_autosave_target(target); !removed)
      return err(app::AppError(app::AppError::DeleteAutosave{removed.error()}));
    return ok_unit();
  });
  if (!done) return error_answer(done.error());
  return null_answer();
}

Answer autosave_recover(Context& c) {
  // The service is passed by name and runs under the lock; its result, status or error, is the
  // whole answer.
  return status_answer(with_workspace(c, app::recover_autosave));
}

Answer autosave_discard(Context& c) {
  return status_answer(with_workspace(c, app::discard_autosave));
}

}  // namespace marrowleaf::desktop
