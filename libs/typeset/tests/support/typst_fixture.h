// Compiling small hand-written Typst documents for the layout tests: a page without margins
// whose text boxes start at their baseline, so that `place` puts runs at exact positions.
#pragma once

#include <string>
#include <vector>

#include "typeset/engine_document.h"
#include "typeset/world.h"

namespace marrowleaf::typeset::testing {

// "#set page(width: W, height: H, margin: 0pt)" and text whose top edge is its baseline.
std::string fixture_page(double width_pt, double height_pt);
// A run of text at (x, y) of the page, y its baseline, in a 10 pt font unless given.
std::string placed_text(double x, double y, const std::string& text, double size = 10);
// Compiles the main text (aborting the test program when it does not compile).
Document compile_fixture(const std::string& main, std::vector<PictureView> pictures = {});

}  // namespace marrowleaf::typeset::testing
