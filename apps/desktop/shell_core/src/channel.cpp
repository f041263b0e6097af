/*
 * Turns a request from the page into a ChannelCall, which holds either a name with its arguments
 * or a refusal with status and reply. The name is decoded and checked against the permissions
 * before the body is looked at, so a forbidden call gets 403 whatever it carries.
 */
#include "shell_core/channel.h"

#include "model/json_text.h"

namespace marrowleaf::shell {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decode_segment(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      // Two digits must follow the sign: "%41" becomes "A" (4 * 16 + 1 = 65), while "a%4" gives
      // none.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int hi = hex(raw[i + 1]), lo = hex(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

ChannelCall read_channel_call(const AppContext& context, std::string_view method, std::string_view path,
                              std::string_view body, std::string_view window, bool own_page) {
  ChannelCall call;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  auto name = decode_segment(path);
  call.name = name ? *name : std::string(path);
  if (!name || method != "POST" || !permitted(context, call.name, window, own_page)) {
    call.status = 403;
    call.reply = "`" + call.name + "` is not allowed";
    return call;
  }
  model::json::Value args = model::json::Object{};
  if (body.size() > kMaxChannelBody) {
    // An oversized body becomes null without being parsed and so ends in the same 400 as malformed
    // JSON. An empty body counts as an empty object.
    args = nullptr;
  } else if (!body.empty()) {
    auto parsed = model::json::parse(body);
    args = parsed ? std::move(parsed).value() : model::json::Value();
  }
  if (!args.is_object()) {
    call.status = 400;
    call.reply = model::json::to_compact(model::json::Value("the arguments are not a JSON object"));
    return call;
  }
  call.args = std::move(args);
  return call;
}

}  // namespace marrowleaf::shell
