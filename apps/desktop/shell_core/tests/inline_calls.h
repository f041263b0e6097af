// Calling a command of the table on the test's own thread and taking its one answer, for the
// tests of the shell's command bodies.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge/dispatch.h"
#include "model/json_text.h"

namespace marrowleaf::shell::testing {

class InlineRunner final : public desktop::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

// The answer of `name` with `args` (a JSON object's text).
inline desktop::Answer call_command(desktop::States& states, const std::string& name, std::string_view args) {
  InlineRunner runner;
  std::optional<desktop::Answer> answer;
  auto parsed = model::json::parse(args);
  desktop::Call call{name, parsed ? std::move(*parsed) : model::json::Value(model::json::Object{}), nullptr,
                     [&answer](desktop::Answer a) { answer = std::move(a); }};
  if (!desktop::invoke_handler(states, runner, call) || !answer) return desktop::Answer{desktop::Answer::Kind::Error, {}, "no answer"};
  return std::move(*answer);
}

// The answer as text: JSON text, or "error: " and the error value's compact JSON.
inline std::string answer_text(const desktop::Answer& a) {
  if (a.kind == desktop::Answer::Kind::Error) return "error: " + model::json::to_compact(a.error);
  return a.text;
}

// A log that keeps what is written, for the tests that read the log lines.
class MemoryLog final : public desktop::Log {
 public:
  void write(desktop::LogLevel level, std::string_view message) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(level == desktop::LogLevel::Info ? "INFO " : level == desktop::LogLevel::Warn ? "WARN " : "ERROR ") +
                    std::string(message));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

}  // namespace marrowleaf::shell::testing
