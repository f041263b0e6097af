// The decision after each compile of a typesetting run: run another pass with the setup the
// document needs, or let the layout stand (final or provisional). Pure, so it is tested alone.
#pragma once

#include <cstddef>
#include <optional>

#include "typeset/options.h"
#include "typeset/page_setup.h"

namespace marrowleaf::typeset {

// Lengths agree when they differ by at most this many millimetres.
inline constexpr double kSetupTolerance = 0.001;

struct PassState {
  bool first_pass = true;
  bool pages_assumed = false;  // the caller gave an expected page count
};

struct PassDecision {
  bool another_pass = false;  // compile again with the needed setup
  bool provisional = false;   // only when the layout stands
};

// The setups agree on size, margins, header ascent, footer descent and bleed (hang room and
// page count are not compared).
bool same_layout(const PageSetup& a, const PageSetup& b);

// `hang_inside`/`hang_outside`: the largest measured hangs (mm) on even and odd page indexes.
PassDecision decide_pass(const PageSetup& used, const PageSetup& needed, double hang_inside,
                         double hang_outside, const PassState& state,
                         const TypesetOptions& options);

// Whether the memo is trimmed before the next page-end pass: a trim keeps what was used since the
// trim before and lets the rest go, so after the first page-end pass it only marks that pass's
// work, and after a later one the work of the passes before that the last did not use goes (the
// next pass reuses the last pass's work, hardly any of the earlier ones'). Only when memory in
// use is high: past a sixteenth of the memo budget, and after a later pass grown past half again
// what the first left in use (`first_in_use`, none after the first itself); below that a trim
// costs more time than its memory is worth.
bool superseded_memo_goes(std::size_t memory_in_use, std::optional<std::size_t> first_in_use,
                          std::size_t memo_budget);

}  // namespace marrowleaf::typeset
