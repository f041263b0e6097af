// The memo budget is a quarter of the memory the process may have: the machine's, or the smaller
// limit of its control group or address space.
#include "typeset/memo_budget.h"

#include <gtest/gtest.h>

namespace marrowleaf::typeset {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(MemoBudget, AQuarterOfTheSmallestLimit) {
  const struct {
    base::MemoryLimits limits;
    std::size_t budget;
  } cases[] = {
      {{64 * kGiB, std::nullopt, std::nullopt}, 16 * kGiB},
      {{64 * kGiB, 4 * kGiB, std::nullopt}, kGiB},  // a container of 4 GB on a large machine
      {{64 * kGiB, 4 * kGiB, 2 * kGiB}, kGiB / 2},
      {{8 * kGiB, 32 * kGiB, std::nullopt}, 2 * kGiB},  // a limit above the machine's memory counts for nothing
      {{std::nullopt, std::nullopt, std::nullopt}, 2 * kGiB},
      {{0, std::nullopt, std::nullopt}, 2 * kGiB},
  };
  for (const auto& c : cases) EXPECT_EQ(memo_budget_for(c.limits), c.budget);
  EXPECT_GT(memo_budget(), 0u);
}

}  // namespace
}  // namespace marrowleaf::typeset
