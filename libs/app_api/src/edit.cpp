// Edit batches and undo and redo. Out of memory, each leaves book, pictures, ids, history,
// revision and serial as they were and answers Internal.
#include "app_api/edit.h"

#include "app_api/ops.h"

namespace marrowleaf::app {

// Applies a batch of edits to the open book, or steps back and forth through the history of such
// batches. compile_ops turns a batch into the inverse changes that record_step stores. undo_redo
// takes the last entry of one stack, has history_step carry it out, and puts the resulting
// opposite step on the other stack.
Result<EditResponse, AppError> apply_ops(Workspace& workspace, std::vector<Op> ops) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  if (ops.empty()) {
    try {
      return EditResponse{{}, workspace_status(workspace)};
    } catch (...) {
      return err(out_of_memory());
    }
  }
  try {
    OpenProject& p = *workspace.project;
    // The key and the bleed checks read the batch and the book as they are before the edit, so
    // they must precede compile_ops, which takes the ops over.
    std::optional<EditKey> key = batch_key(ops, p.book->style.theme);
    const bool wanted = batch_wants_bleed(ops);
    const bool covered = wanted && bleed_covered(*p.book, p.target);
    ChangeContext context = change_context(workspace);
    Changes summary;
    auto inverses = compile_ops(std::move(ops), context, summary, wanted, covered);
    if (!inverses) return err(std::move(inverses).error());
    return record_step(workspace, context, std::move(inverses).value(), std::move(summary), std::move(key));
  } catch (...) {
    return err(out_of_memory());
  }
}

Result<EditResponse, AppError> undo_redo(Workspace& workspace, bool undo) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  OpenProject& p = *workspace.project;
  UndoHistory& h = p.history;
  if (undo && h.undo.empty()) return err(AppError{AppError::NothingToUndo{}});
  if (!undo && h.redo.empty()) return err(AppError{AppError::NothingToRedo{}});
  try {
    EditResponse response;
    // Built while a failure can still leave the book alone; the fields that the step alters are
    // filled in at the end.
    response.status = workspace_status(workspace);
    // Room for the step on the other side, made before the book changes.
    if (undo)
      h.redo.reserve(h.redo.size() + 1);
    else
      h.undo.emplace_back();
    const UndoEntry& taken = undo ? h.undo.back() : h.redo.back();
    ChangeContext context = change_context(workspace);
    Changes summary;
    Result<UndoEntry, AppError> step = [&]() -> Result<UndoEntry, AppError> {
      try {
        return history_step(h, taken, context, summary);
      } catch (...) {
        // Takes away the placeholder that was added for a redo, or the history would keep an empty
        // step.
        if (!undo) h.undo.pop_back();
        throw;
      }
    }();
    if (!step) return err(std::move(step).error());  // the history is empty now
    try {
      order_changed_sections(summary, p.section_ids);
    } catch (...) {
      revert_changes(std::move(step->changes), context);
      // Puts the total back to counting the taken entry instead of its opposite.
      h.total_weight += taken.weight;
      h.total_weight -= step->weight;
      if (!undo) h.undo.pop_back();
      throw;
    }
    // Nothing below throws.
    const std::uint64_t target = undo ? taken.before : taken.after;
    if (undo) {
      // Ends the life of `taken`, so `target` had to be read before.
      h.undo.pop_back();
      h.redo.push_back(std::move(step).value());
    } else {
      h.redo.pop_back();
      h.undo.back() = std::move(step).value();
      trim_history(h);
    }
    // The revision rises on undo too, while the serial goes back: for an entry with before 4 and
    // after 5, undo sets 4 and redo sets 5.
    p.revision = ++workspace.revision_counter;
    p.serial = target;
    response.changes = std::move(summary);
    response.status.revision = p.revision;
    response.status.dirty = is_dirty(p);
    response.status.can_undo = !h.undo.empty();
    response.status.can_redo = !h.redo.empty();
    // The step is already complete, so a failure to schedule the autosave doesn't turn it into an
    // error.
    try {
      schedule_autosave(workspace);
    } catch (...) {
    }
    return response;
  } catch (...) {
    return err(out_of_memory());
  }
}

}  // namespace marrowleaf::app
