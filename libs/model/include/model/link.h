// The target a link of the book may have in the PDF and the e-book: only http and https with a
// plain host, and mailto; everything else (javascript:, file:, data: and the like) is no link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowleaf::model {

// The link's url trimmed, its scheme lower-cased and the rest percent-encoded; none when the url
// makes no link.
std::optional<std::string> link_target(std::string_view url);

}  // namespace marrowleaf::model
