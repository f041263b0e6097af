// `mlf-dev calls SCRIPT.json [--state DIR]`: runs a script of command calls through the
// bridge's dispatcher on one set of states (no project at the start, counters at 0), one line
// per step: {"answer":TEXT}, {"error":VALUE} or {"bytes":N}. DIR is the application data
// directory (its Recovery folder, recent list, preferences and log); pending autosave requests
// are carried out before each step.
#include <chrono>
#include <iostream>
#include <string>

#include "bridge/codecs/answers_write.h"
#include "call_host.h"
#include "command.h"
#include "model/json_text.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {

constexpr std::chrono::seconds kCallLimit{120};

// A step the tool itself refuses, worded as an internal error object.
std::string refused(const std::string& message) {
  json::StringSink sink;
  {
    json::Writer w(sink, false);
    desktop::write_internal(w, message);
  }
  return "{\"error\":" + sink.take() + "}";
}

// One step's line; none when the bytes could not be written to "out".
std::optional<std::string> run_step(BridgeHost& host, const json::Value& step) {
  const json::Value* command = step.find("command");
  const json::Value* args = step.find("args");
  const json::Value* out = step.find("out");
  if (command == nullptr || !command->is_string()) return refused("a step has no command");
  if (args != nullptr && !args->is_object() && !args->is_null()) return refused("the args of a step are not an object");
  json::Value call_args = args != nullptr && args->is_object() ? *args : json::Value(json::Object{});
  auto answer = host.call(command->as_string(), std::move(call_args), kCallLimit);
  if (!answer) return refused(answer.error());
  switch (answer->kind) {
    case desktop::Answer::Kind::Json: return "{\"answer\":" + answer->text + "}";
    case desktop::Answer::Kind::Error: return "{\"error\":" + json::to_compact(answer->error) + "}";
    case desktop::Answer::Kind::Bytes:
      if (out == nullptr || !out->is_string()) return refused("a step answering bytes needs \"out\"");
      if (!write_file(out->as_string(), answer->text)) return std::nullopt;
      return "{\"bytes\":" + std::to_string(answer->text.size()) + "}";
  }
  return refused("the answer has no kind");
}

int calls_command(const Args& args) {
  ArgReader reader(args);
  const auto state = reader.option("state");
  const auto rest = reader.positional();
  if (reader.bad() || !rest || rest->size() != 1) return usage_error("calls");
  auto text = read_file((*rest)[0]);
  if (!text) return kFailed;
  auto parsed = json::parse(*text);
  if (!parsed) return fail(parsed.error().text());
  const json::Value* steps = &*parsed;
  if (parsed->is_object()) steps = parsed->find("steps");
  if (steps == nullptr || !steps->is_array()) return fail("the script is not a list of steps");

  BridgeHost host(state);
  if (!host.ready()) return fail(host.failure());
  for (const auto& step : steps->as_array()) {
    host.flush_autosave();
    auto line = run_step(host, step);
    if (!line) return kFailed;
    std::cout << *line << "\n";
  }
  host.flush_autosave();
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("calls", "SCRIPT.json [--state DIR]",
                "run a script of command calls through the bridge on one set of states, one answer line per step",
                calls_command);
