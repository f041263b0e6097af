// Entry names as text: UTF-8 when the bytes are valid UTF-8, otherwise read as code page 437.
#pragma once

#include <string>
#include <string_view>

namespace marrowleaf::base::zip {

std::string decode_name(std::string_view raw);

}  // namespace marrowleaf::base::zip
