// Deciding whether a typesetting pass settles the page setup.
#include "run/passes.h"

#include <cmath>

namespace marrowleaf::typeset {

namespace {

bool within_tolerance(double a, double b) { return std::fabs(a - b) <= kSetupTolerance; }

// A measured hang only calls for another pass when it no longer fits the needed room and that
// room has just shrunk: text set out that far was fine with the room it was generated for.
bool hang_outgrows(double hang, double needed_room, double used_room) {
  return hang > needed_room + kSetupTolerance && needed_room < used_room;
}

}  // namespace

bool same_layout(const PageSetup& a, const PageSetup& b) {
  if (!within_tolerance(a.width_mm, b.width_mm) || !within_tolerance(a.height_mm, b.height_mm)) return false;
  if (!within_tolerance(a.margin_inside, b.margin_inside) || !within_tolerance(a.margin_outside, b.margin_outside) ||
      !within_tolerance(a.margin_top, b.margin_top) || !within_tolerance(a.margin_bottom, b.margin_bottom))
    return false;
  if (!within_tolerance(a.header_ascent, b.header_ascent) || !within_tolerance(a.footer_descent, b.footer_descent))
    return false;
  if (a.bleed.has_value() != b.bleed.has_value()) return false;
  return !a.bleed || (within_tolerance(a.bleed->size_mm, b.bleed->size_mm) && a.bleed->inside == b.bleed->inside);
}

bool superseded_memo_goes(std::size_t memory_in_use, std::optional<std::size_t> first_in_use,
                          std::size_t memo_budget) {
  if (memory_in_use <= memo_budget / 16) return false;
  return !first_in_use || memory_in_use > *first_in_use / 2 * 3;
}

PassDecision decide_pass(const PageSetup& used, const PageSetup& needed, double hang_inside,
                         double hang_outside, const PassState& state,
                         const TypesetOptions& options) {
  const bool window = options.preview_window.has_value();
  const PassDecision stand_final{false, window};
  const PassDecision stand_provisional{false, true};
  const PassDecision again{true, false};

  bool needed_pass = hang_outgrows(hang_inside, needed.hang_inside, used.hang_inside) ||
                     hang_outgrows(hang_outside, needed.hang_outside, used.hang_outside);
  if (!needed_pass) {
    if (same_layout(needed, used)) return stand_final;
    if (needed.margin_inside > used.margin_inside + kSetupTolerance) {
      needed_pass = true;
    } else {
      // The inside margin would shrink: only the first pass of a run with an expected page
      // count tries the narrower margin; otherwise the wider one is kept and the result is
      // provisional.
      if (state.first_pass && state.pages_assumed && !options.single_pass) return again;
      if (!state.first_pass || !state.pages_assumed) return stand_provisional;
      return stand_final;
    }
  }
  return options.single_pass ? stand_provisional : again;
}

}  // namespace marrowleaf::typeset
