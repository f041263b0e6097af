// A request on the command channel, read before anything runs: POST to "/NAME" with one JSON
// object as its body; a name the permission table does not grant is refused with 403.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "shell_core/config.h"

namespace marrowleaf::shell {

inline constexpr std::size_t kMaxChannelBody = 16 * 1024 * 1024;

struct ChannelCall {
  int status = 200;  // 200: run it; 403 refused; 400 unreadable arguments
  std::string name;
  model::json::Value args;  // the argument object, when the status is 200
  std::string reply;        // the answer's body otherwise
};

// Percent-decoding of a path segment; none for a malformed escape or a NUL byte.
std::optional<std::string> decode_segment(std::string_view raw);

ChannelCall read_channel_call(const AppContext& context, std::string_view method, std::string_view path,
                              std::string_view body, std::string_view window, bool own_page);

}  // namespace marrowleaf::shell
