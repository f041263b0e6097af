// The decision after each compile of a typesetting run: run another pass with the setup the
// document needs, or let the layout stand (final or provisional). Pure, so it is tested alone.
#pragma once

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

}  // namespace marrowleaf::typeset
