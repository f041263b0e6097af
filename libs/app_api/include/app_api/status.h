// The common answer of the project commands: where the open project lives, its revision and
// whether it has unsaved changes or steps to undo and redo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marrowleaf::app {

struct ProjectStatus {
  std::optional<std::string> path;       // none for an untitled book
  std::optional<std::string> file_name;  // the path's last component when it is a plain name
  std::uint64_t revision = 0;
  bool dirty = false;
  bool can_undo = false;
  bool can_redo = false;
  bool operator==(const ProjectStatus&) const = default;
};

}  // namespace marrowleaf::app
