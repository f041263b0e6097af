// Project files that the operating system asks the application to open: named on the first
// start's command line or on a later start's, which the running process takes over. Both pass
// one filter and end in the OpenQueue, which the interface empties with app_take_opens.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatch.h"

namespace marrowleaf::shell {

struct App;

// The bytes of a name's extension equal "marrowleaf" with A to Z folded to lower case.
bool is_project_extension(std::string_view extension);

// The extension of a path's last component, or none (no dot, a leading dot alone, "." or "..").
std::optional<std::string_view> path_extension(std::string_view path);

// The argument joined onto the directory when it names a regular project file (links followed),
// unresolved and unnormalised; none otherwise.
std::optional<std::string> project_path(std::string_view argument, std::string_view directory);

// Every argument after the first (the program) that passes the filter, in order.
std::vector<std::string> opened_paths(std::span<const std::string> arguments, std::string_view directory);

// Appends the paths; true when there was at least one.
bool push_opens(desktop::OpenQueue& queue, std::vector<std::string> paths);

// A later start's arguments (the first its program) and working directory. Without a project
// file among them nothing happens at all; else they are queued, logged, announced to the page
// by "open-files" and the window is brought forward.
void on_second_instance(App& app, std::span<const std::string> arguments, std::string_view directory);

}  // namespace marrowleaf::shell
