// The one open project of the running application: book and pictures (shared with jobs and
// the autosave, copied before a change while shared), undo history, paths, print target and
// the edit state from which "dirty" follows; the counters that outlive every project; putting
// a project in, leaving it, and asking the autosave thread to keep its copy up to date.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/autosave.h"
#include "app_api/changes.h"
#include "app_api/history.h"
#include "app_api/status.h"
#include "model/book.h"
#include "model/print_target.h"
#include "model/project.h"

namespace marrowleaf::app {

inline constexpr std::string_view kProjectExtension = "marrowleaf";

// The state of an open project (everything an install replaces).
struct OpenProject {
  CleanState clean;  // never clean, or clean at a serial
  UndoHistory history;
  std::vector<std::uint64_t> section_ids;  // one per section, in book order
  model::Meta meta;
  std::optional<std::string> project_path;
  std::optional<std::string> untitled_path;  // the untitled book's own file in the Recovery folder
  std::shared_ptr<model::Book> book;         // shared read-only while another holder has it
  SharedPictures pictures;
  std::uint64_t revision = 0;
  std::uint64_t serial = 0;
  model::PrintTarget target;
  model::PrintTarget saved_target;
  bool autosave_suspended = false;
  std::uint64_t book_key = 0;  // the revision it was installed with: one number per opened book
};

// The manuscript last imported (or last failed to import), for problem reports.
struct ManuscriptSource {
  std::string path;
  bool import_failed = false;
};

struct Workspace {
  std::optional<OpenProject> project;  // none: no project is open
  std::optional<ManuscriptSource> manuscript;
  std::optional<AutosaveHandle> autosave;
  std::uint64_t revision_counter = 0;
  std::uint64_t serial_counter = 0;
  std::uint64_t section_id_counter = 0;
};

ProjectStatus workspace_status(const Workspace& workspace);
// Puts the project into the workspace (the caller has left the old one); never fails.
ProjectStatus install_project(Workspace& workspace, std::optional<std::string> path, model::ProjectFile file,
                              bool clean);
// Prepares closing or replacing the open project: cancels autosaving and deletes the crash
// copy of a book without unsaved changes (a copy of unsaved changes stays for recovery).
void leave_project(Workspace& workspace);
// After every change, undo, redo, failed save and lifted suspension: asks the autosave thread
// to write the copy, or to remove it when the book is back at its saved state.
void schedule_autosave(Workspace& workspace);
// Exactly 10 bytes equal to "marrowleaf" without regard to ASCII case.
bool has_project_extension(std::string_view extension);
// The autosave target of the open project: the copy beside its file, the untitled book's
// Recovery file, or none.
std::optional<AutosaveTarget> autosave_target(const Workspace& workspace);
// True when the path is the open project's file, its ".autosave" copy or its Recovery file
// (the same file, else the same normalised path): exports must not write over them.
bool is_project_file(const Workspace& workspace, const std::string& path);
// The same file (same inode), else the same normalised absolute path.
bool same_file(const std::string& a, const std::string& b);
// True when the book has unsaved changes.
bool is_dirty(const OpenProject& project);

// Makes the book exclusive to the workspace (copying it while a job or an autosave request
// still holds it) and gives the change context over the open project.
ChangeContext change_context(Workspace& workspace);

// The path as text (bytes that are not UTF-8 become U+FFFD) and its last component when that
// is a plain name.
std::string path_text(std::string_view path);
std::optional<std::string> path_file_name(std::string_view path);

}  // namespace marrowleaf::app
