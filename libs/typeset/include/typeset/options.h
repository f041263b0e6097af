// The caller's options of one typesetting run: an optional section range to typeset alone
// (previews) and whether a second compile is allowed; and what the caller assumes from the
// previous run of the same book.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "typeset/page_end_word.h"

namespace marrowleaf::typeset {

struct TypesetOutput;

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

// What the previous typesetting of the same book found: its page count (for the page setup) and
// the words it kept from breaking at page ends. Starting from both, an unchanged book compiles
// once.
struct TypesetAssumption {
  std::optional<std::uint64_t> pages;
  std::vector<PageEndWord> endings;
  // An earlier run's result for the same book, pictures and print target (a quick run before
  // the full one): a pass whose generated sources equal its sources takes its document instead
  // of compiling the same sources again.
  std::shared_ptr<const TypesetOutput> previous;
};

}  // namespace marrowleaf::typeset
