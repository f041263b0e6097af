// Scene breaks as asterisks, a rule, space, inline vector ornaments or the author's picture.
#pragma once

#include "xhtml.h"

namespace marrowleaf::epub {

// Writes one scene break of the writer's kind, ending with a line feed.
void write_scene_break(XhtmlWriter& w);

}  // namespace marrowleaf::epub
