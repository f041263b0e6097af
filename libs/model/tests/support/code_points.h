// Test helper: a text spelled out by code points, ASCII kept and everything else as <U+XXXX>,
// so that a lost no-break space or a wrong dash shows in a failure message.
#pragma once

#include <string>
#include <string_view>

namespace marrowleaf::model::testing {

std::string code_points(std::string_view text);

}  // namespace marrowleaf::model::testing
