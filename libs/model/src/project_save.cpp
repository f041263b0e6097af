// Saving a project: the archive goes to a temporary file beside the target, which is synced and
// renamed over it; then the folder is synced and the autosave copy removed. Once the rename
// has happened the save has succeeded, and what fails afterwards is a warning.
#include "model/project.h"

#include <unistd.h>

#include <cerrno>

#include "project_save_internal.h"

namespace marrowleaf::model {

namespace {

class FileOutput final : public base::zip::Output {
 public:
  explicit FileOutput(base::AtomicFile& file) : file_(file) {}
  Status<base::IoError> write(std::string_view bytes) override { return file_.write(bytes); }

 private:
  base::AtomicFile& file_;
};

ProjectError io(base::IoError e) { return ProjectError{ProjectError::Io{std::move(e)}}; }

// Steps 2 to 8: temporary file, archive, flush, sync, close, rename (and the folder sync).
Result<base::Committed, ProjectError> write_atomically(const ProjectFile& project,
                                                       const std::string& target,
                                                       std::string_view modified,
                                                       base::AtomicOptions options) {
  // Saving through a link replaces the file it names, in that file's folder, and keeps the
  // link; what is no regular file (a device, a pipe, a folder) is refused, as by an export.
  auto destination = base::file_to_replace(target);
  if (!destination.ok()) return err(io(std::move(destination).error()));
  const std::string& file_path = destination.value();
  auto file = base::AtomicFile::create(file_path, file_path + ".saving", std::move(options));
  if (!file.ok()) return err(io(std::move(file).error()));
  FileOutput out(*file);
  // On failure the file is dropped, which deletes the temporary file.
  if (auto s = write_project_zip(project, out, modified); !s.ok()) return err(std::move(s).error());
  auto done = file->commit();
  if (!done.ok()) return err(io(std::move(done).error()));
  return std::move(done).value();
}

}  // namespace

Result<SaveOutcome, ProjectError> save_project_with(ProjectFile& project, const std::string& path,
                                                    base::AtomicOptions options) {
  return save_project_as_with(project, path, std::move(options), true);
}

Result<SaveOutcome, ProjectError> save_project_as_with(ProjectFile& project, const std::string& path,
                                                       base::AtomicOptions options, bool remove_copy) {
  const std::string modified = utc_timestamp();
  auto done = write_atomically(project, path, modified, std::move(options));
  if (!done.ok()) return err(std::move(done).error());
  project.meta.modified = modified;
  SaveOutcome outcome;
  if (done->folder_sync_error) outcome.warnings.push_back(io(std::move(*done->folder_sync_error)));
  if (!remove_copy) return outcome;
  if (auto removed = remove_autosave_copy(path); !removed.ok()) {
    outcome.warnings.push_back(std::move(removed).error());
  }
  return outcome;
}

Status<ProjectError> save_autosave_copy_with(const ProjectFile& project, const std::string& path,
                                             base::AtomicOptions options) {
  if (options.mode_from.empty()) options.mode_from = path;  // the copy as private as the project
  auto done = write_atomically(project, path + ".autosave", utc_timestamp(), std::move(options));
  if (!done.ok()) return err(std::move(done).error());
  return ok_unit();
}

Result<SaveOutcome, ProjectError> save_project(ProjectFile& project, const std::string& path) {
  return save_project_with(project, path, {});
}

Result<SaveOutcome, ProjectError> save_project_keeping_copy(ProjectFile& project, const std::string& path) {
  return save_project_as_with(project, path, {}, false);
}

Status<ProjectError> save_autosave_copy(const ProjectFile& project, const std::string& path) {
  return save_autosave_copy_with(project, path, {});
}

Status<ProjectError> remove_autosave_copy(const std::string& path) {
  if (base::has_nul(path)) return err(io(base::IoError::own(std::string(base::kNulInPath))));
  const std::string copy = path + ".autosave";
  if (::unlink(copy.c_str()) != 0 && errno != ENOENT) return err(io(base::IoError::from_errno(errno)));
  return ok_unit();
}

}  // namespace marrowleaf::model
