// Finding and bringing back what the autosave left after a crash: the Recovery files of
// untitled books (listed, opened, named by their file name) and the copy beside a saved project
// (recovered in place of the open book, or discarded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/error.h"
#include "app_api/status.h"
#include "app_api/workspace.h"
#include "base/result.h"

namespace marrowleaf::app {

struct RecoveryItem {
  std::string id;  // the file name in the Recovery folder
  std::string title;
  std::vector<std::string> authors;
  std::uint64_t words = 0;
  std::optional<std::string> autosaved_at;  // the file's modification time, RFC 3339 UTC

  bool operator==(const RecoveryItem&) const = default;
};

// True when the name's extension (after its last ".", none when its only "." is the first
// character) is the project extension in any letter case.
bool has_project_file_name(std::string_view name);

// Deletes the temporary files ("NAME.marrowleaf.saving", regular files only) that a write cut
// short by a crash left in the folder. Only for start-up, while nothing of this process writes
// there yet; failures are ignored.
void remove_interrupted_writes(const std::string& folder);

// The readable project files of the folder except `own` (the open book's own file), newest
// first by modification time, ties and undated ones by id descending. Never fails.
std::vector<RecoveryItem> list_recovery_folder(const std::string& folder,
                                               const std::optional<std::string>& own);
// folder + "/" + id when the id names a regular project file there other than `own`; else
// NoAutosave.
Result<std::string, AppError> resolve_recovery_in(const std::string& folder,
                                                  const std::optional<std::string>& own,
                                                  std::string_view id);

// The same over the workspace's Recovery folder and its open untitled book.
std::vector<RecoveryItem> list_recovery(const Workspace& workspace);
Result<std::string, AppError> resolve_recovery_id(const Workspace& workspace, std::string_view id);

// Opens the Recovery file as the current, dirty, untitled book; its later autosaves go back to
// that same file.
Result<ProjectStatus, AppError> open_recovery(Workspace& workspace, std::string_view id);
// Deletes the copy beside the open project and lifts the autosave suspension.
Result<ProjectStatus, AppError> discard_autosave(Workspace& workspace);
// Replaces the open book by the copy beside its project file (dirty; the copy stays on disk).
Result<ProjectStatus, AppError> recover_autosave(Workspace& workspace);

}  // namespace marrowleaf::app
