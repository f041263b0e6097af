// One undoable step: what can throw (the summary's order, the status's texts, the weight, room
// in the history) comes before anything of the workspace is committed; the commit itself only
// moves and counts.
#include "app_api/commit.h"

namespace marrowleaf::app {
namespace {

// Runs after the step is committed, so a failure here must not make a successful edit look failed.
void autosave_quietly(Workspace& workspace) noexcept {
  try {
    schedule_autosave(workspace);
  } catch (...) {
    // Best effort: the next change posts a fresh request.
  }
}

// `as_op` decides only how a refused change is reported: as an invalid operation the caller can
// act on, or as an internal error where the changes were built by a service itself.
Result<EditResponse, AppError> commit(Workspace& workspace, std::optional<EditKey> key,
                                      std::vector<BookChange> changes, bool as_op) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  try {
    ChangeContext context = change_context(workspace);
    Changes summary;
    // On an error apply_changes has already taken back what it applied, so no revert is needed
    // here.
    auto inverses = apply_changes(std::move(changes), context, summary);
    if (!inverses) {
      if (as_op) return err(AppError{AppError::InvalidOp{0, std::move(inverses).error()}});
      return err(AppError::internal(inverses.error().text()));
    }
    return record_step(workspace, context, std::move(inverses).value(), std::move(summary), std::move(key));
  } catch (...) {
    return err(out_of_memory());
  }
}

}  // namespace

AppError out_of_memory() { return AppError::internal("out of memory"); }

// Expects the changes to be applied already and `inverses` in undoing order. It either records
// them as one step or reverts them, so the caller must not revert again after an error.
Result<EditResponse, AppError> record_step(Workspace& workspace, ChangeContext& context,
                                           std::vector<BookChange>&& inverses, Changes&& summary,
                                           std::optional<EditKey> key) {
  OpenProject& p = *workspace.project;
  EditResponse response;
  const std::uint64_t before = p.serial;
  // Only worked out here; the counter itself moves after the history has taken the step, so a
  // failed step uses up no serial.
  const std::uint64_t after = workspace.serial_counter + 1;
  try {
    order_changed_sections(summary, p.section_ids);
    // Fetched early because building its texts can throw. The fields that the commit changes are
    // filled in again below.
    response.status = workspace_status(workspace);
    record_undo(p.history, std::move(inverses), before, after, std::move(key), p.clean);
  } catch (...) {
    // Ordering the summary and reading the status do not touch `inverses`, so if one of them
    // throws the full list is still here to revert.
    revert_changes(std::move(inverses), context);
    return err(out_of_memory());
  }
  response.changes = std::move(summary);
  p.revision = ++workspace.revision_counter;
  workspace.serial_counter = after;
  p.serial = after;
  response.status.revision = p.revision;
  response.status.dirty = is_dirty(p);
  response.status.can_undo = !p.history.undo.empty();
  response.status.can_redo = !p.history.redo.empty();
  autosave_quietly(workspace);
  return response;
}

Result<EditResponse, AppError> commit_changes(Workspace& workspace, std::optional<EditKey> key,
                                              std::vector<BookChange> changes) {
  return commit(workspace, std::move(key), std::move(changes), false);
}

Result<EditResponse, AppError> commit_changes_as_op(Workspace& workspace, std::optional<EditKey> key,
                                                    std::vector<BookChange> changes) {
  return commit(workspace, std::move(key), std::move(changes), true);
}

}  // namespace marrowleaf::app
