// `mlf-dev calls` answers with the command bridge's writers.
#pragma once

#include "bridge/codecs/answers_write.h"

namespace marrowleaf::dev::calls {
using namespace marrowleaf::desktop;
inline void write_status(Writer& w, const app::ProjectStatus& status) { write_project_status(w, status); }
}  // namespace marrowleaf::dev::calls
