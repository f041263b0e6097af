// The library's built-in files (sample manuscripts, catalogue pictures), by path under data/.
#pragma once

#include <string_view>

namespace marrowleaf::app {

// Empty when there is no such file.
std::string_view app_data_file(std::string_view path);

}  // namespace marrowleaf::app
