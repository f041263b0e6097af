// Arbitrary bytes parsed as an argument object and handed to each command that reads
// arguments: no crash, and exactly one answer per call.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/dispatch.h"
#include "model/json_text.h"

namespace {

using namespace marrowleaf;

// Runs each task at once, so that the call has answered when invoke_handler returns.
class InlineRunner final : public desktop::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

class NullLog final : public desktop::Log {
 public:
  void write(desktop::LogLevel, std::string_view) override {}
};

class NullWindow final : public desktop::Window {
 public:
  void close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto args = model::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!args) return 0;
  static desktop::Backend backend;
  static desktop::Store store;
  static NullLog log;
  static desktop::OpenQueue queue;
  static desktop::Updates updates;
  static desktop::Diagnostics diagnostics;
  static desktop::States states{&backend, &store, &log, &queue, &updates, &diagnostics};
  static InlineRunner runner;
  static NullWindow window;
  for (std::string_view name : desktop::command_names()) {
    // The catalogue answers take no arguments and are the slowest to write.
    if (name == "theme_list" || name == "design_presets") continue;
    int answers = 0;
    desktop::Call call{std::string(name), *args, &window, [&](desktop::Answer) { ++answers; }};
    if (!desktop::invoke_handler(states, runner, call) || answers != 1) std::abort();
  }
  return 0;
}
