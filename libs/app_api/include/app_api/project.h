// The project services: a new book, the sample books, opening a project file, importing a
// manuscript, saving in place and under a new name, closing, and reading the whole book.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/error.h"
#include "app_api/status.h"
#include "app_api/workspace.h"
#include "base/result.h"
#include "import/warning.h"
#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::app {

inline constexpr std::string_view kCreatedWith = "Marrowleaf 0.2.0";

struct OpenResponse {
  ProjectStatus status;
  bool autosave_found = false;
  std::optional<std::string> saved_at;
  std::optional<std::string> autosaved_at;
};

struct ImportResponse {
  ProjectStatus status;
  std::vector<import::ImportWarning> warnings;
};

struct BookResponse {
  std::shared_ptr<const model::Book> book;
  std::uint64_t revision = 0;
  std::vector<std::uint64_t> section_ids;
};

struct RecentEntry {
  std::string path;
  std::string title;
};

// A book that does not come from a project file, stamped: parameter version 2 and a fresh
// meta (created_with, no modified time, no extra keys, format version 2).
model::ProjectFile stamp_new_project(model::Book book, std::vector<model::Asset> pictures);
// The empty book of project_new.
model::Book new_book();
// The embedded sample manuscript: German for exactly "de", English otherwise.
std::string_view sample_manuscript(std::string_view language);

ProjectStatus new_project(Workspace& workspace);
ImportResponse open_sample(Workspace& workspace, std::string_view language);
Result<OpenResponse, AppError> load_project(Workspace& workspace, const std::string& path);
Result<ProjectStatus, AppError> save_current_project(Workspace& workspace);
Result<ProjectStatus, AppError> save_project_as(Workspace& workspace, const std::string& path);
Result<ImportResponse, AppError> import_manuscript_file(Workspace& workspace, const std::string& path);
void close_project(Workspace& workspace);
Result<BookResponse, AppError> get_book(const Workspace& workspace);
std::optional<RecentEntry> current_recent_entry(const Workspace& workspace);
Result<ProjectStatus, AppError> save_project_to(Workspace& workspace, const std::string& path);
// The project file a save writes: a deep copy of the book, the pictures the book names, and
// the meta with the current print target.
Result<model::ProjectFile, AppError> snapshot(const Workspace& workspace);
// The file's modification time as RFC 3339 text in UTC; none when it cannot be read.
std::optional<std::string> modified_time_text(const std::string& path);
// The path a save as writes: the given one, with ".marrowleaf" appended unless its extension
// already is the project extension (in any case).
std::string project_save_path(const std::string& path);

}  // namespace marrowleaf::app
