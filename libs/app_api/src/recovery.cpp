// The Recovery list and the services that recover or discard autosaved copies.
#include "app_api/recovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app_api/outline.h"
#include "base/atomic_file.h"
#include "base/rfc3339.h"
#include "base/unicode.h"

namespace marrowleaf::app {

namespace {

AppError no_autosave() { return AppError(AppError::NoAutosave{}); }

// Compares component by component, so "a//b" equals "a/b", but links are not resolved. With no
// second path the answer is false.
bool same_path(const std::string& a, const std::optional<std::string>& b) {
  return b && std::filesystem::path(a) == std::filesystem::path(*b);
}

// Status of the path after following links; none when it cannot be read.
std::optional<struct stat> status_of(const std::string& path) {
  struct stat st;
  if (base::has_nul(path) || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool is_plain_file(const std::string& path) {
  const auto st = status_of(path);
  return st && S_ISREG(st->st_mode);
}

// count_words takes the total so far and returns the new one, so the result is assigned and not
// added.
std::uint64_t book_words(const model::Book& book) {
  std::uint64_t words = 0;
  for (const model::Section& section : book.sections) {
    for (const model::Block& block : section.blocks) words = count_words(words, block);
  }
  return words;
}

// Keeps the raw modification time beside the item for sorting, as the item itself holds it only as
// text.
struct Listed {
  RecoveryItem item;
  std::optional<struct timespec> modified;
};

// Newest first by the time itself (a text order would put "…:07Z" before "…:07.5Z"), undated
// ones last, ties by id descending.
bool listed_before(const Listed& a, const Listed& b) {
  // When just one of the two is dated, that one comes first.
  if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
  if (a.modified) {
    // Both are dated here. Of 7 s + 0 ns and 7 s + 500000000 ns, the second is newer and goes
    // first.
    if (a.modified->tv_sec != b.modified->tv_sec) return a.modified->tv_sec > b.modified->tv_sec;
    if (a.modified->tv_nsec != b.modified->tv_nsec) return a.modified->tv_nsec > b.modified->tv_nsec;
  }
  return a.item.id > b.item.id;
}

// The recovery file the open project autosaves to. The list hides it and resolving refuses it,
// since it belongs to the book already open.
std::optional<std::string> own_recovery_file(const Workspace& workspace) {
  if (!workspace.project) return std::nullopt;
  return workspace.project->untitled_path;
}

// Points into the workspace's autosave object, so the result must not outlive it. A non-null
// result holds a folder, which is why callers dereference twice without another check.
const std::optional<std::string>* recovery_folder_of(const Workspace& workspace) {
  if (!workspace.autosave || !workspace.autosave->recovery_folder()) return nullptr;
  return &workspace.autosave->recovery_folder();
}

}  // namespace

bool has_project_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // The last dot decides, so "a.b.c" has extension "c". A name whose only dot comes first has no
  // stem and is refused.
  if (dot == std::string_view::npos || dot == 0) return false;
  return has_project_extension(name.substr(dot + 1));
}

void remove_interrupted_writes(const std::string& folder) {
  constexpr std::string_view kTemporary = ".saving";
  if (base::has_nul(folder)) return;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  // Names are gathered first and removed after the scan, so the folder does not change while
  // readdir walks it.
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // Only names of the form project file name + ".saving" qualify. The ends_with test comes
    // first, so the subtraction cannot wrap below zero.
    if (!name.ends_with(kTemporary) || !has_project_file_name(name.substr(0, name.size() - kTemporary.size()))) continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link with a matching name is left alone.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) leftovers.push_back(path);
  }
  // A failed removal is ignored and does not stop the others.
  for (const std::string& path : leftovers) ::unlink(path.c_str());
}

// Opens every candidate to read its title, authors and word count, so the cost grows with the
// number and size of the books. Files that do not open are left out without an error, and an
// unreadable folder gives an empty list.
std::vector<RecoveryItem> list_recovery_folder(const std::string& folder,
                                               const std::optional<std::string>& own) {
  std::vector<Listed> listed;
  if (base::has_nul(folder)) return {};
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return {};
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!has_project_file_name(name)) continue;
    const std::string path = folder + "/" + name;
    // The name becomes the item's id and has to be valid text for that; a file with any other name
    // is not listed.
    if (same_path(path, own) || !base::unicode::is_valid_utf8(name)) continue;
    auto opened = model::open_project(path);
    if (!opened.ok()) continue;
    Listed l;
    l.item.id = name;
    l.item.title = opened->book.metadata.title;
    l.item.authors = opened->book.metadata.authors;
    l.item.words = book_words(opened->book);
    // If the status cannot be read, the item is still listed, without a date.
    if (const auto st = status_of(path)) {
      l.item.autosaved_at = base::rfc3339_utc(static_cast<std::int64_t>(st->st_mtim.tv_sec),
                                              static_cast<std::uint32_t>(st->st_mtim.tv_nsec));
      // The sort key is set only when the date text exists, so items shown without a date are also
      // the ones sorted last.
      if (l.item.autosaved_at) l.modified = st->st_mtim;
    }
    listed.push_back(std::move(l));
  }
  std::stable_sort(listed.begin(), listed.end(), listed_before);
  std::vector<RecoveryItem> items;
  items.reserve(listed.size());
  for (Listed& l : listed) items.push_back(std::move(l.item));
  return items;
}

// Turns an id from the list back into a path by checking the folder again, because the file may
// have gone since the list was made. Every refusal gives the same NoAutosave error.
Result<std::string, AppError> resolve_recovery_in(const std::string& folder,
                                                  const std::optional<std::string>& own,
                                                  std::string_view id) {
  // The id must be a single name inside the folder: a slash or ".." would lead elsewhere, and a
  // NUL would cut the path short.
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos ||
      id.find('\0') != std::string_view::npos) {
    return err(no_autosave());
  }
  if (!has_project_file_name(id)) return err(no_autosave());
  const std::string path = folder + "/" + std::string(id);
  if (same_path(path, own)) return err(no_autosave());
  if (!is_plain_file(path)) return err(no_autosave());
  return path;
}

std::vector<RecoveryItem> list_recovery(const Workspace& workspace) {
  const auto* folder = recovery_folder_of(workspace);
  if (folder == nullptr) return {};
  return list_recovery_folder(**folder, own_recovery_file(workspace));
}

Result<std::string, AppError> resolve_recovery_id(const Workspace& workspace, std::string_view id) {
  const auto* folder = recovery_folder_of(workspace);
  if (folder == nullptr) return err(no_autosave());
  return resolve_recovery_in(**folder, own_recovery_file(workspace), id);
}

// The file is resolved and opened before the current project is touched, so on failure that
// project and its autosaved copy stay as they are.
Result<ProjectStatus, AppError> open_recovery(Workspace& workspace, std::string_view id) {
  auto path = resolve_recovery_id(workspace, id);
  if (!path.ok()) return err(std::move(path).error());
  auto opened = model::open_project(*path);
  if (!opened.ok()) return err(AppError(AppError::Open{std::move(opened).error()}));
  // Must come before install_project, because it finds the copy to remove through the project
  // still installed. The file just read is not that copy, as resolving refuses the project's own
  // recovery file.
  leave_project(workspace);
  // Installed without a path and not clean, so the book counts as unsaved and schedule_autosave
  // will write it, not remove its file.
  install_project(workspace, std::nullopt, std::move(opened).value(), false);
  // Later autosaves overwrite the very file the book came from.
  if (workspace.project) workspace.project->untitled_path = *path;
  return workspace_status(workspace);
}

Result<ProjectStatus, AppError> discard_autosave(Workspace& workspace) {
  // Comes before the removal: a write still pending could put the copy back afterwards.
  if (workspace.autosave) cancel_autosave(*workspace.autosave);
  if (!workspace.project) return err(AppError(AppError::NoProject{}));
  // Only a project with a path has a saved copy to delete. If the deletion fails, the function
  // returns before the suspension is lifted.
  if (const auto& path = workspace.project->project_path) {
    auto removed = remove_autosave_target({AutosaveTargetKind::SavedCopy, *path});
    if (!removed.ok()) return err(AppError(AppError::DeleteAutosave{std::move(removed).error()}));
  }
  // Has to be cleared before schedule_autosave, which does nothing while autosave is suspended. If
  // the book is dirty, a fresh copy of its present state is then requested.
  workspace.project->autosave_suspended = false;
  ProjectStatus status = workspace_status(workspace);
  schedule_autosave(workspace);
  return status;
}

// Replaces the open book with its autosaved copy. For a project at "/d/book" that copy is
// "/d/book.autosave".
Result<ProjectStatus, AppError> recover_autosave(Workspace& workspace) {
  if (!workspace.project) return err(AppError(AppError::NoProject{}));
  if (!workspace.project->project_path) return err(no_autosave());
  const std::string path = *workspace.project->project_path;
  const std::string copy = path + ".autosave";
  if (!is_plain_file(copy)) return err(no_autosave());
  auto opened = model::open_project(copy);
  if (!opened.ok()) return err(AppError(AppError::Open{std::move(opened).error()}));
  // Cancelled only once the copy has opened, so a failed recovery leaves autosaving undisturbed.
  if (workspace.autosave) cancel_autosave(*workspace.autosave);
  // No leave_project: the copy on disk stays until a save or an autosave replaces it.
  return install_project(workspace, path, std::move(opened).value(), false);
}

}  // namespace marrowleaf::app
