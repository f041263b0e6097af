// The refusal text of an import that spent its memory budget.
#include "read_budget.h"

namespace marrowleaf::import {

std::string ReadBudget::refusal() const {
  // Rounds up to whole MiB, so 1,048,577 bytes reads as 2 and any non-empty input as at least 1.
  auto megabytes = [](std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
  // Set only if the copies' limit was passed while the budget was still unspent, so the message
  // names whichever limit went first.
  if (copies_spent_) {
    return "it would need more than " + megabytes(copy_limit()) + " MiB of memory for the copies of its notes, the most a "
           "manuscript of " + megabytes(input_) + " MiB may take: each citation of a note holds a copy of it, and its "
           "notes are cited too often for its size";
  }
  return "it would need more than " + megabytes(limit()) + " MiB of memory, the most a manuscript of " +
         megabytes(input_) + " MiB may take: it holds too many marks, notes, cells or short lines for its size";
}

}  // namespace marrowleaf::import
