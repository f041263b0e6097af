// The workspace: installing and leaving a project, its status and dirty rule, and the
// requests it posts to the autosave thread.
#include "app_api/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "base/rfc3339.h"
#include "base/unicode.h"
#include "typeset/upgrade.h"

namespace marrowleaf::app {
namespace {

// The process id keeps two running programs apart, and `n` keeps apart two books started by one
// program within the same second.
std::string untitled_name(std::uint64_t n) {
  const auto civil = base::civil_from_unix(static_cast<std::int64_t>(std::time(nullptr)));
  return fmt::format("untitled-{:04}{:02}{:02}-{:02}{:02}{:02}-{}-{}.{}", civil.year, civil.month, civil.day,
                     civil.hour, civil.minute, civil.second, static_cast<long>(::getpid()), n, kProjectExtension);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // When both files exist, device and inode decide, so symbolic and hard links to one file match.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ec1, ec2;
  // At least one of them could not be read, so the paths are compared as text once made absolute:
  // "/a/./b" equals "/a/c/../b". Links are not resolved here.
  auto na = std::filesystem::absolute(a, ec1).lexically_normal();
  auto nb = std::filesystem::absolute(b, ec2).lexically_normal();
  if (ec1 || ec2) return false;
  return na == nb;
}

// Makes a path fit for showing as UTF-8 text. Bad bytes are replaced, so the result may no longer
// name the file and should not be used to open it.
std::string path_text(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    auto c = base::unicode::decode_utf8(path, i);
    // The decoder reports the replacement character for bad bytes as well as for a real one in the
    // path; the second test tells them apart, and real characters are copied byte for byte.
    if (c.code_point == base::unicode::kReplacementCharacter && path.substr(i, c.length) != "\xEF\xBF\xBD")
      base::unicode::append_utf8(out, c.code_point);
    else
      out.append(path.substr(i, c.length));
    i += c.length;
  }
  return out;
}

std::optional<std::string> path_file_name(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  const auto name = p.filename().native();
  // "/", a path ending in a slash and the dot names have no file name to show.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return path_text(name);
}

bool has_project_extension(std::string_view extension) {
  return extension.size() == kProjectExtension.size() && equal_ignoring_ascii_case(extension, kProjectExtension);
}

// A project with no clean serial is dirty whatever its serial. Otherwise the two must be equal;
// any difference, in either direction, means unsaved changes.
bool is_dirty(const OpenProject& project) {
  return !project.clean.clean_serial || *project.clean.clean_serial != project.serial;
}

// Needs an open project: workspace.project is dereferenced without a check.
ProjectStatus workspace_status(const Workspace& workspace) {
  const OpenProject& p = *workspace.project;
  ProjectStatus status;
  // An untitled project reports neither path nor file name, even when it has a recovery file.
  if (p.project_path) {
    status.path = path_text(*p.project_path);
    status.file_name = path_file_name(*p.project_path);
  }
  status.revision = p.revision;
  status.dirty = is_dirty(p);
  status.can_undo = !p.history.undo.empty();
  status.can_redo = !p.history.redo.empty();
  return status;
}

// Builds the new project aside in `next` and moves it into the workspace at the end. It does not
// remove the previous project's autosaved copy; callers that want that call leave_project first.
ProjectStatus install_project(Workspace& workspace, std::optional<std::string> path, model::ProjectFile file,
                              bool clean) {
  typeset::upgrade_params(file.book.style);
  OpenProject next;
  // Only a book without a path gets a recovery file. With no recovery folder it has neither path,
  // and autosave_target then finds nothing to write to.
  if (!path && workspace.autosave && workspace.autosave->recovery_folder()) {
    const std::uint64_t n = ++workspace.autosave->untitled_counter();
    next.untitled_path = *workspace.autosave->recovery_folder() + "/" + untitled_name(n);
  }
  // The counters belong to the workspace, so a new project continues the numbering and does not
  // start again with numbers the previous one used.
  next.revision = ++workspace.revision_counter;
  next.book_key = next.revision;
  next.serial = ++workspace.serial_counter;
  next.section_ids.reserve(file.book.sections.size());
  // One id per section, in the same order: section_ids[i] belongs to sections[i].
  for (std::size_t i = 0; i < file.book.sections.size(); ++i) next.section_ids.push_back(++workspace.section_id_counter);
  // Reads file.meta and file.book, so it must run before both are moved from below.
  next.target = model::installed_print_target(file.meta, file.book);
  next.saved_target = next.target;
  workspace.manuscript.reset();
  next.book = std::make_shared<model::Book>(std::move(file.book));
  next.pictures = std::make_shared<const std::vector<model::Asset>>(std::move(file.assets));
  // Left unset when not clean, which makes is_dirty true from the start.
  if (clean) next.clean.clean_serial = next.serial;
  next.meta = std::move(file.meta);
  next.project_path = std::move(path);
  workspace.project = std::move(next);
  return workspace_status(workspace);
}

std::optional<AutosaveTarget> autosave_target(const Workspace& workspace) {
  if (!workspace.project) return std::nullopt;
  const OpenProject& p = *workspace.project;
  // The project path wins over a recovery file. The target carries the path of the project itself;
  // the ".autosave" suffix is not added here.
  if (p.project_path) return AutosaveTarget{AutosaveTargetKind::SavedCopy, *p.project_path};
  if (p.untitled_path) return AutosaveTarget{AutosaveTargetKind::RecoveryFile, *p.untitled_path};
  return std::nullopt;
}

void leave_project(Workspace& workspace) {
  if (!workspace.autosave) return;
  cancel_autosave(*workspace.autosave);
  // While autosave is suspended the copy on disk is kept; only the pending work is cancelled.
  if (!workspace.project || workspace.project->autosave_suspended) return;
  // Leaving is the author's decision about unsaved changes ("Don't save" included): the copy
  // goes whether or not the book is dirty. Only a crash leaves one for the Recovery list.
  if (auto target = autosave_target(workspace)) (void)remove_autosave_target(*target);
}

void schedule_autosave(Workspace& workspace) {
  if (!workspace.autosave || !workspace.project || workspace.project->autosave_suspended) return;
  auto target = autosave_target(workspace);
  if (!target) return;
  const OpenProject& p = *workspace.project;
  // A book with no unsaved changes needs no copy, so a removal is requested instead of a write.
  if (!is_dirty(p)) {
    post_autosave_request(*workspace.autosave, AutosaveRequest{AutosaveRequest::Remove{std::move(*target)}});
    return;
  }
  // The snapshot shares the book and pictures through their pointers and does not copy them. This
  // relies on change_context, which gives an edit its own book while a snapshot still holds this
  // one.
  AutosaveSnapshot snapshot{model::store_print_target(p.meta, p.target, p.saved_target), p.book, p.pictures};
  post_autosave_request(*workspace.autosave,
                        AutosaveRequest{AutosaveRequest::Write{std::move(*target), std::move(snapshot)}});
}

bool is_project_file(const Workspace& workspace, const std::string& path) {
  if (!workspace.project) return false;
  const OpenProject& p = *workspace.project;
  // Covers the project file and its autosaved copy, under any name that same_file resolves to
  // them.
  if (p.project_path && (same_file(path, *p.project_path) || same_file(path, *p.project_path + ".autosave")))
    return true;
  return p.untitled_path && same_file(path, *p.untitled_path);
}

// Every edit of the book should go through here, and a project must be open.
ChangeContext change_context(Workspace& workspace) {
  OpenProject& p = *workspace.project;
  // More than one owner means something else, such as a queued snapshot, still reads this book.
  // The edit then gets a full copy and the other owner keeps the old state; with a single owner
  // the book is changed in place.
  if (p.book.use_count() > 1) p.book = std::make_shared<model::Book>(*p.book);
  return ChangeContext{*p.book, p.section_ids, p.pictures, workspace.section_id_counter, p.target};
}

}  // namespace marrowleaf::app
