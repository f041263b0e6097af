// The interface files built into this program: the built web interface when it was there at
// build time, else the small fallback page.
#pragma once

#include <string_view>

#include "shell_core/ui_files.h"

namespace marrowleaf::shell {

const UiFiles& embedded_ui();
// "web/build" or "fallback-ui".
std::string_view embedded_ui_source();

}  // namespace marrowleaf::shell
