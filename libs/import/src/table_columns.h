// The most columns a table taken from a manuscript keeps: the text of a cell past them goes to
// the last cell kept in its row, and the table is reported as simplified.
#pragma once

#include <cstdint>

namespace marrowleaf::import {

inline constexpr std::uint64_t kMaxTableColumns = 64;

}  // namespace marrowleaf::import
