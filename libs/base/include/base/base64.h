// Standard Base64 (the RFC 4648 alphabet, with padding), for data URLs of built-in pictures.
#pragma once

#include <string>
#include <string_view>

namespace marrowleaf::base {

std::string base64_encode(std::string_view bytes);

}  // namespace marrowleaf::base
