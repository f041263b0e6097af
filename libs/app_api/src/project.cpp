// The project services. Every step that can fail comes before the first change of the
// workspace, so a failed service leaves it as it was (a failed import only remembers its path).
#include "app_api/project.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/rfc3339.h"
#include "embedded.h"
#include "book_text.h"
#include "import/manuscript.h"

namespace marrowleaf::app {
namespace {

AppError manuscript_error(const import::ManuscriptError& e) {
  using K = import::ManuscriptError::Kind;
  switch (e.kind) {
    case K::UnsupportedFile: return AppError::UnsupportedFile{};
    case K::Read: return AppError::Read{e.io};
    case K::NotUtf8: return AppError::NotUtf8{};
    case K::Import: return AppError::Import{e.import};
  }
  // Reached only if the kind has a value outside the cases above.
  return AppError::internal("unknown manuscript error");
}

// Compares the text of the paths without asking the disk: "/a/./b" equals "/a/x/../b", but two
// paths joined by a symbolic link count as different.
bool same_components(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

}  // namespace

model::Book new_book() {
  model::Metadata metadata;
  metadata.lang = "en";
  return model::Book(std::move(metadata));
}

// Blank, sample and imported books all pass through here, so they start with the same versions
// whatever the book carried before. An opened project file does not, and keeps its own.
model::ProjectFile stamp_new_project(model::Book book, std::vector<model::Asset> pictures) {
  book.style.params_version = 2;
  model::ProjectFile file;
  file.book = std::move(book);
  file.assets = std::move(pictures);
  file.meta.created_with = std::string(kCreatedWith);
  file.meta.format_version = 2;
  return file;
}

std::string_view sample_manuscript(std::string_view language) {
  // Any language other than exactly "de" gets the English text, "de-AT" included.
  return app_data_file(language == "de" ? "samples/sample-de.md" : "samples/sample-en.md");
}

ProjectStatus new_project(Workspace& workspace) {
  // The new project is built completely before the old one is left; the other services that
  // replace a project keep this order too.
  auto file = stamp_new_project(new_book(), {});
  leave_project(workspace);
  return install_project(workspace, std::nullopt, std::move(file), true);
}

ImportResponse open_sample(Workspace& workspace, std::string_view language) {
  auto read = import::read_markdown(sample_manuscript(language),
                                    [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
  ImportResponse response;
  model::Book book;
  if (read.ok()) {
    book = std::move(read->book);
    response.warnings = std::move(read->warnings);
  } else {
    book = new_book();  // the embedded texts are valid UTF-8; this only guards a broken build
  }
  auto file = stamp_new_project(std::move(book), {});
  leave_project(workspace);
  response.status = install_project(workspace, std::nullopt, std::move(file), false);
  return response;
}

// Gives nothing if the file can't be examined, for instance because it has gone since it was
// found.
std::optional<std::string> modified_time_text(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return base::rfc3339_utc(static_cast<std::int64_t>(st.st_mtim.tv_sec),
                           static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
}

Result<OpenResponse, AppError> load_project(Workspace& workspace, const std::string& path) {
  auto opened = model::open_project(path);
  // A failed open returns here, while the current project is still in place.
  if (!opened.ok()) return err(AppError{AppError::Open{std::move(opened).error()}});
  leave_project(workspace);
  OpenResponse response;
  const std::string copy = path + ".autosave";
  struct stat st {};
  // Only a regular file counts as a crash copy; a folder of that name does not.
  response.autosave_found = ::stat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // Read now because the next step moves the opened file into the workspace.
  response.saved_at = opened->meta.modified;
  response.status = install_project(workspace, path, std::move(opened).value(), true);
  if (response.autosave_found) {
    // Has to follow install_project, since the flag belongs to the project just installed. While
    // it is set, save_project_to keeps the copy.
    workspace.project->autosave_suspended = true;
    response.autosaved_at = modified_time_text(copy);
  }
  return response;
}

Result<ProjectStatus, AppError> save_current_project(Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  if (!workspace.project->project_path) return err(AppError{AppError::NoPath{}});
  // A copy, so that the path passed on does not refer into the workspace being changed.
  const std::string path = *workspace.project->project_path;
  return save_project_to(workspace, path);
}

std::string project_save_path(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().native();
  const auto dot = name.rfind('.');
  // A dot in first place marks a hidden file, not an extension: ".draft" gets the project
  // extension added. So does "notes.md", whose own ending stays in the name.
  const bool has_extension = dot != std::string::npos && dot != 0;
  if (has_extension && has_project_extension(std::string_view(name).substr(dot + 1))) return path;
  return path + "." + std::string(kProjectExtension);
}

Result<ProjectStatus, AppError> save_project_as(Workspace& workspace, const std::string& given) {
  const std::string path = project_save_path(given);
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  std::optional<AutosaveTarget> old_target;
  // Taken before the save, because the paths it may depend on are changed below. A suspended
  // autosave gives no target, so a waiting crash copy is not removed here.
  if (workspace.autosave && !workspace.project->autosave_suspended) old_target = autosave_target(workspace);
  auto saved = save_project_to(workspace, path);
  // The project keeps its old path when the save fails, because the new one is set only after
  // this.
  if (!saved.ok()) return saved;
  OpenProject& p = *workspace.project;
  const std::optional<std::string> old_path = p.project_path;
  p.project_path = path;
  p.untitled_path.reset();
  if (old_target) {
    // Saving again under the same path leaves the copy beside it to save_project_to, which decides
    // whether it is kept.
    const bool beside_same_path = old_target->kind == AutosaveTargetKind::SavedCopy && old_path &&
                                  same_components(*old_path, path);
    // Saving onto the old target's own file (the book's Recovery file) must not delete it.
    const bool is_saved_file = same_file(autosave_target_file(*old_target), path);
    // A failed removal is ignored: the book is already saved, and a leftover copy is no reason to
    // report an error.
    if (!beside_same_path && !is_saved_file) (void)remove_autosave_target(*old_target);
  }
  return workspace_status(workspace);
}

Result<ProjectStatus, AppError> save_project_to(Workspace& workspace, const std::string& path) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  // Stops a pending autosave before the real save; if writing fails, it is scheduled again below.
  if (workspace.autosave) cancel_autosave(*workspace.autosave);
  auto file = snapshot(workspace);
  if (!file.ok()) return err(std::move(file).error());
  OpenProject& p = *workspace.project;
  // While a crash copy waits for the author's decision, saving keeps it and the suspension:
  // the copy may hold changes that this save does not.
  auto saved = p.autosave_suspended ? model::save_project_keeping_copy(*file, path) : model::save_project(*file, path);
  if (!saved.ok()) {
    schedule_autosave(workspace);
    return err(AppError{AppError::Save{std::move(saved).error()}});
  }
  // From here on the save has succeeded. The project takes over the written metadata and marks the
  // present target and serial as saved, so later changes are measured against this state.
  p.meta = std::move(file->meta);
  p.saved_target = p.target;
  p.clean.clean_serial = p.serial;
  return workspace_status(workspace);
}

// Builds the file to write without changing the workspace, so a picture left out here is still in
// the open project.
Result<model::ProjectFile, AppError> snapshot(const Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  const OpenProject& p = *workspace.project;
  model::ProjectFile file;
  file.book = *p.book;
  const auto text = compact_book_text(file.book);
  for (const auto& asset : *p.pictures)
    if (!text || count_quoted(*text, asset.id) > 0) file.assets.push_back(asset);
  file.meta = model::store_print_target(p.meta, p.target, p.saved_target);
  return file;
}

Result<ImportResponse, AppError> import_manuscript_file(Workspace& workspace, const std::string& path) {
  auto outcome = import::import_file(path);
  if (!outcome.ok()) {
    // The path is remembered with true for a failed import and with false after a successful one;
    // the open project stays as it is.
    workspace.manuscript = ManuscriptSource{path, true};
    return err(manuscript_error(outcome.error()));
  }
  ImportResponse response;
  response.warnings = std::move(outcome->warnings);
  auto file = stamp_new_project(std::move(outcome->book), std::move(outcome->pictures));
  leave_project(workspace);
  response.status = install_project(workspace, std::nullopt, std::move(file), false);
  // Set after the installation, so it describes the project now open.
  workspace.manuscript = ManuscriptSource{path, false};
  return response;
}

void close_project(Workspace& workspace) {
  // Leaving comes first, while the project is still there; only then are it and the remembered
  // manuscript cleared.
  leave_project(workspace);
  workspace.project.reset();
  workspace.manuscript.reset();
}

Result<BookResponse, AppError> get_book(const Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  const OpenProject& p = *workspace.project;
  return BookResponse{p.book, p.revision, p.section_ids};
}

// A project never saved has no path and so no entry. The title comes from the book in memory, so
// it can be newer than the one in the file.
std::optional<RecentEntry> current_recent_entry(const Workspace& workspace) {
  if (!workspace.project || !workspace.project->project_path) return std::nullopt;
  return RecentEntry{*workspace.project->project_path, workspace.project->book->metadata.title};
}

}  // namespace marrowleaf::app
