// Reading one story part (the main document or a notes part) into story items.
#pragma once

#include <string_view>

#include "docx/records.h"

namespace marrowleaf::import::docx {

// Never fails: problems become warnings of the context, pictures assets of its store.
Story read_story(std::string_view xml, StoryContext& context);

}  // namespace marrowleaf::import::docx
