// Lookup of the typesetting library's embedded data files by their path under data/.
#pragma once

#include <string_view>

#include "base/embed.h"

namespace marrowleaf::typeset {

// The embedded file at this path, or nullptr.
const embed::EmbeddedFile* embedded_file(std::string_view path);

}  // namespace marrowleaf::typeset
