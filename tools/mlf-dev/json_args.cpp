// Reading the one FILE argument of a command as JSON text.
#include "json_args.h"

#include "model/json_text.h"

namespace marrowleaf::dev {

std::optional<model::json::Value> read_json_arg(const char* name, const Args& args, int& status) {
  if (args.size() != 1) {
    status = usage_error(name);
    return std::nullopt;
  }
  auto text = read_file(args[0]);
  if (!text) {
    status = kFailed;
    return std::nullopt;
  }
  auto value = model::json::parse(*text);
  if (!value) {
    status = fail(value.error().text());
    return std::nullopt;
  }
  status = kOk;
  return std::move(value).value();
}

}  // namespace marrowleaf::dev
