/*
 * Turns the arguments of a launch into project files to open. Arguments are filtered down to
 * regular files with the project extension, and the survivors are moved into a queue guarded by
 * its own mutex. For a second launch, the page is then sent a signal that carries no paths, so the
 * queue has to be filled before the signal goes out. The window is brought forward last, and a
 * launch with no usable argument leaves it alone.
 */
#include "shell_core/opening.h"

#include <sys/stat.h>

#include "shell_core/app.h"

namespace marrowleaf::shell {

namespace {

constexpr std::string_view kProjectWord = "marrowleaf";

// Both "/a" and "/a/" with "b" give "/a/b". An absolute argument ignores the directory, and with
// an empty directory a relative argument stays relative to the process's own working directory.
std::string join(std::string_view directory, std::string_view argument) {
  if (directory.empty() || (!argument.empty() && argument.front() == '/')) return std::string(argument);
  std::string out(directory);
  if (out.back() != '/') out += '/';
  out += argument;
  return out;
}

// The last component, trailing separators aside; empty for the root.
std::string_view last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool is_project_extension(std::string_view extension) {
  if (extension.size() != kProjectWord.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kProjectWord[i]) return false;
  }
  return true;
}

// The returned view points into `path`, so that text must outlive it. "a.b.marrowleaf" gives
// "marrowleaf", while "a." gives an empty extension rather than none.
std::optional<std::string_view> path_extension(std::string_view path) {
  std::string_view name = last_component(path);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  // A dot in first place marks a hidden name, so a file called just ".marrowleaf" has no extension
  // and is not a project.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string> project_path(std::string_view argument, std::string_view directory) {
  std::string joined = join(directory, argument);
  auto extension = path_extension(joined);
  if (!extension || !is_project_extension(*extension)) return std::nullopt;
  // `stat` stops at the first NUL, so without this test a shorter path would be examined than the
  // one returned.
  if (joined.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::stat(joined.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return joined;
}

std::vector<std::string> opened_paths(std::span<const std::string> arguments, std::string_view directory) {
  std::vector<std::string> kept;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (auto path = project_path(arguments[i], directory)) kept.push_back(std::move(*path));
  }
  return kept;
}

bool push_opens(desktop::OpenQueue& queue, std::vector<std::string> paths) {
  if (paths.empty()) return false;
  std::lock_guard lock(queue.mutex);
  for (auto& p : paths) queue.paths.push_back(std::move(p));
  return true;
}

void on_second_instance(App& app, std::span<const std::string> arguments, std::string_view directory) {
  std::vector<std::string> kept = opened_paths(arguments, directory);
  if (!app.queue) return;
  // Counted before the move below, after which the contents of `kept` can no longer be relied on.
  const std::size_t count = kept.size();
  if (!push_opens(*app.queue, std::move(kept))) return;
  auto log = [&](LogLevel level, std::string_view message) {
    if (app.log) app.log->write(level, message);
  };
  log(LogLevel::Info, "the OS asked to open " + std::to_string(count) + " file(s)");
  if (!app.host.emit("open-files", "null")) log(LogLevel::Warn, "open-files signal not delivered: no webview");
  if (!app.host.find_window(kMainWindow)) {
    log(LogLevel::Warn, "no main window to bring forward");
    return;
  }
  app.host.unminimize(kMainWindow);
  if (!app.host.focus(kMainWindow)) log(LogLevel::Warn, "the window could not be brought forward");
}

}  // namespace marrowleaf::shell
