// The memory in use past which the engine's memoised work is trimmed at once: a quarter of the
// memory the process may have, the machine's or the smaller limit the process runs under.
#pragma once

#include <cstddef>

#include "base/memory_limits.h"

namespace marrowleaf::typeset {

// The budget for these limits; 2 GiB when none is known.
std::size_t memo_budget_for(const base::MemoryLimits& limits);
// The budget of this process, read once.
std::size_t memo_budget();

}  // namespace marrowleaf::typeset
