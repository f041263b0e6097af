// The save time's text from a count of seconds since 1970 (negative counts read as 0).
#pragma once

#include <cstdint>
#include <string>

namespace marrowleaf::model {

std::string format_utc(std::int64_t unix_seconds);

}  // namespace marrowleaf::model
