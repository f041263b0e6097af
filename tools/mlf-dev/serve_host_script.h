// The host script that the loopback test host puts into every page it serves: the same host
// interface the desktop window's script provides, over HTTP to the command origin.
#pragma once

#include <string>
#include <string_view>

namespace marrowleaf::dev {

// The script's text (without the script tags) for commands served at `commands` ("http://…/").
std::string host_script(std::string_view commands);

}  // namespace marrowleaf::dev
