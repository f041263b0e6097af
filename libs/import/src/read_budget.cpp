// The refusal text of an import that spent its memory budget.
#include "read_budget.h"

namespace marrowleaf::import {

std::string ReadBudget::refusal() const {
  auto megabytes = [](std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
  return "it would need more than " + megabytes(limit()) + " MiB of memory, the most a manuscript of " +
         megabytes(input_) + " MiB may take: it holds too many marks, notes, cells or short lines for its size";
}

}  // namespace marrowleaf::import
