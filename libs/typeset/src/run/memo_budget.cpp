// The memo budget from the process's memory limits.
#include "typeset/memo_budget.h"

namespace marrowleaf::typeset {

std::size_t memo_budget_for(const base::MemoryLimits& limits) {
  constexpr std::size_t kFallback = std::size_t{2} << 30;
  const auto usable = base::usable_memory(limits);
  if (!usable || *usable == 0) return kFallback;
  return static_cast<std::size_t>(*usable / 4);
}

std::size_t memo_budget() {
  // A container or a session limited to a few gigabytes on a large machine trims by its own
  // limit, not by the machine's memory, which it would never reach.
  static const std::size_t budget = memo_budget_for(base::read_memory_limits());
  return budget;
}

}  // namespace marrowleaf::typeset
