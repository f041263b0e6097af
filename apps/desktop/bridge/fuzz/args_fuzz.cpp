// Arbitrary bytes parsed as an argument object and handed to each command that reads
// arguments: no crash, and exactly one answer per call. An absolute "path" is replaced by one
// in a folder that does not exist, so that no body reads or writes a real file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/dispatch.h"
#include "bridge/stand_ins.h"
#include "model/json_text.h"

namespace {

using namespace marrowleaf;

model::json::Value confined(const model::json::Value& args) {
  if (!args.is_object()) return args;
  auto object = args.as_object();
  if (auto it = object.find("path"); it != object.end() && it->second.is_string() &&
      !it->second.as_string().empty() && it->second.as_string().front() == '/')
    it->second = model::json::Value("/nonexistent-mlf-fuzz/file" + std::to_string(it->second.as_string().size()));
  return model::json::Value(std::move(object));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto args = model::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!args) return 0;
  static desktop::StateSet<desktop::NullLog> set;
  desktop::States& states = set.states;
  static desktop::InlineTaskRunner runner;
  static desktop::NullWindow window;
  for (std::string_view name : desktop::command_names()) {
    // The catalogue answers take no arguments and are the slowest to write.
    if (name == "theme_list" || name == "design_presets") continue;
    int answers = 0;
    desktop::Call call{std::string(name), confined(*args), &window, [&](desktop::Answer) { ++answers; }};
    if (!desktop::invoke_handler(states, runner, call) || answers != 1) std::abort();
  }
  return 0;
}
