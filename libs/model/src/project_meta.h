// Reading meta.json straight from its text: keys in document order, a repeated member key is
// an error, a repeated other key keeps its last value, every error carries its position.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "model/project.h"

namespace marrowleaf::model {

Result<Meta, std::string> read_meta(std::string_view text);

// The text of bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string bytes);

}  // namespace marrowleaf::model
