// Language tags of a book's metadata: a shape check in the manner of BCP 47 (no registry of
// languages), the primary language, and a tag usable in every case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowleaf::model {

// The tag with its subtags joined by "-" in the case written, or none when it is not well-formed.
std::optional<std::string> normalize_lang(std::string_view text);

// The text up to the first "-" or "_", its ASCII letters in lower case; checks nothing.
std::string primary_language(std::string_view text);

// normalize_lang of the text, or "en".
std::string lang_or_english(std::string_view text);

}  // namespace marrowleaf::model
