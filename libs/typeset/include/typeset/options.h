// The caller's options of one typesetting run: an optional section range to typeset alone
// (previews) and whether a second compile is allowed.
#pragma once

#include <cstdint>
#include <optional>

namespace marrowleaf::typeset {

struct PreviewWindow {
  std::uint64_t first_section = 0;
  std::uint64_t last_section = 0;  // inclusive
  std::uint32_t first_page = 1;    // the number the first generated page gets
  bool operator==(const PreviewWindow&) const = default;
};

struct TypesetOptions {
  std::optional<PreviewWindow> preview_window;
  bool single_pass = false;
  bool operator==(const TypesetOptions&) const = default;
};

}  // namespace marrowleaf::typeset
