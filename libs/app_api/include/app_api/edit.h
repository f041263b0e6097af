// The edit services behind book_apply, undo and redo.
#pragma once

#include <vector>

#include "app_api/commit.h"
#include "app_api/error.h"
#include "app_api/op.h"
#include "app_api/workspace.h"
#include "base/result.h"

namespace marrowleaf::app {

Result<EditResponse, AppError> apply_ops(Workspace& workspace, std::vector<Op> ops);
// true: undo; false: redo.
Result<EditResponse, AppError> undo_redo(Workspace& workspace, bool undo);

}  // namespace marrowleaf::app
