// `mlf-dev calls SCRIPT.json [--state DIR] [--events]`: runs a script of command calls through
// the bridge's dispatcher on one set of states (no project at the start, counters at 0), one line
// per step: {"answer":TEXT}, {"error":VALUE} or {"bytes":N}; a step {"wait":"jobs"} waits until
// every job so far has ended (120 s at most) and prints {"waited":true|false}. DIR is the
// application data directory (its Recovery folder, recent list, preferences and log); pending
// autosave requests are carried out before each step. With --events every "job" event is a line
// {"event":"job","payload":PAYLOAD}, in the order sent, before the answer of the call that
// caused it.
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bridge/codecs/answers_write.h"
#include "call_host.h"
#include "command.h"
#include "model/json_text.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {

constexpr std::chrono::seconds kCallLimit{120};
constexpr std::chrono::seconds kWaitLimit{120};

// The events as they arrive (from any thread, never waiting long), and the jobs not yet ended.
class EventLines {
 public:
  explicit EventLines(bool print) : print_(print) {}

  desktop::EventSink sink() {
    return [this](std::string_view name, std::string payload) {
      auto parsed = json::parse(payload);
      std::lock_guard lock(mutex_);
      if (parsed) {
        const json::Value* kind = parsed->find("kind");
        const json::Value* job = parsed->find("job");
        if (kind && kind->is_string() && job && job->is_unsigned()) {
          const std::string& k = kind->as_string();
          if (k == "queued") open_.insert(job->as_unsigned());
          if (k == "done" || k == "failed" || k == "skipped") open_.erase(job->as_unsigned());
        }
      }
      if (print_) lines_.push_back("{\"event\":" + json::to_compact(json::Value(name)) + ",\"payload\":" + payload + "}");
      changed_.notify_all();
    };
  }

  // Prints the events sent so far.
  void flush() {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(mutex_);
      lines.swap(lines_);
    }
    for (const auto& line : lines) std::cout << line << "\n";
  }

  bool wait_jobs() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [this] { return open_.empty(); });
  }

 private:
  const bool print_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::set<std::uint64_t> open_;
};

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
std::optional<std::string> run_step(BridgeHost& host, EventLines& events, const json::Value& step) {
  if (const json::Value* wait = step.find("wait")) {
    if (!wait->is_string() || wait->as_string() != "jobs") return refused("a wait step waits for \"jobs\"");
    return std::string(events.wait_jobs() ? "{\"waited\":true}" : "{\"waited\":false}");
  }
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
  const bool print_events = reader.flag("events");
  const auto rest = reader.positional();
  if (reader.bad() || !rest || rest->size() != 1) return usage_error("calls");
  auto text = read_file((*rest)[0]);
  if (!text) return kFailed;
  auto parsed = json::parse(*text);
  if (!parsed) return fail(parsed.error().text());
  const json::Value* steps = &*parsed;
  if (parsed->is_object()) steps = parsed->find("steps");
  if (steps == nullptr || !steps->is_array()) return fail("the script is not a list of steps");

  EventLines events(print_events);
  {
    BridgeHost host(state, events.sink());
    if (!host.ready()) return fail(host.failure());
    for (const auto& step : steps->as_array()) {
      host.flush_autosave();
      auto line = run_step(host, events, step);
      events.flush();
      if (!line) return kFailed;
      std::cout << *line << "\n";
    }
    host.flush_autosave();
  }
  // The jobs still waiting when the states went.
  events.flush();
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("calls", "SCRIPT.json [--state DIR] [--events]",
                "run a script of command calls through the bridge on one set of states, one answer line per step",
                calls_command);
