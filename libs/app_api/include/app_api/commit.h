// Applying a list of book changes as one undoable step of the open project: the pattern every
// service that changes the project follows (exclusive book, changes, ordered summary, new
// revision and state serial, undo step, status, autosave request).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app_api/changes.h"
#include "app_api/error.h"
#include "app_api/history.h"
#include "app_api/status.h"
#include "app_api/workspace.h"
#include "base/result.h"

namespace marrowleaf::app {

struct EditResponse {
  Changes changes;
  ProjectStatus status;
};

// A failed change is Internal with the operation error's text.
Result<EditResponse, AppError> commit_changes(Workspace& workspace, std::optional<EditKey> key,
                                              std::vector<BookChange> changes);
// A failed change is InvalidOp at index 0.
Result<EditResponse, AppError> commit_changes_as_op(Workspace& workspace, std::optional<EditKey> key,
                                                    std::vector<BookChange> changes);

// Records changes already applied to the open project (their inverses and summary) as one
// step with a fresh revision and state serial. Out of memory it rolls the book back and
// answers Internal, leaving the workspace as before the changes.
Result<EditResponse, AppError> record_step(Workspace& workspace, ChangeContext& context,
                                           std::vector<BookChange>&& inverses, Changes&& summary,
                                           std::optional<EditKey> key);

// The text of an internal error for a failed allocation.
AppError out_of_memory();

// Runs a service body; an exception escaping it (out of memory) becomes Internal.
template <typename T, typename F>
Result<T, AppError> guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return err(AppError::internal(e.what()));
  } catch (...) {
    return err(out_of_memory());
  }
}

}  // namespace marrowleaf::app
